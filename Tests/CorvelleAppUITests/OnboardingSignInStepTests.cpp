/*
 * Plays sign-ins on the onboarding's account page against a scripted service that answers when a
 * test tells it to. open builds the page on a new AccountModel in a chosen state; the test then
 * presses a button, resolves or fails the recorded call, and reads the title, the status line, the
 * buttons and the steps the flow moved to. A successful sign-in needs two answers, first the
 * outcome and then the profile. Moving on by itself is a matter of the scripted clock, so tests
 * advance time to see it happen or not happen.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSignInStep.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "OnboardingTestSupport.h"
#include "Support/ScriptedAccountService.h"

namespace corvelle {
namespace {

using Step = OnboardingStep;
using testing::keep;

// The address is what the status line shows once this profile has been loaded.
const AccountProfile ada{AccountUser{"u1", "ada@example.com", std::nullopt}, AccountAccess{}};

class OnboardingSignInTest : public testing::OnboardingTest {
protected:
    void SetUp() override {
        OnboardingTest::SetUp();
        service = std::make_shared<testing::ScriptedAccountService>();
        // open replaces this model with one in the state it is given. The snapshot test shows its
        // page without open and uses this one.
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(service));
    }
    void TearDown() override {
        // Calls the test left open are failed before the base fixture takes its environment down,
        // so no sign-in is still waiting for an answer by then.
        service->failUnanswered();
        OnboardingTest::TearDown();
    }

    OnboardingSignInStep* open(AccountState state = AccountState::signedOut(), bool created = false) {
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(service, state, created));
        // Cancelling is counted and then ends the latest sign-in call with the cancelled error, so
        // it needs a sign-in under way. It is set before show, so it is in place when the page
        // opens.
        cancelSignIn = [this] {
            ++cancels;
            service->signInCalls.back().fail(AccountError::cancelled());
        };
        view = show({}, Step::signIn);
        QObject::connect(&view->flow(), &OnboardingFlow::stepChanged,
                         [this](Step step) { steps.push_back(step); });
        return page();
    }
    // Asked of the view each time, since the page changes with the step; null when another page is
    // showing.
    OnboardingSignInStep* page() const { return qobject_cast<OnboardingSignInStep*>(view->page()); }
    OnboardingPrimaryAction primary() const { return view->navigationBar()->primaryAction(); }
    QString secondaryTitle() const {
        const auto& action = view->flow().secondaryAction();
        return action ? action->title : QString();
    }

    std::shared_ptr<testing::ScriptedAccountService> service;
    OnboardingView* view = nullptr;
    std::vector<Step> steps;
    int cancels = 0;
};

TEST_F(OnboardingSignInTest, SignedOutContinueIsDisabledAndSkipMovesOn) {
    OnboardingSignInStep* step = open();
    EXPECT_EQ(step->title(), "Sign in to Corvelle");
    EXPECT_EQ(step->statusLine(),
              "Corvelle sends the text it reviews to its server, which keeps none of it.");
    EXPECT_EQ(primary().title, "Continue");
    EXPECT_FALSE(primary().isEnabled);
    EXPECT_FALSE(view->navigationBar()->primaryButton()->isEnabled());
    EXPECT_EQ(secondaryTitle(), "Skip for now");
    EXPECT_FALSE(step->isCancelShown());
    // Return must not get past the disabled Continue, so no step may be recorded.
    pressReturn(view);
    EXPECT_TRUE(steps.empty());
    view->navigationBar()->secondaryButton()->trigger();
    EXPECT_EQ(steps, std::vector<Step>{Step::connectAgents});
    EXPECT_TRUE(service->signInMethods.empty());
}

TEST_F(OnboardingSignInTest, ASignInIntoAnExistingAccountShowsWhoAndMovesOnAfter1Point2Seconds) {
    OnboardingSignInStep* step = open();
    step->signInButtons()->webButton()->trigger();
    ASSERT_EQ(service->signInMethods.size(), 1u);
    EXPECT_EQ(step->signingIn(), SignInMethod::web);
    EXPECT_EQ(step->signInButtons()->busy(), SignInMethod::web);
    EXPECT_EQ(step->statusLine(), "Finish signing in with your browser.");
    EXPECT_TRUE(step->isCancelShown());
    step->signInButtons()->appleButton()->trigger(); // one at a time
    EXPECT_EQ(service->signInMethods.size(), 1u);

    service->signInCalls.front().resolve(SignInOutcome::existingAccount);
    // Loading the profile already counts as signed in.
    EXPECT_TRUE(step->isSignedIn());
    EXPECT_EQ(step->title(), "You’re signed in");
    EXPECT_EQ(step->statusLine(), "Signed in");
    // The signed-out page keeps Continue disabled and offers to skip. Once signed in, neither the
    // override nor the secondary action is left on the flow.
    EXPECT_FALSE(view->flow().primaryOverride().has_value());
    EXPECT_EQ(secondaryTitle(), "");
    service->profileCalls.front().resolve(ada);
    EXPECT_EQ(step->statusLine(), "ada@example.com");

    // No time passed between the two answers, so 1.2 s counts from either: 1.19 s is too early and
    // the next 0.01 s brings the move. The 3 s after that show that it happens once.
    advance(1.19);
    EXPECT_TRUE(steps.empty());
    keep(WidgetSnapshot::render(view->window()), "onboarding-sign-in-signed-in-light");
    advance(0.01);
    EXPECT_EQ(steps, std::vector<Step>{Step::connectAgents});
    advance(3);
    EXPECT_EQ(steps, std::vector<Step>{Step::connectAgents});
}

TEST_F(OnboardingSignInTest, BackWithin1Point2SecondsKeepsTheFlowWhereTheUserWent) {
    OnboardingSignInStep* step = open();
    step->signInButtons()->webButton()->trigger();
    service->signInCalls.front().resolve(SignInOutcome::existingAccount);
    service->profileCalls.front().resolve(ada);
    advance(0.5);
    view->navigationBar()->backButton()->trigger();
    // Back came at 0.5 s and the wait would have ended at 1.2 s, well inside these 2 s. Had it
    // survived, a further step would follow permission in the list.
    advance(2);
    EXPECT_EQ(steps, std::vector<Step>{Step::permission});
}

TEST_F(OnboardingSignInTest, ANewAccountStaysWithItsNoticeAndAnotherAccountSignsOut) {
    OnboardingSignInStep* step = open();
    step->signInButtons()->appleButton()->trigger();
    service->signInCalls.front().resolve(SignInOutcome::newAccount);
    service->profileCalls.front().resolve(ada);
    EXPECT_EQ(step->title(), "Your account is ready");
    EXPECT_EQ(secondaryTitle(), "Use Another Account");
    // Far longer than the 1.2 s after which an existing account moves on. A new account stays, so
    // that its notice can be read.
    advance(5);
    EXPECT_TRUE(steps.empty());

    view->navigationBar()->secondaryButton()->trigger();
    ASSERT_EQ(service->signOutCalls.size(), 1u);
    // Signing out also waits for the service. Only after this answer does the test expect the
    // signed-out page again, with Continue disabled.
    service->signOutCalls.front().resolve({});
    EXPECT_FALSE(step->isSignedIn());
    EXPECT_EQ(step->title(), "Sign in to Corvelle");
    EXPECT_EQ(secondaryTitle(), "Skip for now");
    EXPECT_FALSE(primary().isEnabled);
}

TEST_F(OnboardingSignInTest, FailuresShowInPlaceAndShakeTheCardEachTime) {
    OnboardingSignInStep* step = open();
    // Run twice, because a second attempt has to clear the first message and a second failure has
    // to count a shake of its own, even though its text is the same.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        step->signInButtons()->webButton()->trigger();
        EXPECT_FALSE(step->failure().has_value()); // cleared as an attempt starts
        service->signInCalls.back().fail(AccountError::network("The network connection was lost."));
        ASSERT_TRUE(step->failure().has_value());
        EXPECT_EQ(step->statusLine(), *step->failure());
        EXPECT_EQ(step->shakes(), attempt);
        EXPECT_FALSE(step->signingIn().has_value());
        EXPECT_FALSE(step->signInButtons()->busy().has_value());
    }
    // The shake swings the card and ends where it started.
    OnboardingBlurSlideEffect* effect =
        OnboardingBlurSlideEffect::find(step->signInButtons()->parentWidget());
    ASSERT_NE(effect, nullptr);
    double widest = 0;
    // 24 frames cover 0.4 s. The largest swing to either side must pass 5 and stay within 7; the
    // extra 0.001 is for rounding.
    for (int frame = 0; frame < 24; ++frame) {
        advance(1.0 / 60);
        widest = std::max(widest, std::abs(effect->value().x));
    }
    EXPECT_GT(widest, 5);
    EXPECT_LE(widest, 7.001);
    advance(1);
    // Exactly zero and not just close to it, or the card would be left slightly out of place after
    // each failure.
    EXPECT_EQ(effect->value().x, 0);
    EXPECT_TRUE(steps.empty());
}

TEST_F(OnboardingSignInTest, CancelEndsTheWaitSilentlyAndLeavesNoAdvance) {
    OnboardingSignInStep* step = open();
    step->signInButtons()->webButton()->trigger();
    ASSERT_TRUE(step->isCancelShown());
    // The button runs cancelSignIn, which fails the waiting call before trigger() returns. The
    // error takes the same way back as a network failure, but the page shows no message and does
    // not shake.
    step->cancelButton()->trigger();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(step->signingIn().has_value());
    EXPECT_FALSE(step->failure().has_value());
    EXPECT_FALSE(step->isCancelShown());
    EXPECT_EQ(step->statusLine(),
              "Corvelle sends the text it reviews to its server, which keeps none of it.");
    EXPECT_EQ(step->shakes(), 0);
    advance(5);
    EXPECT_TRUE(steps.empty());
    // The buttons work again.
    step->signInButtons()->webButton()->trigger();
    // A second recorded attempt shows that the cancelled one no longer blocks the buttons, which
    // take one sign-in at a time.
    EXPECT_EQ(service->signInMethods.size(), 2u);
}

TEST_F(OnboardingSignInTest, LoadingAndUnavailableCountAsSignedIn) {
    for (const AccountState& state :
         {AccountState::loading(), AccountState::unavailable("Service unavailable")}) {
        OnboardingSignInStep* step = open(state);
        EXPECT_TRUE(step->isSignedIn());
        EXPECT_EQ(step->title(), "You’re signed in");
        // Neither state carries a profile, so there is no address to show and the line falls back
        // to this text.
        EXPECT_EQ(step->statusLine(), "Signed in");
        EXPECT_FALSE(view->flow().primaryOverride().has_value());
    }
}

TEST_F(OnboardingSignInTest, SnapshotsShowTheirFailureWithoutShakingAndTheButtonsDoNothing) {
    // Calls show directly, because open has no way to pass a page that is built with its failure
    // already set.
    view = show(
        {}, Step::signIn,
        [](OnboardingFlow& flow) {
            return new OnboardingSignInStep(flow, AccountModel::shared(),
                                            QString("The network connection was lost."));
        },
        [](EnvironmentScope& scope) { scope.set(onboardingSnapshotMode, true); });
    OnboardingSignInStep* step = page();
    EXPECT_EQ(step->statusLine(), "The network connection was lost.");
    // The failure was there from the start and did not arrive while the page was showing, so it is
    // not counted as a shake.
    EXPECT_EQ(step->shakes(), 0);
    step->signInButtons()->webButton()->trigger();
    // The press must not reach the service: in snapshot mode no sign-in is started.
    EXPECT_TRUE(service->signInMethods.empty());
}

} // namespace
} // namespace corvelle
