/*
 * Lets the user switch polishing on for each AI tool, or for all ready ones at once, during setup.
 * A switch only asks the model; the model's rowsChanged then updates the entries and the flow's
 * buttons, so what is shown follows the state read back and not the click. Entries are built once
 * from the model's rows and matched by tool afterwards. The flow's buttons are touched only
 * between the page's appearing and disappearing. After a successful polish of all tools a
 * cancellable task waits, checks again that moving on still makes sense, and advances the flow.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingConnectAgentsStep.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAppUI/Coordinators/AgentCoordinator.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingPromiseRow.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwitch.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/SymbolTile.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvelle {

namespace {

const QChar noBreak(0x00A0);

// Every gap is a no-break space, so wrapped text moves the whole settings path to the next line
// instead of splitting it.
QString settingsAgents() {
    return QStringLiteral("Settings") + noBreak + QStringLiteral("›") + noBreak + QStringLiteral("AI") +
           noBreak + QStringLiteral("Agents");
}

SymbolTile::Style toolTile(bool installed) {
    return {32,
            9,
            installed ? Theme::paper2() : Theme::cardWell(),
            14,
            Symbols::Weight::semibold,
            installed ? Theme::accentText() : Theme::ink2()};
}

// A bare symbol: a tile with nothing under it.
SymbolTile::Style bareSymbol(double side, double size, Symbols::Weight weight, AdaptiveColor tint) {
    return {side, 0, AdaptiveColor{Qt::transparent, Qt::transparent}, size, weight, std::move(tint)};
}

// The symbol that stands in for the switch of a tool whose settings cannot be read.
class UnreadableMark : public SymbolTile {
public:
    UnreadableMark()
        : SymbolTile(QStringLiteral("exclamationmark.triangle.fill"),
                     bareSymbol(18, 13, Symbols::Weight::regular, Theme::warning())) {}
    // The mark takes the place of the switch, so its meaning has to reach screen readers as words.
    QString accessibleText() const override { return QStringLiteral("Can’t read its settings"); }
};

// The symbol is pinned to the top and the text takes the remaining width, so the symbol stays
// beside the first line when a long message wraps.
QWidget* errorLabel(const QString& error) {
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolTile(QStringLiteral("exclamationmark.triangle.fill"),
                                  bareSymbol(14, 11.5, Symbols::Weight::medium, Theme::del())),
                   0, Qt::AlignTop);
    row->addWidget(new OnboardingText(error, {.font = Theme::systemFont(11.5, QFont::Medium),
                                              .foreground = ForegroundStyle(Theme::del())}),
                   1);
    return label;
}

} // namespace

OnboardingAgentToolEntry::OnboardingAgentToolEntry(const OnboardingAgentToolsModel::Row& row, bool ruled,
                                                   QWidget* parent)
    : QWidget(parent), row_(row), ruled_(ruled) {
    auto* line = new QHBoxLayout(this);
    // A ruled entry gets 11 above instead of 10, which leaves room for the one-pixel rule without
    // squeezing the text.
    line->setContentsMargins(14, 10 + (ruled ? 1 : 0), 14, 10);
    line->setSpacing(12);
    icon_ = new SymbolTile(AgentsLook::symbol(row.tool), toolTile(row.isInstalled()));
    line->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new OnboardingText(QString::fromUtf8(displayName(row.tool)),
                                        {.font = Theme::systemFont(13.5, QFont::DemiBold)}));
    detail_ = new OnboardingText(row.detail(), {.font = Theme::systemFont(12), .foreground = Theme::ink2()});
    texts->addWidget(detail_);
    error_ = new OnboardingSwapView;
    texts->addWidget(error_);
    line->addLayout(texts, 1);
    line->addSpacing(8);
    switch_ = new OnboardingSwitch(QStringLiteral("Polish ") + QString::fromUtf8(displayName(row.tool)));
    line->addWidget(switch_, 0, Qt::AlignVCenter);
    warning_ = new UnreadableMark;
    line->addWidget(warning_, 0, Qt::AlignVCenter);
    // The signal carries the tool of the current row; the entry changes no state itself and waits
    // for showRow() to bring the outcome.
    connect(switch_, &OnboardingSwitch::toggled, this, [this](bool on) { emit toggled(row_.tool, on); });
    // The initializer already copied the row with its error, and showRow() swaps the message only
    // when it differs from the stored one. Without this reset, an error present at creation would
    // never be shown.
    row_.error.reset();
    showRow(row, false);
}

void OnboardingAgentToolEntry::showRow(const OnboardingAgentToolsModel::Row& row, bool animated) {
    // Taken before row_ is overwritten, as the comparison at the end needs the message that is on
    // screen now.
    const std::optional<QString> shownError = row_.error;
    row_ = row;
    icon_->setStyle(toolTile(row.isInstalled()));
    detail_->setText(row.detail());
    // Switch and warning exclude each other: ready shows the switch, unreadable the warning, and a
    // tool that isn't installed shows neither.
    switch_->setVisible(row.isReady());
    // The switch is set from the row even after a user's click, so a failed change puts it back to
    // the state that was read.
    switch_->setOn(row.isOn());
    warning_->setVisible(std::holds_alternative<AgentToolState::Unreadable>(row.state.value));
    // Missing tools are dimmed; the others draw without an effect of their own.
    if (!row.isInstalled() || OnboardingBlurSlideEffect::find(this))
        OnboardingBlurSlideEffect::on(this).setValue({0, 0, 0, row.isInstalled() ? 1.0 : 0.5, 1});
    // An unchanged message is left alone, so a refresh doesn't replay its transition. A different
    // message replaces the old one, and no error swaps in nothing.
    if (row.error != shownError) {
        const OnboardingBlurSlideModifier away{0, 6, 8, 0, 1};
        error_->swap(row.error ? errorLabel(*row.error) : nullptr, away, away, Curve::springy(Theme::spring),
                     animated);
    }
}

QString OnboardingAgentToolEntry::detail() const {
    return detail_->text();
}

QString OnboardingAgentToolEntry::error() const {
    return row_.error.value_or(QString());
}

void OnboardingAgentToolEntry::paintEvent(QPaintEvent*) {
    if (!ruled_)
        return;
    QPainter painter(this);
    // The rule starts at 58, which is the left margin of 14, the icon's 32 and the spacing of 12,
    // so it lines up with the tool's name and leaves the icon column clear.
    painter.fillRect(QRectF(58, 0, width() - 58, 1),
                     Theme::cardRule().resolved(EnvironmentValues::at(this).appearance));
}

OnboardingConnectAgentsStep::OnboardingConnectAgentsStep(OnboardingFlow& flow, AgentToolControlling& control,
                                                         QWidget* parent)
    : OnboardingConnectAgentsStep(flow, std::make_unique<OnboardingAgentToolsModel>(control), parent) {}

OnboardingConnectAgentsStep::OnboardingConnectAgentsStep(OnboardingFlow& flow,
                                                         std::unique_ptr<OnboardingAgentToolsModel> model,
                                                         QWidget* parent)
    : OnboardingPage(flow, parent), model_(std::move(model)) {
    // Entries are built straight from the model's current rows; the connection is needed only for
    // changes after that.
    build();
    connect(model_.get(), &OnboardingAgentToolsModel::rowsChanged, this,
            &OnboardingConnectAgentsStep::rowsChanged);
}

OnboardingConnectAgentsStep::~OnboardingConnectAgentsStep() {
    // Called here and not left to the base destructor, because virtual calls made during base
    // destruction no longer reach this class's overrides.
    leave();
}

void OnboardingConnectAgentsStep::build() {
    QHBoxLayout* columns = setupPageColumns(
        this,
        {OnboardingSteps::setupEyebrow(OnboardingStep::connectAgents),
         QStringLiteral("Polish what your AI tools send"),
         QStringLiteral("Turn a tool on and Corvelle polishes every message and email it sends for you."),
         Qt::AlignLeading});

    auto* tools = new QVBoxLayout;
    tools->setSpacing(12);
    // Decided once, when the page is built: later row changes neither add nor remove the note. The
    // tool list below is shown in both cases.
    if (!model_->hasFoundTools()) {
        auto* note = new OnboardingCard(12, false);
        auto* line = new QHBoxLayout(note);
        line->setContentsMargins(14, 11, 14, 11);
        line->setSpacing(10);
        line->addWidget(new SymbolTile(QStringLiteral("magnifyingglass"),
                                       bareSymbol(16, 13, Symbols::Weight::semibold, Theme::ink2())),
                        0, Qt::AlignVCenter);
        line->addWidget(
            new OnboardingText(QStringLiteral("No AI tools found. You can connect them later in ") +
                                   settingsAgents() + QStringLiteral("."),
                               {.font = Theme::systemFont(12.5), .foreground = Theme::ink()}),
            1);
        tools->addWidget(note);
        noneFound_ = note;
    }
    auto* list = new OnboardingCard(16, true);
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 4, 0, 4);
    entries->setSpacing(0);
    for (const OnboardingAgentToolsModel::Row& row : model_->rows()) {
        // The list is still empty for the first entry, so that one has no rule; every later entry
        // draws one above itself, giving three rules for four tools.
        auto* entry = new OnboardingAgentToolEntry(row, !entries_.empty());
        connect(entry, &OnboardingAgentToolEntry::toggled, this,
                [this](AgentTool tool, bool on) { model_->setOn(on, tool); });
        entries->addWidget(entry);
        entries_.push_back(entry);
    }
    tools->addWidget(list);
    // The cards keep the height their wrapped text needs (a fixed policy would cap them at the
    // one-line hint); the stretch takes what the promises column leaves over.
    tools->addStretch(1);
    columns->addLayout(tools, 1);
    OnboardingBlurSlideEffect::reveal(tools, 0.1, 14);

    auto* promises = new QVBoxLayout;
    promises->setContentsMargins(0, 4, 0, 0);
    promises->setSpacing(16);
    const OnboardingPromiseRow::Style promise = OnboardingPromiseRow::agents();
    QStringList connectors;
    // The names are read from the catalog, so the promise below names whatever connectors it
    // holds.
    for (const Connector& connector : ConnectorCatalog::all())
        connectors.append(QString::fromStdString(connector.name));
    promises->addWidget(new OnboardingPromiseRow(
        QStringLiteral("sparkles"), QStringLiteral("Polishes automatically"),
        QStringLiteral(
            "Each message is polished on its way out. To review messages before they’re sent, choose "
            "Ask me each time in ") +
            settingsAgents() + QStringLiteral("."),
        promise));
    promises->addWidget(new OnboardingPromiseRow(
        QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("Covers your messaging apps"),
        AgentCoordinator::joinedList(connectors, QLocale().name().toStdString()) +
            QStringLiteral(": every message a tool sends through them, including connectors you add later."),
        promise));
    promises->addWidget(new OnboardingPromiseRow(
        QStringLiteral("cloud"), QStringLiteral("Cloud apps are out of reach"),
        QStringLiteral(
            "ChatGPT and web connectors run in the vendor’s cloud, where Corvelle can’t see them."),
        promise));
    // The layout is wrapped in a widget because a fixed width can be set on a widget but not on a
    // layout. The tools column takes the rest of the page.
    auto* promisesColumn = new QWidget;
    promisesColumn->setLayout(promises);
    promisesColumn->setFixedWidth(280);
    columns->addWidget(promisesColumn, 0, Qt::AlignTop);
    OnboardingBlurSlideEffect::reveal(promisesColumn, 0.18, 20);
}

bool OnboardingConnectAgentsStep::isNoneFoundNoteShown() const {
    return noneFound_ != nullptr;
}

// The flow's buttons are first set here; row changes before this update only the entries.
void OnboardingConnectAgentsStep::appeared() {
    updateActions();
}

// Leaving the page calls off a pending automatic advance, which would otherwise act on a flow the
// user has already moved.
void OnboardingConnectAgentsStep::disappeared() {
    advanceTask_.cancel();
}

void OnboardingConnectAgentsStep::rowsChanged() {
    // Changes are animated only on a visible page outside snapshots; otherwise the entries take
    // their final look at once.
    const bool animated = isVisible() && !isSnapshot();
    for (OnboardingAgentToolEntry* entry : entries_) {
        // Rows are looked up by tool and not by position. An entry whose tool has no row keeps
        // what it last showed.
        const auto row =
            std::ranges::find(model_->rows(), entry->tool(), &OnboardingAgentToolsModel::Row::tool);
        if (row != model_->rows().end())
            entry->showRow(*row, animated);
    }
    // The buttons belong to the flow and not to this page, so a late row change must not replace
    // those of another step.
    if (hasAppeared() && !hasDisappeared())
        updateActions();
}

// Chooses the flow's buttons from the rows. With one ready tool on and another off, the bar offers
// polishing and "Continue"; with both off, polishing and "Set up later"; with both on, the two
// overrides are cleared and the flow falls back to its own buttons.
void OnboardingConnectAgentsStep::updateActions() {
    if (!model_->offersPolishAll()) {
        flow().setPrimaryOverride(std::nullopt);
        flow().setSecondaryAction(std::nullopt);
        return;
    }
    // The flow keeps the action and may outlive the page, so the closure holds a guarded pointer
    // that turns null when the page is destroyed.
    QPointer<OnboardingConnectAgentsStep> self(this);
    flow().setPrimaryOverride(OnboardingPrimaryAction{QStringLiteral("Polish my AI tools"),
                                                      QStringLiteral("sparkles"), true, false, [self] {
                                                          // polishAll() is true only when no ready tool is
                                                          // left off. After a partial failure the page stays,
                                                          // with the errors under their tools and the button
                                                          // still offered for another try.
                                                          if (self && self->model_->polishAll())
                                                              self->advanceSoon();
                                                      }});
    const bool anyOn = std::ranges::any_of(model_->rows(), &OnboardingAgentToolsModel::Row::isOn);
    // The second action captures the flow itself and not the page, since advancing needs nothing
    // from the page.
    OnboardingFlow* flow = &this->flow();
    flow->setSecondaryAction(OnboardingSecondaryAction{
        anyOn ? QStringLiteral("Continue") : QStringLiteral("Set up later"), [flow] { flow->advance(); }});
}

void OnboardingConnectAgentsStep::advanceSoon() {
    advanceTask_.start([this](const CancellationToken& token) { advanceLater(token); });
}

// Waits, then advances if nothing has changed the user's mind. The token is taken by value, so the
// coroutine has its own copy for as long as it is suspended.
QCoro::Task<> OnboardingConnectAgentsStep::advanceLater(CancellationToken token) {
    // The page can be destroyed during the wait, so after resuming members are reached only
    // through this guarded pointer, once it has been checked.
    QPointer<OnboardingConnectAgentsStep> self(this);
    const bool waited = co_await OnboardingClock::pause(advanceDelay, token);
    // The page pointer is tested first; a cancelled token or an unfinished pause also ends the
    // coroutine without moving the flow.
    if (!self || token.isCancelled() || !waited)
        co_return;
    // The task is ended before the flow moves, and only after the token was checked, so this
    // cancellation can't be mistaken for one from outside.
    self->advanceTask_.cancel();
    // Whoever moved the flow meanwhile, or switched a tool off again, keeps it where it is.
    if (self->flow().step() == OnboardingStep::connectAgents && !self->model_->offersPolishAll())
        self->flow().advance();
}

} // namespace corvelle
