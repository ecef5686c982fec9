/*
 * Runs the sign-in page of onboarding: a hero square, a header, and one card that is either the
 * sign-in card or the signed-in card. The account model's signals are copied into state_ and
 * created_, and showAccount brings the page into line with those copies. A press on a sign-in
 * button goes through signIn to the coroutine run, which awaits the model and, if the page still
 * exists, ends in finishSignIn; signingIn_ and failure_ carry that attempt's progress to the
 * status line. The pointers into the sign-in card are null while the signed-in card shows, so code
 * that uses them tests them first.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSignInStep.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingCard.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingStepHeaderView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The rounded square over the page: a person on the accent until signed in, then a check on
// Theme.good; the change runs with Theme.spring.
class AccountHero : public PaintedView {
public:
    // amount_ starts at its end value, so a page opened when already signed in shows the check at
    // once, with no transition.
    explicit AccountHero(bool signedIn) : amount_(signedIn ? 1 : 0) { setFixedSize(64, 64); }
    void setSignedIn(bool signedIn) {
        amount_.animate(signedIn ? 1 : 0, Curve::springy(Theme::spring).jumpsUnderReduceMotion(), motion(),
                        now());
        update();
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override {
        const Appearance appearance = environment().appearance;
        // A spring can run past its target, so the value is clamped before it serves as an
        // opacity. At t = 0.25 the good colour covers the accent at a quarter strength, the person
        // is drawn at 0.75 and the check at 0.25.
        const double t = std::clamp(amount_.value(now), 0.0, 1.0);
        const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), 17);
        painter.fillPath(shape, Theme::accent().resolved(appearance));
        painter.fillPath(shape, Drawing::withAlpha(Theme::good().resolved(appearance), t));
        // The symbol is replaced: the old one fades out as the new one fades in.
        painter.setOpacity(1 - t);
        Symbols::paint(painter, u"person.fill", QRectF(rect()), 26, Symbols::Weight::bold, QColor(Qt::white));
        painter.setOpacity(t);
        Symbols::paint(painter, u"checkmark", QRectF(rect()), 26, Symbols::Weight::bold, QColor(Qt::white));
    }
    bool isAnimating(Clock::TimePoint now) const override { return amount_.isAnimating(now); }

private:
    AnimatedValue amount_;
};

// The check on the signed-in card: white on a Theme.good disc, 30 points.
class SignedInMark : public PaintedView {
public:
    SignedInMark() { setFixedSize(32, 32); }
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        Symbols::paint(painter, u"checkmark.circle.fill", QRectF(rect()), 30, Symbols::Weight::regular,
                       QColor(Qt::white), Theme::good().resolved(environment().appearance));
    }
};

const QString privacySentence =
    QStringLiteral("Corvelle sends the text it reviews to its server, which keeps none of it.");
const QString browserSentence = QStringLiteral("Finish signing in with your browser.");

} // namespace

OnboardingSignInStep::OnboardingSignInStep(OnboardingFlow& flow, AccountModel& account,
                                           std::optional<QString> snapshotFailure,
                                           std::function<void()> cancelSignIn, QWidget* parent)
    : OnboardingPage(flow, parent), account_(&account), cancelSignIn_(std::move(cancelSignIn)),
      state_(account.state()), created_(account.createdAccount()), failure_(std::move(snapshotFailure)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 2, 56, 0);
    column->setSpacing(22);
    column->addStretch(1);

    // The hero, header and card holder must all exist before showAccount runs below, because it
    // writes to each of them.
    hero_ = new AccountHero(isSignedIn());
    column->addWidget(hero_, 0, Qt::AlignHCenter);
    OnboardingBlurSlideEffect::reveal(hero_, 0, 20);

    header_ = new OnboardingStepHeaderView(
        {OnboardingSteps::setupEyebrow(OnboardingStep::signIn), title(),
         QStringLiteral("Corvelle keeps your sign-in in your desktop’s keyring."), Qt::AlignHCenter});
    column->addWidget(header_);
    OnboardingBlurSlideEffect::reveal(header_, 0.05, 14);

    cards_ = new OnboardingSwapView;
    // Floating, so the cards' shadows show around them.
    cards_->setFloating(true);
    cards_->setFixedWidth(540);
    column->addWidget(cards_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(&account, &AccountModel::stateChanged, this, &OnboardingSignInStep::stateChanged);
    // Announced before it is stored: the value is the signal's.
    connect(&account, &AccountModel::createdAccountChanged, this, [this](bool created) {
        created_ = created;
        showAccount(isVisible());
    });
    showAccount(false);
    // The reveal goes on the card itself, which exists only once showAccount has put it into
    // cards_.
    OnboardingBlurSlideEffect::reveal(cards_->current(), 0.1, 14);
}

OnboardingSignInStep::~OnboardingSignInStep() {
    leave();
}

// Depends on state_ and created_ alone, so showAccount has to set the header's title again
// whenever either changes.
QString OnboardingSignInStep::title() const {
    if (!isSignedIn())
        return QStringLiteral("Sign in to Corvelle");
    return created_ ? QStringLiteral("Your account is ready") : QStringLiteral("You’re signed in");
}

// Shakes are counted by the effect on the current sign-in card. With no card, or a card without an
// effect, the count is 0.
int OnboardingSignInStep::shakes() const {
    OnboardingBlurSlideEffect* effect = signInCard_ ? OnboardingBlurSlideEffect::find(signInCard_) : nullptr;
    return effect ? effect->shakes() : 0;
}

// The order decides what wins: being signed in hides an old failure, and a failure hides the
// browser and privacy sentences. signIn therefore clears failure_ before it asks for the browser
// sentence. A signed-in state without a profile falls back to a plain "Signed in".
QString OnboardingSignInStep::statusLine() const {
    if (isSignedIn()) {
        const auto profile = state_.profile();
        return profile ? profile->user.email : QStringLiteral("Signed in");
    }
    if (failure_)
        return *failure_;
    return signingIn_ ? browserSentence : privacySentence;
}

bool OnboardingSignInStep::isCancelShown() const {
    // isHidden looks only at whether the button itself was hidden, so the answer holds even while
    // the page is not on screen, when isVisible would be false.
    return cancel_ && !cancel_->isHidden();
}

void OnboardingSignInStep::appeared() {
    updateActions();
}

void OnboardingSignInStep::stateChanged(const AccountState& state) {
    // Read before state_ is overwritten, since isSignedIn looks at state_. The bar's actions are
    // renewed only when the answer flips while the page is the one on show; appeared sets them the
    // first time.
    const bool wasSignedIn = isSignedIn();
    state_ = state;
    showAccount(isVisible());
    if (wasSignedIn != isSignedIn() && hasAppeared() && !hasDisappeared())
        updateActions();
}

void OnboardingSignInStep::updateActions() {
    // The actions are handed to the flow, so they capture the flow or the model and not this page.
    OnboardingFlow* flow = &this->flow();
    if (!isSignedIn()) {
        // While signed out the override's action is empty, which leaves "Skip for now" as the
        // bar's way onward.
        flow->setPrimaryOverride(OnboardingPrimaryAction{QStringLiteral("Continue"),
                                                         QStringLiteral("arrow.right"), false, false, [] {}});
        flow->setSecondaryAction(
            OnboardingSecondaryAction{QStringLiteral("Skip for now"), [flow] { flow->advance(); }});
        return;
    }
    flow->setPrimaryOverride(std::nullopt);
    if (!created_) {
        flow->setSecondaryAction(std::nullopt);
        return;
    }
    // The action can be triggered long after it is set, so it holds the model weakly and does
    // nothing once the model is gone.
    QPointer<AccountModel> account(account_);
    flow->setSecondaryAction(OnboardingSecondaryAction{QStringLiteral("Use Another Account"), [account] {
                                                           if (account)
                                                               account->signOut();
                                                       }});
}

void OnboardingSignInStep::signIn(SignInMethod method) {
    if (signingIn_ || isSnapshot())
        return;
    // signingIn_ is set before anything else because it is also the guard above: a second press
    // returns early until finishSignIn clears it.
    signingIn_ = method;
    failure_.reset();
    if (buttons_)
        buttons_->setBusy(method);
    showStatus(isVisible());
    run(this, &flow(), account_, method);
}

// Static, with the page and flow held by QPointer, because either can be destroyed while the
// coroutine is suspended. Each use after an await tests the pointer again.
QCoro::Task<> OnboardingSignInStep::run(QPointer<OnboardingSignInStep> self, QPointer<OnboardingFlow> flow,
                                        AccountModel* account, SignInMethod method) {
    QPointer<AccountModel> model(account);
    // The exception is kept beyond its handler so that it can first be sorted and then turned into
    // text for the user.
    std::exception_ptr error;
    try {
        co_await account->signIn(method);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        bool cancelled = false;
        // Rethrowing is how the stored exception's type is found out. Only an AccountError of kind
        // cancelled counts as a cancellation; everything else keeps cancelled false and is shown
        // as a failure.
        try {
            std::rethrow_exception(error);
        } catch (const AccountError& failure) {
            cancelled = failure.kind() == AccountError::Kind::cancelled;
        } catch (...) {
        }
        // A cancellation by the user shows nothing.
        if (self)
            self->finishSignIn(cancelled ? std::nullopt
                                         : std::optional<QString>(userFacingDescription(error)));
        co_return;
    }
    // Asks the model, not the page's created_, because the page may have gone during the wait.
    if (model && model->createdAccount()) {
        // The page stays, so the new-account notice is read.
        if (self)
            self->finishSignIn(std::nullopt);
        co_return;
    }
    // The token is a fresh one that nothing else holds, so leaving the page does not cut the pause
    // short. signingIn_ stays set throughout it, which keeps a new sign-in from starting before
    // the flow advances.
    const bool waited = co_await OnboardingClock::pause(advanceDelay, CancellationToken());
    // Only the step counts: whoever moved the flow meanwhile keeps it where it is.
    if (waited && flow && flow->step() == OnboardingStep::signIn)
        flow->advance();
    if (self)
        self->finishSignIn(std::nullopt);
}

// A failure is stored and shown first, then the card shakes, and only then is signingIn_ cleared.
// The second showStatus finds the same failure text and keeps the line, but hides Cancel. After a
// cancellation there is no failure, so that call changes the browser sentence back to the privacy
// one.
void OnboardingSignInStep::finishSignIn(std::optional<QString> failure) {
    const bool animated = isVisible();
    if (failure) {
        failure_ = std::move(failure);
        showStatus(animated);
        if (signInCard_)
            OnboardingBlurSlideEffect::on(signInCard_).shake();
    }
    signingIn_.reset();
    if (buttons_)
        buttons_->setBusy(std::nullopt);
    showStatus(animated);
}

QWidget* OnboardingSignInStep::makeSignInCard() {
    auto* card = new OnboardingCard(16, true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(new OnboardingText(
        QStringLiteral(
            "Continue with Apple, or with an emailed code or Google on Corvelle’s sign-in page. An email "
            "address without an account gets a new one."),
        {.font = Theme::systemFont(13), .foreground = Theme::ink2()}));
    // The method in progress is passed in, so that a card built during a sign-in starts out
    // knowing it.
    buttons_ = new AccountSignInButtons(
        signingIn_, [this](SignInMethod method) { signIn(method); }, 40);
    column->addWidget(buttons_);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    status_ = new OnboardingSwapView;
    status_->setMinimumHeight(16);
    statusRow->addWidget(status_, 1);
    cancel_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Cancel")), BrandLinkButtonStyle());
    // Pressing Cancel changes nothing on the page directly. The busy state ends when the awaited
    // sign-in finishes and run calls finishSignIn.
    cancel_->setAction([this] {
        if (cancelSignIn_)
            cancelSignIn_();
    });
    statusRow->addWidget(cancel_, 0, Qt::AlignVCenter);
    column->addLayout(statusRow);
    signInCard_ = card;
    // Needs status_ and cancel_ to be set already; it fills in the first status line and decides
    // whether Cancel shows.
    showStatus(false);
    return card;
}

// showAccount relies on this card's make-up: it finds the first line by the name "who" and takes
// more than one OnboardingText to mean that the new-account notice is there. Another text added
// here would break that test.
QWidget* OnboardingSignInStep::makeSignedInCard() {
    auto* card = new OnboardingCard(16, true);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new SignedInMark, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* who = new OnboardingText(statusLine(), {.font = Theme::systemFont(15, QFont::DemiBold)});
    who->setObjectName(QStringLiteral("who"));
    texts->addWidget(who);
    if (created_) {
        texts->addSpacing(4);
        texts->addWidget(new OnboardingText(
            QStringLiteral(
                "This sign-in created a new account. If you meant to use one you already have, sign out and "
                "sign in the way you did before."),
            {.font = Theme::systemFont(12), .foreground = Theme::ink3()}));
    }
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);
    return card;
}

void OnboardingSignInStep::showAccount(bool animated) {
    const bool signedIn = isSignedIn();
    header_->setTitle(title());
    // hero_ is declared as a plain QWidget because AccountHero is local to this file; the cast
    // holds as long as the constructor puts nothing else there.
    static_cast<AccountHero*>(hero_)->setSignedIn(signedIn);
    const Curve curve = MotionPolicy{EnvironmentValues::at(this).reduceMotion}.resolve(Curve::overlay());
    const OnboardingBlurSlideModifier away = OnboardingBlurSlideModifier::standard();
    // shownSignedIn_ is empty on the first call and so differs from both true and false, which
    // makes sure a card is built. In the swaps below it is tested for holding a value, not for
    // being true, so that first card appears without animation.
    if (shownSignedIn_ != signedIn) {
        if (!signedIn) {
            cards_->swap(makeSignInCard(), away, away, curve, animated && shownSignedIn_);
        } else {
            // Cleared before the swap so that a late finishSignIn or showStatus does not reach
            // into the outgoing card.
            signInCard_ = nullptr;
            buttons_ = nullptr;
            status_ = nullptr;
            cancel_ = nullptr;
            cards_->swap(makeSignedInCard(), away, away, curve, animated && shownSignedIn_);
        }
        shownSignedIn_ = signedIn;
        return;
    }
    if (signedIn) {
        // The profile or the new-account flag arrived: the card follows in place.
        auto* who = cards_->current() ? cards_->current()->findChild<OnboardingText*>(QStringLiteral("who"))
                                      : nullptr;
        // One text means only the name line, two mean the notice as well. If that disagrees with
        // created_ the card is rebuilt; otherwise only the name line's text changes.
        const bool hasNotice =
            cards_->current() && cards_->current()->findChildren<OnboardingText*>().size() > 1;
        if (hasNotice != created_)
            cards_->swap(makeSignedInCard(), away, away, curve, false);
        else if (who)
            who->setText(statusLine());
    }
}

void OnboardingSignInStep::showStatus(bool animated) {
    if (!status_)
        return;
    // Done before the text comparison below, since Cancel may have to change while the sentence
    // stays the same.
    if (cancel_)
        cancel_->setVisible(signingIn_.has_value() && bool(cancelSignIn_));
    const QString text = statusLine();
    QWidget* current = status_->current();
    // The accessible name doubles as the record of what is shown, so an unchanged sentence is not
    // swapped for itself.
    if (current && current->accessibleName() == text)
        return;
    QWidget* line;
    if (failure_) {
        line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        class Warning : public PaintedView {
        public:
            Warning() { setFixedSize(14, 16); }
            QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

        protected:
            void paint(QPainter& painter, Clock::TimePoint) override {
                Symbols::paint(painter, u"exclamationmark.triangle.fill", QRectF(rect()), 11,
                               Symbols::Weight::semibold, Theme::del().resolved(environment().appearance));
            }
        };
        row->addWidget(new Warning, 0, Qt::AlignTop);
        row->addWidget(new OnboardingText(text, {.font = Theme::systemFont(12), .foreground = Theme::del()}),
                       1);
    } else {
        line = new OnboardingText(
            text, {.font = Theme::systemFont(12), .foreground = signingIn_ ? Theme::ink2() : Theme::ink3()});
    }
    // Set on the outer widget, because a failure line is a row of icon and text and the comparison
    // above looks only at the swap view's current widget.
    line->setAccessibleName(text);
    const OnboardingBlurSlideModifier away = OnboardingBlurSlideModifier::standard();
    status_->swap(line, away, away,
                  MotionPolicy{EnvironmentValues::at(this).reduceMotion}.resolve(Curve::overlay()),
                  animated && current);
}

} // namespace corvelle
