/*
 * Keeps the accessibility page in step with two inputs: the grant, and whether the user has asked
 * for it. granted() is the one reading of the grant: a fixed snapshot value if there is one, else
 * liveGranted_, which the constructor reads from PermissionsManager and grantChanged() updates. A
 * change runs through updateActions() for the bar's buttons and showState() for icon, texts,
 * spinner and picture; when access was gained, celebrateAndAdvance() follows and its coroutine
 * moves the flow on. appeared() and disappeared() bracket the polling and the signal connection,
 * and disappeared() also cancels a waiting advance.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingPromiseRow.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSuccessCheck.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPulsingDot.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSettingsIllustration.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/ActivitySpinner.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The success mark and burst over the settings picture once the grant arrives.
class Celebration : public PaintedView {
public:
    explicit Celebration(QWidget* parent) : PaintedView(parent) {
        // Clicks go through the overlay to whatever lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Uses one time and one motion policy for the fade, check and burst, so that they start
    // together. shown_ begins at 0, so the overlay is invisible until this is called.
    void celebrate(int burst) {
        const Clock::TimePoint at = now();
        const MotionPolicy motion = this->motion();
        shown_.animate(1, Curve::springy(Theme::spring).jumpsUnderReduceMotion(), motion, at);
        check_.setShown(true, at, animatesChanges());
        burst_.setTrigger(burst, at, motion);
        update();
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
    QString accessibleText() const override { return QStringLiteral("Access granted"); }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        const Appearance appearance = environment().appearance;
        // The spring can overshoot 1, and an opacity must stay within 0 to 1. Set first, it also
        // fades the check and the burst painted below.
        painter.setOpacity(std::clamp(shown_.value(now), 0.0, 1.0));
        painter.fillPath(Drawing::roundedRect(QRectF(rect()), 14), Theme::card().resolved(appearance));
        const QPointF centre = QRectF(rect()).center();
        check_.paint(painter, centre, 76, appearance, now);
        OnboardingBurst::paint(painter, centre, 190, Theme::good().resolved(appearance),
                               Theme::accent().resolved(appearance), burst_.progress(now));
    }
    bool isAnimating(Clock::TimePoint now) const override {
        return shown_.isAnimating(now) || check_.isAnimating(now) || burst_.isAnimating(now);
    }

private:
    AnimatedValue shown_{0};
    OnboardingSuccessCheck check_;
    OnboardingBurst burst_;
};

// The status icon: a check, or the pulsing dot.
QWidget* statusIconView(bool granted) {
    // Both views are made without a parent; showState() hands the result straight to the swap
    // view.
    if (!granted)
        return new OnboardingPulsingDot(Theme::warning());
    class Check : public PaintedView {
    public:
        // The same size as the dot, so exchanging one for the other does not move the row's
        // layout.
        Check() { setFixedSize(OnboardingPulsingDot::side, OnboardingPulsingDot::side); }
        QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

    protected:
        void paint(QPainter& painter, Clock::TimePoint) override {
            Symbols::paint(painter, u"checkmark.circle.fill", QRectF(rect()), 20, Symbols::Weight::regular,
                           Qt::white, Theme::good().resolved(environment().appearance));
        }
    };
    return new Check;
}

} // namespace

// Builds the left column of promises, status card and note, and the right column of picture and
// caption. showState() has to come last, because it uses the swap views, the spinner and the
// picture made before it.
OnboardingPermissionStep::OnboardingPermissionStep(OnboardingFlow& flow, std::optional<bool> snapshotGranted,
                                                   QWidget* parent)
    : OnboardingPage(flow, parent), snapshotGranted_(snapshotGranted),
      liveGranted_(PermissionsManager::shared().isAccessibilityGranted()) {
    QHBoxLayout* columns = setupPageColumns(
        this,
        {OnboardingSteps::setupEyebrow(OnboardingStep::permission),
         QStringLiteral("Let Corvelle read what you’re writing"),
         QStringLiteral(
             "Your desktop shares the text on screen only once accessibility is on. Corvelle uses it for one "
             "job: reading the text you’re typing, and replacing it when you accept a suggestion."),
         Qt::AlignLeading});

    auto* left = new QVBoxLayout;
    left->setSpacing(18);
    auto* promises = new QVBoxLayout;
    promises->setSpacing(14);
    const OnboardingPromiseRow::Style promise = OnboardingPromiseRow::permission();
    promises->addWidget(new OnboardingPromiseRow(
        "text.cursor", QStringLiteral("Only the field you’re typing in"),
        QStringLiteral(
            "Corvelle reads the focused text field and nothing else on screen. Apps you exclude in "
            "Settings are never read."),
        promise));
    promises->addWidget(new OnboardingPromiseRow(
        "paperplane", QStringLiteral("Sent only to write the suggestion"),
        QStringLiteral(
            "Your text goes to Corvelle’s server, which passes it to Corvelle’s AI for the rewrite and "
            "keeps none of it."),
        promise));
    promises->addWidget(new OnboardingPromiseRow(
        "lock.shield", QStringLiteral("What you type is never stored"),
        QStringLiteral(
            "Corvelle keeps no history of what you write. Messages your AI tools send are logged on this "
            "computer only, and you can clear the log."),
        promise));
    left->addLayout(promises);

    auto* status = new OnboardingCard(12, false);
    auto* statusRow = new QHBoxLayout(status);
    // The icon's view is 32 wide for the dot's halo: 5 of the padding and spacing are inside it.
    statusRow->setContentsMargins(9, 6, 14, 6);
    statusRow->setSpacing(7);
    statusIcon_ = new OnboardingSwapView;
    statusIcon_->setFixedSize(OnboardingPulsingDot::side, OnboardingPulsingDot::side);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(1);
    statusTexts->addWidget(new OnboardingText(QStringLiteral("Accessibility access"),
                                              {.font = Theme::systemFont(13, QFont::DemiBold)}));
    statusDetail_ = new OnboardingSwapView;
    statusTexts->addWidget(statusDetail_);
    statusRow->addLayout(statusTexts, 1);
    spinner_ = new ActivitySpinner(ControlSize::small);
    statusRow->addWidget(spinner_, 0, Qt::AlignVCenter);
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    left->addWidget(status);
    // What the desktop-wide switch means here.
    left->addWidget(new OnboardingText(
        QStringLiteral(
            "The switch is for the whole desktop. Qt apps already running need a restart before Corvelle "
            "can read them; GTK apps work at once. Chromium-based browsers and apps need "
            "--force-renderer-accessibility."),
        {.font = Theme::systemFont(12), .foreground = Theme::ink2(), .lineSpacing = 2}));

    columns->addLayout(left, 1);
    OnboardingBlurSlideEffect::reveal(left, 0.1, 14);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    // Created with the current grant, so a page opened after the grant starts with the switch on
    // instead of sliding it.
    illustration_ = new OnboardingSettingsIllustration(granted());
    illustration_->setFixedWidth(350);
    right->addWidget(illustration_);
    caption_ = new OnboardingSwapView;
    caption_->setFixedWidth(350);
    right->addWidget(caption_);
    right->addStretch(1);
    columns->addLayout(right, 0);
    OnboardingBlurSlideEffect::reveal(right, 0.18, 20);

    // Nothing has been shown yet, so the first icon and texts go in without a transition.
    showState(false);
}

OnboardingPermissionStep::~OnboardingPermissionStep() {
    // While this destructor runs, virtual calls still reach this class's disappeared(); from the
    // base class's destructor they no longer would.
    leave();
}

bool OnboardingPermissionStep::granted() const {
    // A snapshot value of false wins as well: what counts is that a value is present, not that it
    // is true.
    return snapshotGranted_.value_or(liveGranted_);
}

// The grant is tested first, so it wins over a request still marked as made. Nothing clears
// requested_, so the waiting text also returns if access is lost after a request.
QString OnboardingPermissionStep::statusDetail() const {
    if (granted())
        return QStringLiteral("Granted");
    if (requested_)
        return QStringLiteral("Waiting for the desktop to switch accessibility on…");
    return QStringLiteral("Not granted yet");
}

QString OnboardingPermissionStep::caption() const {
    return granted() ? QStringLiteral("All set. Corvelle can now see the field you’re typing in.")
                     : QStringLiteral("Turn On Accessibility flips this switch for the whole desktop.");
}

bool OnboardingPermissionStep::isSpinnerShown() const {
    // isHidden() reports what setVisible() last asked for. isVisible() would also be false
    // whenever the page itself is not on screen.
    return !spinner_->isHidden();
}

// Brings the views to the current state and may be called at any time: parts that already show the
// right thing are left alone, so a repeated call does not restart a transition.
void OnboardingPermissionStep::showState(bool animated) {
    const bool reduceMotion = EnvironmentValues::at(this).reduceMotion;
    const Curve curve = MotionPolicy{reduceMotion}.resolve(Curve::overlay());
    const bool now = granted();
    // An empty shownGranted_ differs from both true and false, so the first call always fills in
    // the icon. In the swap's last argument it is tested for having a value, so only a change from
    // an earlier state is animated. It is therefore updated after the swap.
    if (shownGranted_ != now) {
        const OnboardingBlurSlideModifier popped{0, 0, 0, 0, 0.00001};
        statusIcon_->swap(statusIconView(now), now ? popped : OnboardingBlurSlideModifier::fade(),
                          now ? OnboardingBlurSlideModifier::fade() : popped, curve,
                          animated && shownGranted_);
        illustration_->setGranted(now);
        shownGranted_ = now;
    }
    // Only the text is compared, not the style. That is enough because the detail's colour changes
    // together with its wording. With no text in place yet, the new one appears without a fade.
    const auto crossFade = [&](OnboardingSwapView* place, const QString& text, OnboardingText::Style style) {
        auto* current = qobject_cast<OnboardingText*>(place->current());
        if (current && current->text() == text)
            return;
        place->swap(new OnboardingText(text, std::move(style)), OnboardingBlurSlideModifier::fade(),
                    OnboardingBlurSlideModifier::fade(), curve, animated && current);
    };
    crossFade(statusDetail_, statusDetail(),
              {.font = Theme::systemFont(12), .foreground = now ? Theme::good() : Theme::ink2()});
    crossFade(caption_, caption(), {.font = Theme::systemFont(12), .foreground = Theme::ink2()});
    // requested_ stays true after the grant, so the grant itself has to hide the spinner.
    spinner_->setVisible(requested_ && !now);
}

void OnboardingPermissionStep::appeared() {
    if (!isSnapshot()) {
        PermissionsManager::shared().beginPolling();
        // Remembers that this page owes one endPolling(), which keeps the two calls paired.
        polling_ = true;
        // Only changes after the page came into view.
        grantConnection_ =
            connect(&PermissionsManager::shared(), &PermissionsManager::isAccessibilityGrantedChanged, this,
                    &OnboardingPermissionStep::grantChanged);
    }
    // The bar's buttons belong to the flow, not to this page, so they are set each time the page
    // appears.
    updateActions();
}

void OnboardingPermissionStep::disappeared() {
    // Disconnecting an empty connection does nothing, so this is also fine for a page that never
    // connected.
    disconnect(grantConnection_);
    if (std::exchange(polling_, false))
        PermissionsManager::shared().endPolling();
    // Without this, a wait begun on this page would go on after the user has left it.
    advanceTask_.cancel();
    advancePending_ = false;
}

// Drops repeated reports of the same value. liveGranted_ is set before the two updates because
// both read it through granted(). The celebration tests whether a snapshot value exists, so even a
// fixed false prevents it.
void OnboardingPermissionStep::grantChanged(bool granted) {
    if (granted == liveGranted_)
        return;
    liveGranted_ = granted;
    updateActions();
    showState(isVisible());
    if (granted && !snapshotGranted_)
        celebrateAndAdvance();
}

void OnboardingPermissionStep::updateActions() {
    if (granted()) {
        // Clearing both gives the bar back its default button and removes "Set up later".
        flow().setPrimaryOverride(std::nullopt);
        flow().setSecondaryAction(std::nullopt);
        return;
    }
    // The flow keeps the button's action and may outlive this page, so the action holds a guarded
    // pointer and checks it before use.
    QPointer<OnboardingPermissionStep> self(this);
    const bool snapshot = isSnapshot();
    flow().setPrimaryOverride(OnboardingPrimaryAction{QStringLiteral("Turn On Accessibility"),
                                                      QStringLiteral("power"), true, false, [self, snapshot] {
                                                          if (!self || snapshot)
                                                              return;
                                                          // Set before showState(), which reads it for the
                                                          // spinner and the waiting text.
                                                          self->requested_ = true;
                                                          self->updateActions();
                                                          self->showState(self->isVisible());
                                                          PermissionsManager::shared().requestAccessibility();
                                                      }});
    // The local name hides the flow() method, hence this->flow(). The action below captures the
    // flow alone, as it needs nothing from the page.
    OnboardingFlow* flow = &this->flow();
    flow->setSecondaryAction(
        OnboardingSecondaryAction{QStringLiteral("Set up later"), [flow] { flow->advance(); }});
}

void OnboardingPermissionStep::celebrateAndAdvance() {
    // The overlay is made at the first grant and reused. It is a child of the picture, so Qt
    // deletes it along with the picture, whose fixed size makes setting the geometry once enough.
    if (!celebration_) {
        celebration_ = new Celebration(illustration_);
        celebration_->setGeometry(illustration_->rect());
        celebration_->show();
    }
    celebrate_ = true;
    // Each celebration gets a new number, which is passed on as the burst's trigger.
    ++burst_;
    // The field is a plain QWidget because Celebration is local to this source file. The cast
    // holds because only this method assigns the field.
    static_cast<Celebration*>(celebration_)->celebrate(burst_);
    advancePending_ = true;
    // The coroutine's task is not kept, so advanceLater() runs on by itself and has to check that
    // the page still exists.
    advanceTask_.start([this](const CancellationToken& token) { advanceLater(token); });
}

// The token is taken by value so that the coroutine owns a copy across the wait; a reference could
// dangle once the caller returns.
QCoro::Task<> OnboardingPermissionStep::advanceLater(CancellationToken token) {
    QPointer<OnboardingPermissionStep> self(this);
    const bool waited = co_await OnboardingClock::pause(advanceDelay, token);
    // The page may be gone after the wait, so self is tested before any member is touched. A
    // cancelled run leaves advancePending_ alone, since disappeared() clears it itself.
    if (!self || token.isCancelled())
        co_return;
    advancePending_ = false;
    // Whoever moved the flow meanwhile keeps it where it is.
    if (waited && self->flow().step() == OnboardingStep::permission)
        self->flow().advance();
}

} // namespace corvelle
