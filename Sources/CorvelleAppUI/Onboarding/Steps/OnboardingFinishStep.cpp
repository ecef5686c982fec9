/*
 * Builds the closing page and keeps its words, pills, badge and primary button in step with three
 * facts: the accessibility permission, the account state and whether there are polished agents.
 * The constructor copies the live facts, lays out widgets whose changing texts start empty,
 * connects three change signals and then calls refresh(). A signal handler stores its new value
 * first and then calls refresh(), which recomputes from the stored facts rather than from what
 * changed. The primary button is installed on the flow once the page has appeared, and again when
 * readiness flips.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingKeycap.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Theme/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// A label of a card: a symbol and a text, 12 semibold, Theme.ink2.
class CardLabel : public PaintedView {
public:
    CardLabel(QString symbol, QString text) : symbol_(std::move(symbol)), text_(std::move(text)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(Theme::systemFont(12, QFont::DemiBold));
        // Symbol width, a gap of 6 and the text's advance, rounded up so that no fraction is cut
        // off: 14.2 + 6 + 120.5 = 140.7 asks for 141. paint() uses the same gap and font, so the
        // two must change together.
        return {int(std::ceil(Symbols::size(symbol_, 12).width() + 6 + metrics.horizontalAdvance(text_))),
                int(std::ceil(metrics.height()))};
    }
    QString accessibleText() const override { return text_; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        const QColor color = Theme::ink2().resolved(environment().appearance);
        const double symbolWidth = Symbols::size(symbol_, 12).width();
        Symbols::paint(painter, symbol_, QRectF(0, 0, symbolWidth, height()), 12, Symbols::Weight::semibold,
                       color);
        painter.setFont(Theme::systemFont(12, QFont::DemiBold));
        painter.setPen(color);
        painter.drawText(QRectF(symbolWidth + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text_);
    }

private:
    QString symbol_;
    QString text_;
};

// The key caps of a shortcut, 4 apart; its accessible name says the keys by name.
class Keycaps : public PaintedView {
public:
    explicit Keycaps(QStringView shortcut) : keys_(ShortcutKeys::split(shortcut)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        double width = 0;
        for (const QString& key : keys_)
            width += OnboardingKeycap::size(key, OnboardingKeycap::minWidth(key)).width() + 4;
        // Each key added its width and a gap of 4, so the last gap comes off: two caps 30 wide
        // give 34 + 34 - 4 = 64. With no keys the subtraction gives -4, which max() turns into 0.
        return {int(std::ceil(std::max(0.0, width - 4))), 26};
    }
    QString accessibleText() const override { return ShortcutKeys::spoken(keys_); }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        double x = 0;
        for (const QString& key : keys_) {
            const QSizeF size = OnboardingKeycap::size(key, OnboardingKeycap::minWidth(key));
            OnboardingKeycap::paint(painter, QRectF(QPointF(x, 0), size), key, environment().appearance);
            x += size.width() + 4;
        }
    }

private:
    QStringList keys_;
};

// The row is created without a parent, so the caller must add it to a layout, which then gives it
// an owner. Stretch 1 hands the texts the spare width and keeps the caps at the row's trailing
// edge.
QWidget* shortcutRow(QStringView shortcut, const QString& title, const QString& detail) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new OnboardingText(title, {.font = Theme::systemFont(13.5, QFont::DemiBold)}));
    texts->addWidget(
        new OnboardingText(detail, {.font = Theme::systemFont(11.5), .foreground = Theme::ink2()}));
    layout->addLayout(texts, 1);
    layout->addWidget(new Keycaps(shortcut), 0, Qt::AlignVCenter);
    return row;
}

// A 1-point rule of Theme.cardRule.
class Rule : public PaintedView {
public:
    Rule() {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Separator; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        painter.fillRect(rect(), Theme::cardRule().resolved(environment().appearance));
    }
};

} // namespace

// Collects the missing facts in a fixed order and words the result by their number. With both
// absent the title opens with "Two things" and the detail joins the phrases as "turn on
// Accessibility and sign in to your account"; with one absent it is "One thing" and that phrase
// alone. The button depends only on whether the list is empty, which refresh() relies on when it
// compares readiness alone. A third fact would need new wording, as any size other than 1 says
// "Two things".
OnboardingFinishStep::SendOff OnboardingFinishStep::sendOff(bool granted, bool signedIn) {
    QStringList missing;
    if (!granted)
        missing << QStringLiteral("turn on Accessibility");
    if (!signedIn)
        missing << QStringLiteral("sign in to your account");
    if (missing.isEmpty())
        return {QStringLiteral("Now send the one you’ve been putting off"),
                QStringLiteral(
                    "Open any app and write it as it comes. Pause, and Corvelle offers the version that "
                    "gets answered."),
                QStringLiteral("Start writing")};
    return {(missing.size() == 1 ? QStringLiteral("One thing") : QStringLiteral("Two things")) +
                QStringLiteral(" left before your first message"),
            QStringLiteral("Corvelle starts suggesting once you ") + missing.join(QStringLiteral(" and ")) +
                QStringLiteral(" in Settings."),
            QStringLiteral("Finish")};
}

// The initialiser list reads the account, permission and agents before the body runs, because
// isReady() is already needed to create the badge. Widgets come next, then the connections, and
// refresh() last: it writes to the headline, the detail, the badge and the three pills, so they
// all have to exist by then.
OnboardingFinishStep::OnboardingFinishStep(OnboardingFlow& flow, AccountModel& account, OnboardingHome home,
                                           std::optional<bool> snapshotGranted,
                                           std::optional<bool> snapshotPolishesAgents, QWidget* parent)
    : OnboardingPage(flow, parent), account_(&account), home_(home), snapshotGranted_(snapshotGranted),
      snapshotPolishesAgents_(snapshotPolishesAgents), state_(account.state()),
      liveGranted_(PermissionsManager::shared().isAccessibilityGranted()),
      livePolishes_(!AppSettings::shared().polishedAgents().isEmpty()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 34, 56, 0);
    column->setSpacing(22);
    // One share of stretch here and two at the end place the content above the middle: of 90 spare
    // points, 30 go on top and 60 underneath.
    column->addStretch(1);

    // The send-off.
    auto* sendOffBlock = new QVBoxLayout;
    sendOffBlock->setSpacing(10);
    badge_ = new OnboardingFinishBadge(isReady());
    sendOffBlock->addWidget(badge_, 0, Qt::AlignHCenter);
    OnboardingBlurSlideEffect::reveal(badge_, 0, 20);
    headline_ = new OnboardingText({}, {.font = Theme::serif(36),
                                        .foreground = Theme::ink(),
                                        .alignment = Qt::AlignHCenter,
                                        .tracking = -0.3,
                                        .heading = true});
    sendOffBlock->addWidget(headline_);
    OnboardingBlurSlideEffect::reveal(headline_, 0.08, 14);
    detail_ = new OnboardingText({}, {.font = Theme::systemFont(14),
                                      .foreground = Theme::ink2(),
                                      .alignment = Qt::AlignHCenter,
                                      .maxWidth = 520});
    sendOffBlock->addWidget(detail_);
    OnboardingBlurSlideEffect::reveal(detail_, 0.12, 14);
    auto* pillsRow = new QHBoxLayout;
    pillsRow->setSpacing(8);
    pillsRow->setContentsMargins(0, 4, 0, 0);
    pillsRow->addStretch(1);
    // Iterating by reference to the pointer stores each new pill in pills_; with a copy the array
    // would stay null and refresh() would dereference it. Symbol and text stay empty until
    // refresh() sets them.
    for (OnboardingPill*& pill : pills_) {
        pill = new OnboardingPill({}, {}, Theme::good());
        pillsRow->addWidget(pill, 0, Qt::AlignVCenter);
        OnboardingBlurSlideEffect::reveal(pill, 0.16, 14);
    }
    pillsRow->addStretch(1);
    sendOffBlock->addLayout(pillsRow);
    column->addLayout(sendOffBlock);

    // The cards: shortcuts, and where Corvelle lives.
    auto* cards = new QHBoxLayout;
    cards->setSpacing(18);
    auto* shortcuts = new OnboardingCard(16, true);
    auto* shortcutsColumn = new QVBoxLayout(shortcuts);
    shortcutsColumn->setContentsMargins(18, 18, 18, 18);
    shortcutsColumn->setSpacing(14);
    shortcutsColumn->addWidget(
        new CardLabel(QStringLiteral("keyboard"), QStringLiteral("Keyboard shortcuts")));
    shortcutsColumn->addWidget(shortcutRow(Shortcuts::reviewNow, QStringLiteral("Polish now"),
                                           QStringLiteral("Or open the waiting suggestion")));
    shortcutsColumn->addWidget(new Rule);
    shortcutsColumn->addWidget(shortcutRow(Shortcuts::accept, QStringLiteral("Accept"),
                                           QStringLiteral("Replace your text in place")));
    shortcutsColumn->addWidget(new Rule);
    shortcutsColumn->addWidget(
        shortcutRow(Shortcuts::dismiss, QStringLiteral("Dismiss"), QStringLiteral("Hide the suggestion")));
    shortcutsColumn->addStretch(1);
    // Stretch 1 gives this card the width that the other card's fixed 330 and the gap of 18 leave:
    // in a row 848 wide, 848 - 330 - 18 = 500.
    cards->addWidget(shortcuts, 1);

    auto* homeCard = new OnboardingCard(16, true);
    homeCard->setFixedWidth(330);
    auto* homeColumn = new QVBoxLayout(homeCard);
    homeColumn->setContentsMargins(18, 18, 18, 18);
    homeColumn->setSpacing(14);
    homeColumn->addWidget(new CardLabel(home_ == OnboardingHome::tray ? QStringLiteral("tray.arrow.up")
                                                                      : QStringLiteral("square.grid.2x2"),
                                        homeLabel()));
    homeColumn->addWidget(new OnboardingMenuBarIllustration(home_));
    homeColumn->addWidget(new OnboardingText(
        home_ == OnboardingHome::tray
            ? QStringLiteral(
                  "Look for it there to pause Corvelle or change settings. It works in the background, "
                  "wherever you write and whatever your AI tools send.")
            : QStringLiteral(
                  "Open it from there to pause Corvelle or change settings. It works in the background, "
                  "wherever you write and whatever your AI tools send."),
        {.font = Theme::systemFont(12), .foreground = Theme::ink2()}));
    homeColumn->addStretch(1);
    cards->addWidget(homeCard, 0);
    column->addLayout(cards);
    OnboardingBlurSlideEffect::reveal(shortcuts, 0.22, 20);
    OnboardingBlurSlideEffect::reveal(homeCard, 0.22, 20);
    column->addStretch(2);

    // A child of the page outside its layouts, so resizeEvent() positions it. Without a tray
    // corner_ stays null, and callers of cornerPointer() must allow for that.
    if (home_ == OnboardingHome::tray)
        corner_ = new OnboardingCornerPointer(this);

    connect(account_, &AccountModel::stateChanged, this, [this](const AccountState& state) {
        // Announced before it is stored: the value is the signal's.
        state_ = state;
        refresh();
    });
    connect(&PermissionsManager::shared(), &PermissionsManager::isAccessibilityGrantedChanged, this,
            [this](bool granted) {
                // The live value is kept up to date even when a snapshot value hides it; granted()
                // decides which of the two counts.
                liveGranted_ = granted;
                refresh();
            });
    connect(&AppSettings::shared(), &AppSettings::polishedAgentsChanged, this,
            [this](const QList<AgentTool>& tools) {
                livePolishes_ = !tools.isEmpty();
                refresh();
            });
    refresh();
}

OnboardingFinishStep::~OnboardingFinishStep() {
    // Called here while this class's members still exist; in the base destructor they would
    // already be gone.
    leave();
}

bool OnboardingFinishStep::granted() const {
    // A snapshot value wins even when it is false; the live one counts only when none was given.
    return snapshotGranted_.value_or(liveGranted_);
}

bool OnboardingFinishStep::polishesAgents() const {
    return snapshotPolishesAgents_.value_or(livePolishes_);
}

QString OnboardingFinishStep::homeLabel() const {
    return home_ == OnboardingHome::tray ? QStringLiteral("Corvelle lives in your system tray")
                                         : QStringLiteral("Find Corvelle in your applications menu");
}

void OnboardingFinishStep::refresh() {
    const SendOff words = currentSendOff();
    headline_->setText(words.title);
    detail_->setText(words.detail);
    struct Fact {
        bool holds;
        const char* done;
        const char* later;
    };
    // The order here is the order of the pills on the page, since facts[i] fills pills_[i]. A new
    // fact needs a larger pills_ as well, or the loop would index past its end.
    const std::array<Fact, 3> facts{{
        {granted(), "Accessibility on", "Accessibility: set up later"},
        {signedIn(), "Signed in", "Account: sign in later"},
        {polishesAgents(), "AI tools polished", "AI tools: set up later"},
    }};
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const Fact& fact = facts[i];
        pills_[i]->set(fact.holds ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("clock"),
                       QString::fromUtf8(fact.holds ? fact.done : fact.later),
                       fact.holds ? Theme::good() : Theme::warning());
    }
    badge_->setReady(isReady());
    // Before the page has appeared and after it has disappeared, the flow's button is left alone.
    // In between, only a flip of readiness reinstalls it: going from two missing facts to one
    // changes the title, but isReady() stays false and the button stays "Finish"; the second fact
    // then makes it true and brings "Start writing". An empty installedForReady_ differs from both
    // values.
    if (hasAppeared() && !hasDisappeared() && installedForReady_ != isReady())
        updateAction();
}

void OnboardingFinishStep::appeared() {
    updateAction();
}

void OnboardingFinishStep::updateAction() {
    const bool ready = isReady();
    installedForReady_ = ready;
    // The action captures the flow's pointer and not this, so pressing the button touches nothing
    // of the step; the flow has to outlive the action.
    OnboardingFlow* flow = &this->flow();
    // It finishes whether or not the step is ready.
    flow->setPrimaryOverride(OnboardingPrimaryAction{
        currentSendOff().button, ready ? QStringLiteral("arrow.right") : QStringLiteral("checkmark"), true,
        false, [flow] { flow->advance(); }});
}

// The pointer's place depends on the page's width, so it is recomputed at each resize: a page 900
// wide and a pointer 120 wide give x = 900 - 22 - 120 = 758, with y fixed at 34 - 26 = 8.
void OnboardingFinishStep::resizeEvent(QResizeEvent* event) {
    OnboardingPage::resizeEvent(event);
    // 26 above the content's top (34 below the window's edge), 22 in from the trailing edge.
    if (corner_)
        corner_->move(width() - 22 - corner_->width(), 34 - 26);
}

} // namespace corvelle
