/*
 * Lays out the page of AI tools: the review mode, a card for each tool, a support request, what is
 * out of reach, and the recent messages. A click on a mode row writes the shared setting and a
 * card's switch calls the model; the page then follows their change signals in showReviewMode and
 * refreshCards. refreshCards joins the model's state with the reports into one content value per
 * card. A card rebuilds its body only when that part differs, and otherwise shows, hides or
 * rewords widgets it made once. Showing the page makes the model reload.
 */
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"

#include "CorvelleAppUI/MainWindow/AgentsCopy.h"
#include "CorvelleAppUI/MainWindow/AgentsNote.h"
#include "CorvelleAppUI/MainWindow/AgentsRecentGroup.h"
#include "CorvelleAppUI/MainWindow/AgentsSectionModel.h"
#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/Support/AgentToolControlling.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleAppUI/Support/ViewTransition.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

namespace {

// Measuring and painting a review mode row both use these sizes; if the two disagreed, the wrapped
// text would not fit the height reserved for it.
constexpr int rowPadding = 14;
constexpr double tileSize = 26, markSize = 17;

// The length is passed along with the data, so the name needs no terminating zero.
QString toolName(AgentTool tool) {
    return QString::fromUtf8(displayName(tool).data(), qsizetype(displayName(tool).size()));
}

// Makes a holder without a parent; the layout it is added to gives it one and with it an owner.
// The explicit margins replace the style's defaults.
QWidget* column(int spacing, QMargins margins = {}) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return holder;
}

// Puts margins around a single widget. The holder owns the content, so hiding or deleting the
// holder takes the content with it.
QWidget* padded(QWidget* content, QMargins margins) {
    QWidget* holder = column(0, margins);
    holder->layout()->addWidget(content);
    return holder;
}

// A configured server: its connector's name (and its own name, when that says more), any note,
// and whether it is polished.
QWidget* serverRow(const AgentsServerRow& row) {
    auto* made = new QWidget;
    auto* line = new QHBoxLayout(made);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(8);
    QWidget* texts = column(2);
    auto* names = new QWidget;
    auto* nameLine = new QHBoxLayout(names);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    // The title is shortened in the middle, which keeps its start and its end readable. Baseline
    // alignment keeps it level with the smaller monospaced name beside it.
    nameLine->addWidget(new ElidedText(row.title, ThemedLabel::systemFont(12.5, QFont::Medium),
                                       ForegroundStyle::inherited(), Qt::ElideMiddle),
                        0, Qt::AlignBaseline);
    // Case is ignored: for the title "Slack" a server named "slack" shows no second name, while
    // "slack-work" does.
    if (row.name.compare(row.title, Qt::CaseInsensitive) != 0)
        nameLine->addWidget(new ThemedLabel(row.name, monospacedFont(11), Theme::ink3()), 0,
                            Qt::AlignBaseline);
    // Takes up the spare width so that the names stay together on the left.
    nameLine->addStretch(1);
    texts->layout()->addWidget(names);
    if (row.note)
        texts->layout()->addWidget(
            new ThemedLabel(*row.note, ThemedLabel::systemFont(11.5), Theme::ink2(), true));
    line->addWidget(texts, 1);
    line->addSpacing(8);
    // The check mark goes with the positive tone only, so that status does not rest on colour
    // alone.
    line->addWidget(new SettingsStatusPill(row.status, AgentsLook::toneColor(row.tone),
                                           row.tone == AgentsTone::positive
                                               ? std::optional(QStringLiteral("checkmark"))
                                               : std::nullopt),
                    0, Qt::AlignVCenter);
    return made;
}

// A divider goes before each row but the first, so three servers get two dividers and a single one
// gets none.
QWidget* serverList(const QList<AgentsServerRow>& rows) {
    auto* well = new WellBox(QMargins(), 0);
    for (qsizetype k = 0; k < rows.size(); ++k) {
        if (k > 0)
            well->addWidget(new SettingsDivider(0));
        well->addWidget(serverRow(rows[k]));
    }
    return well;
}

// The configuration file that could not be read: the reason, the file, and a way to look at it.
QWidget* unreadableBox(const QString& file, const QString& reason, PaintedButton*& reveal) {
    // Hands the button back through `reveal` so that the card can offer it to callers; the box
    // owns it, so that pointer is good only as long as the box exists.
    auto* box = new WellBox(QMargins(), 0);
    box->setFill(Theme::warning(), 0.1);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(10, 10, 10, 10);
    line->setSpacing(10);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12,
                                  Symbols::Weight::regular, Theme::warning());
    // One pixel of top margin lowers the symbol towards the middle of the first text line.
    line->addWidget(padded(symbol, QMargins(0, 1, 0, 0)), 0, Qt::AlignTop);
    QWidget* texts = column(3);
    texts->layout()->addWidget(new ThemedLabel(reason, ThemedLabel::systemFont(12, QFont::Medium),
                                               ForegroundStyle::inherited(), true));
    // The home folder is abbreviated for display only; the button's action uses the full path.
    texts->layout()->addWidget(new ElidedText(AgentsCopy::abbreviatingHome(file), monospacedFont(11),
                                              Theme::ink2(), Qt::ElideMiddle));
    line->addWidget(texts, 1, Qt::AlignTop);
    line->addSpacing(8);
    reveal = new PaintedButton(ButtonLabel::text(QStringLiteral("Show in File Manager")),
                               BrandSecondaryButtonStyle(BrandButtonSize::regular));
    // The path is captured by value because the click comes long after this function has returned.
    reveal->setAction([file] { Platform::current().opener->revealFile(file); });
    line->addWidget(reveal, 0, Qt::AlignVCenter);
    box->addWidget(content);
    return box;
}

// The chevron points down while the list is closed and, turned by 180 degrees, up while it is
// open.
ButtonLabel disclosureLabel(AgentTool tool, bool expanded) {
    ButtonLabel label{
        {LabelPart::text(QStringLiteral("Supported in ") + toolName(tool), 11.5, QFont::Medium),
         LabelPart::symbol(QStringLiteral("chevron.down"), 9, QFont::Bold).withRotation(expanded ? 180 : 0)},
        4};
    return label;
}

// Each connector gets a row of its own with the name in a fixed width, so the server names start
// at the same place in all rows.
QWidget* supportedConnectors(const QList<AgentsSupportedConnector>& connectors) {
    auto* well = new WellBox(QMargins(10, 8, 10, 8), 5);
    for (const AgentsSupportedConnector& connector : connectors) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* name = new ThemedLabel(connector.name, ThemedLabel::systemFont(12, QFont::Medium));
        name->setFixedWidth(72);
        line->addWidget(name, 0, Qt::AlignTop);
        auto* servers = new ThemedLabel(connector.servers, monospacedFont(11), Theme::ink2(), true);
        // Lets the user select the server names and copy them.
        servers->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->addWidget(servers, 1, Qt::AlignTop);
        well->addWidget(row);
    }
    return well;
}

} // namespace

// MARK: review mode

AgentsReviewModeRow::AgentsReviewModeRow(AgentReviewMode mode, QWidget* parent)
    : PaintedControl(parent), mode_(mode) {
    // Without the height-for-width flag a layout would not ask heightForWidth, and a detail text
    // that wraps onto more lines in a narrow window would be cut off.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(detail());
}

// Any mode other than automatic reads as asking each time; the choice of symbol in paint makes the
// same split.
QString AgentsReviewModeRow::title() const {
    return mode_ == AgentReviewMode::automatic ? QStringLiteral("Polish automatically")
                                               : QStringLiteral("Ask me each time");
}

QString AgentsReviewModeRow::detail() const {
    return agentReviewModeDetail(mode_);
}

// Changes the look only and does not touch the setting. An unchanged value returns early, so
// assistive technology hears only about real changes.
void AgentsReviewModeRow::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
    // In a state change event a set bit means that this property changed, not that it is now true.
    // The new value itself is read through accessibleState.
    QAccessible::State changed;
    changed.checked = true;
    announceStateChange(changed);
}

namespace {
QFont reviewTitleFont() {
    return ThemedLabel::systemFont(13, QFont::Medium);
}
QFont reviewDetailFont() {
    return ThemedLabel::systemFont(11.5);
}
// The texts' rectangle in a row `width` wide: after the tile, before the mark.
int reviewTextWidth(int width) {
    // Takes off 95 for padding, tile, mark and the two gaps of 12: a row 480 wide leaves 385 for
    // the text. Below a width of 135 the floor of 40 holds, so the text rectangle never becomes
    // empty or negative.
    return std::max(40, width - rowPadding - int(tileSize) - 12 - 12 - int(markSize) - rowPadding);
}
// The rectangle is made very tall so that only the width limits the wrapping. paint calls this
// too, so the height drawn is the height measured.
int detailHeight(const QString& detail, int textWidth) {
    return QFontMetrics(reviewDetailFont())
        .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, detail)
        .height();
}
} // namespace

// Title, a gap of 2 and the wrapped detail, with 11 above and below. Texts 32 high give 54; texts
// 26 high would give 48 and are raised to the minimum of 50.
int AgentsReviewModeRow::heightForWidth(int width) const {
    const int texts =
        QFontMetrics(reviewTitleFont()).height() + 2 + detailHeight(detail(), reviewTextWidth(width));
    return std::max(50, 11 + texts + 11);
}

// The height is worked out for the suggested width, so the hint already allows for wrapping at
// that width.
QSize AgentsReviewModeRow::sizeHint() const {
    return {480, heightForWidth(480)};
}

// The height equals the floor in heightForWidth, so the two never contradict each other.
QSize AgentsReviewModeRow::minimumSizeHint() const {
    return {200, 50};
}

// Reports the row as a checkable item, with checked taken from the same flag that picks the mark
// in paint.
QAccessible::State AgentsReviewModeRow::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = selected_;
    return state;
}

// Tile, texts and mark are each centred on the same middle line, and the positions are worked out
// anew from the current size on each call.
void AgentsReviewModeRow::paint(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues values = environment();
    const Appearance appearance = values.appearance;
    if (!selected_) {
        // Only a row that is not selected reacts to the pointer. The wash grows with the hover
        // animation: halfway, at 0.5, its opacity is 0.015.
        const double hover = hoverAmount(now);
        if (hover > 0)
            painter.fillRect(rect(), Drawing::withAlpha(Theme::ink().resolved(appearance), 0.03 * hover));
    }
    const double middle = height() / 2.0;
    SymbolTile::paint(painter, QRectF(rowPadding, middle - tileSize / 2, tileSize, tileSize),
                      mode_ == AgentReviewMode::automatic ? QStringLiteral("bolt")
                                                          : QStringLiteral("hand.raised"),
                      SymbolTile::Style::settings(tileSize, Theme::accent()), appearance);

    const int textWidth = reviewTextWidth(width());
    const QFontMetrics titleMetrics(reviewTitleFont());
    const int detailH = detailHeight(detail(), textWidth);
    // The texts are centred as one block: in a row 54 high with a title of 16 and a detail of 14,
    // they start at 27 - 16 = 11, the margin that heightForWidth allowed.
    const double textsTop = middle - (titleMetrics.height() + 2 + detailH) / 2.0;
    const double left = rowPadding + tileSize + 12;
    painter.setFont(reviewTitleFont());
    painter.setPen(values.foreground);
    // The title keeps to one line and is shortened at the end, since heightForWidth counts one
    // line for it; the detail below wraps instead.
    painter.drawText(QRectF(left, textsTop, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    painter.setFont(reviewDetailFont());
    painter.setPen(Theme::ink2().resolved(appearance));
    painter.drawText(QRectF(left, textsTop + titleMetrics.height() + 2, textWidth, detailH), Qt::TextWordWrap,
                     detail());

    const QRectF mark(width() - rowPadding - markSize, middle - markSize / 2, markSize, markSize);
    if (selected_) {
        // A white check on an accent disc.
        painter.setPen(Qt::NoPen);
        // The white goes down first and shows through where the symbol drawn over it is open. It
        // is 2 pixels smaller on each side, so no white edge appears around the accent colour.
        painter.setBrush(Qt::white);
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        Symbols::paint(painter, u"checkmark.circle.fill", mark, markSize, Symbols::Weight::regular,
                       Theme::accent().resolved(appearance));
    } else {
        Symbols::paint(painter, u"circle", mark, markSize, Symbols::Weight::regular,
                       Theme::ink3().resolved(appearance));
    }
}

std::optional<FocusRing> AgentsReviewModeRow::focusRing() const {
    // The ring lies 3 pixels inside the row, so it stays within the row's own area.
    return FocusRing::accent(Drawing::roundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 8),
                             environment().appearance);
}

// MARK: tool card

AgentsToolCard::AgentsToolCard(AgentCardContent content, std::optional<QString> error, bool needsRestart,
                               std::function<void(bool)> setOn, QWidget* parent)
    : SettingsCard(0, parent), content_(std::move(content)), setOn_(std::move(setOn)) {
    // The switch and the pill share the header's trailing place; made first and kept, the switch
    // comes before the details in the Tab order whatever the tool's state becomes.
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    switch_ = new ToggleSwitch(QStringLiteral("Polish messages from ") + toolName(content_.tool));
    // The switch only reports the wish; what the card shows afterwards comes back through
    // setContent. An empty callback is allowed and is skipped.
    connect(switch_, &ToggleSwitch::toggled, this, [this](bool on) {
        if (setOn_)
            setOn_(on);
    });
    trailingRow->addWidget(switch_);
    unreadablePill_ = new SettingsStatusPill(QStringLiteral("Can't read"), Theme::warning(),
                                             QStringLiteral("exclamationmark"));
    trailingRow->addWidget(unreadablePill_);
    header_ = new SettingsRow(AgentsLook::symbol(content_.tool), AgentsLook::tint(content_.tool),
                              toolName(content_.tool), content_.detail, trailing);
    addWidget(header_);

    // The left margin of 52 equals the inset of the dividers between rows elsewhere on the page,
    // so the details line up with them.
    details_ = column(8, QMargins(52, 0, 14, 12));
    auto* details = static_cast<QVBoxLayout*>(details_->layout());
    // The only part whose widgets are replaced later. It has a holder of its own so that
    // rebuilding leaves the notes and the disclosure button in place.
    body_ = column(8);
    details->addWidget(body_);
    // Made without text; apply fills it in and shows it when the content has a coverage note.
    coverageNote_ = new AgentsNote(QStringLiteral("checkmark.seal"), Theme::accentText(), QString());
    details->addWidget(coverageNote_);
    QWidget* supported = column(6);
    supportedButton_ = new PaintedButton(disclosureLabel(content_.tool, false), BrandLinkButtonStyle());
    supportedButton_->setAction([this] { setSupportedExpanded(!supportedExpanded_); });
    supported->layout()->addWidget(supportedButton_);
    // Keeps the button at its natural width; otherwise the column could stretch it over the whole
    // card.
    static_cast<QVBoxLayout*>(supported->layout())->setAlignment(supportedButton_, Qt::AlignLeft);
    // Built once from the content given to the constructor; setContent does not renew it.
    supportedList_ = supportedConnectors(content_.supported);
    supportedList_->hide();
    supported->layout()->addWidget(supportedList_);
    details->addWidget(supported);
    restartNote_ = new AgentsNote(QStringLiteral("arrow.clockwise.circle.fill"), Theme::accentText(),
                                  AgentsCopy::restartNotice(content_.tool), true);
    details->addWidget(restartNote_);
    errorNote_ =
        new AgentsNote(QStringLiteral("exclamationmark.triangle.fill"), Theme::del(), QString(), true);
    details->addWidget(errorNote_);
    addWidget(details_);

    setSupportedExpanded(false);
    // There is no earlier body to compare with, so the first rebuild is forced. It needs the
    // header, the notes and the body holder, which is why it comes last.
    apply(error, needsRestart, true);
}

// The switch always exists, but it counts as a control only while the tool's configuration is
// ready; in other states callers get null.
ToggleSwitch* AgentsToolCard::toggle() const {
    return std::holds_alternative<AgentCardContent::Ready>(content_.body) ? switch_ : nullptr;
}

void AgentsToolCard::setContent(const AgentCardContent& content, const std::optional<QString>& error,
                                bool needsRestart) {
    // Compared before the new content overwrites the old. An equal body keeps its widgets, and
    // with them a focused button, when only the detail or a note changed.
    const bool bodyChanged = content.body != content_.body;
    content_ = content;
    apply(error, needsRestart, bodyChanged);
}

// Brings the whole card in line with content_ and the two values kept outside it, the error and
// the restart flag. Apart from the body it can be repeated without making new widgets.
void AgentsToolCard::apply(const std::optional<QString>& error, bool needsRestart, bool bodyChanged) {
    const bool installed = content_.isInstalled();

    header_->setTint(installed ? AgentsLook::tint(content_.tool) : AgentsLook::systemGray());
    header_->setDetail(content_.detail);
    // Null for a tool that is not installed or whose file cannot be read; it decides both the
    // switch's value and whether the switch is shown.
    const auto* ready = std::get_if<AgentCardContent::Ready>(&content_.body);
    if (ready)
        switch_->setOn(ready->isOn);
    else if (switch_->hasFocus())
        focusNextChild(); // the switch goes away under the keyboard focus
    switch_->setVisible(ready);
    // The pill takes the switch's place: at most one of the two is visible, because the body holds
    // one alternative at a time.
    unreadablePill_->setVisible(std::holds_alternative<AgentCardContent::Unreadable>(content_.body));
    // For a tool that is not installed the whole trailing place goes, since neither the switch nor
    // the pill applies.
    header_->trailing()->setVisible(installed);
    if (bodyChanged)
        rebuildBody();

    coverageNote_->setText(content_.coverageNote.value_or(QString()));
    coverageNote_->setVisible(content_.coverageNote.has_value());
    // The restart and error notes slide down from the top fading in, and back up fading out
    // (Theme.spring).
    const Curve curve = Curve::springy(Theme::spring);
    // Driven by the flag on each call, whether the body changed or not.
    ViewTransition::setShown(restartNote_, needsRestart, ViewTransition::moveFromTop(), curve);
    // The order of the next steps matters: a note that goes away starts its transition before its
    // text is emptied, and a note that appears has its text before it slides in.
    if (!error)
        ViewTransition::setShown(errorNote_, false, ViewTransition::moveFromTop(), curve);
    errorNote_->setText(error.value_or(QString()));
    if (error)
        ViewTransition::setShown(errorNote_, true, ViewTransition::moveFromTop(), curve);

    // Setting a null effect also deletes the old one. A card that is already faded keeps its
    // effect instead of getting a new one on each refresh.
    if (installed) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.6);
        setGraphicsEffect(faded);
    }
}

// Empties the body and fills it for the current alternative. A tool that is not installed adds
// nothing, and its body ends up hidden.
void AgentsToolCard::rebuildBody() {
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The button went with the old widgets; the pointer stays null unless the file is unreadable
    // again.
    revealButton_ = nullptr;
    if (const auto* unreadable = std::get_if<AgentCardContent::Unreadable>(&content_.body)) {
        PaintedButton* reveal = nullptr;
        layout->addWidget(unreadableBox(unreadable->file, unreadable->reason, reveal));
        revealButton_ = reveal;
    } else if (const auto* ready = std::get_if<AgentCardContent::Ready>(&content_.body)) {
        // A ready tool may have servers, a note, both or neither. An empty list gets no box, which
        // would otherwise show as a bare frame.
        if (!ready->rows.isEmpty())
            layout->addWidget(serverList(ready->rows));
        if (ready->serversNote)
            layout->addWidget(new AgentsNote(QStringLiteral("tray"), Theme::ink2(), *ready->serversNote));
    }
    // Hidden when empty, so the details column does not spend its spacing of 8 on it.
    body_->setVisible(layout->count() > 0);
}

// Keeps the flag, the chevron, the tooltip and the list together. The button's action passes the
// opposite of the flag, so the flag must be stored here for the next click to work.
void AgentsToolCard::setSupportedExpanded(bool expanded) {
    supportedExpanded_ = expanded;
    supportedButton_->setLabel(disclosureLabel(content_.tool, expanded));
    supportedButton_->setToolTip(expanded ? QStringLiteral("Hides the supported connectors")
                                          : QStringLiteral("Shows the supported connectors"));
    supportedList_->setVisible(expanded);
}

// MARK: page

MainWindowAgentsSection::MainWindowAgentsSection(std::shared_ptr<AgentToolControlling> control,
                                                 AgentMessageLog& log, AgentToolsReports& reports,
                                                 QSet<QUuid> expanded, QWidget* parent)
    : MainWindowAgentsSection(std::make_unique<AgentsSectionModel>(std::move(control)), log, reports,
                              std::move(expanded), parent) {}

// Takes over a finished model, which the other constructor makes from a control before delegating
// here. The log and the reports are kept by reference and must outlive the page.
MainWindowAgentsSection::MainWindowAgentsSection(std::unique_ptr<AgentsSectionModel> model,
                                                 AgentMessageLog& log, AgentToolsReports& reports,
                                                 QSet<QUuid> expanded, QWidget* parent)
    : SettingsPage(QStringLiteral("AI Agents"),
                   QStringLiteral("Messages your AI tools send through ") + AgentsCopy::connectorNames() +
                       QStringLiteral(" get the same polish as yours, before anyone reads them."),
                   parent),
      model_(std::move(model)), log_(log), reports_(reports) {
    // Runs in the body, after the members are set, because it reads the model, the log and the
    // reports.
    build(std::move(expanded));
}

// Defined where the model's full type is known, which the unique_ptr needs in order to delete it.
MainWindowAgentsSection::~MainWindowAgentsSection() = default;

// Called once, by the constructor. Groups appear in the order they are added; rows and cards are
// also kept by mode and by tool so that later changes find them.
void MainWindowAgentsSection::build(QSet<QUuid> expanded) {
    AppSettings& settings = AppSettings::shared();

    // Before a message is sent.
    auto* review = new SettingsGroup(QStringLiteral("Before a message is sent"), std::nullopt);
    for (const AgentReviewMode mode : allAgentReviewModes) {
        if (!reviewRows_.empty())
            review->addWidget(new SettingsDivider(52));
        auto* row = new AgentsReviewModeRow(mode);
        // Only the setting is written; the row becomes selected when the setting's change signal
        // reaches showReviewMode. A change made elsewhere therefore arrives the same way.
        row->setAction([mode] { AppSettings::shared().setAgentReviewMode(mode); });
        reviewRows_.emplace(mode, row);
        review->addWidget(row);
    }
    // The signal reports later changes only, so the current mode is applied by hand.
    showReviewMode(settings.agentReviewMode());
    connect(&settings, &AppSettings::agentReviewModeChanged, this, &MainWindowAgentsSection::showReviewMode);
    addWidget(review);

    // The AI tools.
    QWidget* tools = column(8);
    auto* heading = new ThemedLabel(QStringLiteral("AI tools"), ThemedLabel::systemFont(13, QFont::DemiBold));
    tools->layout()->addWidget(padded(heading, QMargins(4, 0, 4, 0)));
    QWidget* cards = column(10);
    for (const AgentTool tool : allAgentTools) {
        // Starts as not installed, a placeholder that refreshCards replaces before build returns.
        // The callback holds its own copy of the tool, because the loop variable does not outlast
        // its turn.
        auto* card =
            new AgentsToolCard(AgentCardContent(tool, AgentToolState::notInstalled(), {}), std::nullopt,
                               false, [this, tool](bool on) { model_->setOn(on, tool); });
        cards_.emplace(tool, card);
        cards->layout()->addWidget(card);
    }
    tools->layout()->addWidget(cards);
    auto* footnote = new ThemedLabel(
        QStringLiteral(
            "Turning a tool on changes its MCP configuration so each message passes through Corvelle "
            "first. Turning it off restores the configuration exactly. Servers not listed as supported "
            "are left untouched."),
        ThemedLabel::systemFont(11.5), Theme::ink2(), true);
    tools->layout()->addWidget(padded(footnote, QMargins(4, 0, 4, 0)));
    addWidget(tools);
    // Comes after the cards are made, since it goes through cards_; from then on the model's
    // signal repeats it.
    refreshCards();
    connect(model_.get(), &AgentsSectionModel::changed, this, &MainWindowAgentsSection::refreshCards);
    // The reports announce a change before storing it.
    connect(&reports_, &AgentToolsReports::reportsChanged, this, [this] {
        // Queued, so the cards read the reports after the new one has been stored. With the page
        // as receiver, a call still waiting is dropped if the page is destroyed.
        QMetaObject::invokeMethod(this, &MainWindowAgentsSection::refreshCards, Qt::QueuedConnection);
    });

    // Missing something?
    auto* ask = new SettingsGroup(QStringLiteral("Missing something?"), std::nullopt);
    askButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Ask for more")),
                                   BrandSecondaryButtonStyle(BrandButtonSize::regular));
    askButton_->setAction([this] { askForMore(); });
    ask->addWidget(new SettingsRow(
        QStringLiteral("envelope"), Theme::accent(), QStringLiteral("Ask for another AI tool or connector"),
        QStringLiteral("Corvelle supports the tools and connectors listed above. Email ") +
            AppInfo::supportEmail + QStringLiteral(" to ask for one more."),
        askButton_));
    // copiedNote_ is the holder with the margins, so hiding it removes the margins as well. It
    // stays hidden until askForMore has found the address on the clipboard.
    copiedNote_ = padded(new AgentsNote(QStringLiteral("doc.on.doc"), Theme::accentText(),
                                        QStringLiteral("No mail app opened, so ") + AppInfo::supportEmail +
                                            QStringLiteral(" is on the clipboard."),
                                        true),
                         QMargins(52, 0, 14, 12));
    copiedNote_->hide();
    ask->addWidget(copiedNote_);
    addWidget(ask);

    // Can't be reached.
    auto* unreachable = new SettingsGroup(QStringLiteral("Can't be reached"), std::nullopt);
    // For information only: the row has no control and follows no state.
    unreachable->addWidget(new SettingsRow(
        QStringLiteral("cloud"), AgentsLook::systemGray(),
        QStringLiteral("ChatGPT, ") + AgentsCopy::webAppDomain + QStringLiteral(" and Claude Desktop's chat"),
        QStringLiteral(
            "Their connectors run in the vendor's cloud, so messages never pass through this computer.")));
    addWidget(unreachable);

    // The group takes over the set of expanded entries; the page keeps no copy.
    recent_ = new AgentsRecentGroup(log_, std::move(expanded));
    addWidget(recent_);
}

// Builds each card's content anew from the model and the reports. It can be called as often as
// needed, since a card whose body is unchanged keeps its widgets.
void MainWindowAgentsSection::refreshCards() {
    for (const auto& [tool, card] : cards_) {
        // The lookup captures plain locals instead of the structured binding `tool`, which C++17
        // does not let a lambda capture.
        AgentToolsReports* reports = &reports_;
        const AgentTool reported = tool;
        const AgentCardContent content(tool, model_->state(tool), [reports, reported](const QString& server) {
            return reports->report(reported, server);
        });
        // A tool without an entry has no error; the card then gets an empty optional and slides
        // its error note away.
        const auto error = model_->errors().find(tool);
        card->setContent(
            content, error == model_->errors().end() ? std::nullopt : std::optional<QString>(error->second),
            model_->needsRestart().count(tool) > 0);
    }
}

// Goes through all rows, so the old choice is cleared in the same pass that sets the new one. Rows
// that do not change return early in setSelected.
void MainWindowAgentsSection::showReviewMode(AgentReviewMode mode) {
    for (const auto& [rowMode, row] : reviewRows_)
        row->setSelected(rowMode == mode);
}

void MainWindowAgentsSection::askForMore() {
    // The answer may come after the page has been destroyed, so the callback holds a guarded
    // pointer and tests it first.
    QPointer<MainWindowAgentsSection> self(this);
    Platform::current().opener->openURL(AgentsSupportRequest::url(AppInfo::version()), [self](bool accepted) {
        if (!self || accepted)
            return;
        // No mail program: the address goes on the clipboard instead, and the note says so once
        // it is there.
        Clipboard& clipboard = *Platform::current().clipboard;
        const QByteArray address = AppInfo::supportEmail.toUtf8();
        clipboard.setItems({ClipboardItem{{{QStringLiteral("text/plain"), address}}}});
        // Reads the clipboard back, because the note claims that the address is there. One plain
        // text entry with exactly these bytes is enough; otherwise the note stays hidden.
        bool written = false;
        for (const ClipboardItem& item : clipboard.items())
            for (const auto& [type, data] : item.types)
                written |= type == QStringLiteral("text/plain") && data == address;
        if (written)
            self->copiedNote_->show();
    });
}

void MainWindowAgentsSection::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // The tools' configurations are read afresh whenever the user opens the page.
    if (!event->spontaneous())
        model_->reload();
}

} // namespace corvelle
