/*
 * Tests the closing onboarding page: the send-off wording, the status pills, the button, the
 * badge, the illustrations and which way the tray pointer aims. The fixture puts a fake trust
 * state and an account state in place, shows the finish step, then reads the page and the
 * navigation bar that follows it. Animations are sampled by passing explicit times from the test
 * platform's clock or by advancing it, so exact delays can be checked. The wording and the pointer
 * direction are also tested as plain functions over tables, with no page shown.
 */
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishPieces.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishStep.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "OnboardingTestSupport.h"

namespace corvelle {
namespace {

using Step = OnboardingStep;
using testing::keep;

const AccountProfile ada{AccountUser{"u1", "ada@example.com", std::nullopt}, AccountAccess{}};

// All four combinations of the two flags are listed. The accessibility grant is named before the
// account, and the title counts what is missing, so losing either one gives "One thing" and losing
// both gives "Two things". The button reads "Start writing" only when both hold.
TEST(OnboardingFinishSendOff, NamesWhatIsMissingInOrder) {
    using SendOff = OnboardingFinishStep::SendOff;
    struct Case {
        bool granted, signedIn;
        SendOff expected;
    };
    const std::vector<Case> cases{
        {true,
         true,
         {"Now send the one you’ve been putting off",
          "Open any app and write it as it comes. Pause, and Corvelle offers the version that gets answered.",
          "Start writing"}},
        {false,
         true,
         {"One thing left before your first message",
          "Corvelle starts suggesting once you turn on Accessibility in Settings.", "Finish"}},
        {true,
         false,
         {"One thing left before your first message",
          "Corvelle starts suggesting once you sign in to your account in Settings.", "Finish"}},
        {false,
         false,
         {"Two things left before your first message",
          "Corvelle starts suggesting once you turn on Accessibility and sign in to your account in "
          "Settings.",
          "Finish"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingFinishStep::sendOff(c.granted, c.signedIn), c.expected)
            << c.granted << c.signedIn;
}

// Each call to open replaces the view, while finishes and completedWhenFinished keep their values
// for the rest of the test.
class OnboardingFinishTest : public testing::OnboardingTest {
protected:
    // Trust, permissions and account are set before show, so the page starts out in the wanted
    // state. The optional configure function adjusts the environment, for example to reduce
    // motion.
    OnboardingFinishStep* open(bool trusted, AccountState state,
                               const std::function<void(EnvironmentScope&)>& configure = {}) {
        platform.trust().setTrusted(trusted);
        platform.trust().refresh();
        PermissionsManager::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, std::move(state)));
        view = show(
            [this] {
                // The setting is read inside the callback, which proves that completion was stored
                // before the callback ran, not merely by the end of the test.
                ++finishes;
                completedWhenFinished = AppSettings::shared().hasCompletedOnboarding();
            },
            Step::finish, {}, configure);
        // The cast gives null when the page shown is not the finish step.
        return qobject_cast<OnboardingFinishStep*>(view->page());
    }
    std::vector<QString> pillTexts(OnboardingFinishStep* step) const {
        std::vector<QString> texts;
        for (OnboardingPill* pill : step->pills())
            texts.push_back(pill->text());
        return texts;
    }

    OnboardingView* view = nullptr;
    int finishes = 0;
    bool completedWhenFinished = false;
};

TEST_F(OnboardingFinishTest, ReadyStepSaysStartWritingWithAnArrowAndGreenPills) {
    OnboardingFinishStep* step = open(true, AccountState::signedIn(ada));
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->isReady());
    const OnboardingPrimaryAction action = view->navigationBar()->primaryAction();
    EXPECT_EQ(action.title, "Start writing");
    EXPECT_EQ(action.systemImage, "arrow.right");
    // The third pill is still pending here although the step is ready, so the AI tools do not
    // count towards readiness.
    EXPECT_EQ(pillTexts(step),
              (std::vector<QString>{"Accessibility on", "Signed in", "AI tools: set up later"}));
    EXPECT_EQ(step->pills()[0]->symbol(), "checkmark.circle.fill");
    EXPECT_EQ(step->pills()[0]->tint(), Theme::good());
    EXPECT_EQ(step->pills()[2]->symbol(), "clock");
    EXPECT_EQ(step->pills()[2]->tint(), Theme::warning());

    // A tool polished turns the third pill, whatever the files say.
    AppSettings::shared().setPolishing(AgentTool::cursor, true);
    // The step is not reopened, so the pill has to follow the setting while the page is showing.
    EXPECT_EQ(step->pills()[2]->text(), "AI tools polished");

    view->navigationBar()->primaryButton()->trigger();
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(completedWhenFinished);
}

// An ungranted permission changes the wording but does not block finishing.
TEST_F(OnboardingFinishTest, NotReadyStillFinishesAndFollowsAGrantWithoutLeaving) {
    OnboardingFinishStep* step = open(false, AccountState::signedIn(ada));
    EXPECT_EQ(view->navigationBar()->primaryAction().title, "Finish");
    EXPECT_EQ(view->navigationBar()->primaryAction().systemImage, "checkmark");
    EXPECT_EQ(step->pills()[0]->text(), "Accessibility: set up later");
    EXPECT_EQ(step->currentSendOff().title, "One thing left before your first message");

    platform.trust().setTrusted(true);
    // Changing the fake trust alone is not enough; the refresh makes the manager read it again,
    // and the page then updates in place.
    PermissionsManager::shared().refresh();
    EXPECT_EQ(view->navigationBar()->primaryAction().title, "Start writing");
    EXPECT_EQ(view->navigationBar()->primaryAction().systemImage, "arrow.right");
    EXPECT_EQ(view->flow().step(), Step::finish);

    // The grant is withdrawn again so that the button is pressed in the not-ready state.
    platform.trust().setTrusted(false);
    PermissionsManager::shared().refresh();
    view->navigationBar()->primaryButton()->trigger();
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(completedWhenFinished);
}

// Only a definite signed-out state counts as a missing account. While the state is loading or
// unavailable, the page does not ask the user to sign in.
TEST_F(OnboardingFinishTest, LoadingAndUnavailableCountAsSignedIn) {
    for (const AccountState& state :
         {AccountState::loading(), AccountState::unavailable("Down for maintenance")}) {
        OnboardingFinishStep* step = open(true, state);
        EXPECT_TRUE(step->signedIn());
        EXPECT_EQ(step->pills()[1]->text(), "Signed in");
        EXPECT_EQ(view->navigationBar()->primaryAction().title, "Start writing");
    }
    OnboardingFinishStep* out = open(false, AccountState::signedOut());
    EXPECT_EQ(pillTexts(out), (std::vector<QString>{"Accessibility: set up later", "Account: sign in later",
                                                    "AI tools: set up later"}));
    EXPECT_EQ(out->currentSendOff().title, "Two things left before your first message");
}

// The platform reports no trust, yet the first pill reads as on, so the values passed to the
// constructor win over the live ones.
TEST_F(OnboardingFinishTest, SnapshotValuesDecideTheirPillsAndTheBadgeStandsComplete) {
    platform.trust().setTrusted(false);
    PermissionsManager::setSharedForTesting(nullptr);
    AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, AccountState::signedIn(ada)));
    view = show(
        {}, Step::finish,
        [](OnboardingFlow& flow) {
            return new OnboardingFinishStep(flow, AccountModel::shared(), OnboardingHome::tray, true, true);
        },
        [](EnvironmentScope& scope) { scope.set(onboardingSnapshotMode, true); });
    auto* step = qobject_cast<OnboardingFinishStep*>(view->page());
    EXPECT_EQ(pillTexts(step), (std::vector<QString>{"Accessibility on", "Signed in", "AI tools polished"}));
    EXPECT_TRUE(step->isReady());
    // The clock has not moved since the page was shown, so full scale and opacity here mean the
    // badge skips its delay and pop.
    const auto [scale, opacity] = step->badge()->badge(platform.clock().now());
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(opacity, 1);
    // One second is well past the 0.45 second delay, so a pending burst would have shown by now.
    advance(1);
    EXPECT_EQ(step->badge()->burst(), 0); // no burst in snapshots
}

TEST_F(OnboardingFinishTest, TheBadgePopsIn045SecondsAfterReadinessUnlessThePageGoes) {
    OnboardingFinishStep* step = open(true, AccountState::signedIn(ada));
    OnboardingFinishBadge* badge = step->badge();
    advance(0.44);
    EXPECT_FALSE(badge->isShown());
    EXPECT_EQ(badge->badge(platform.clock().now()).second, 0);
    // 0.44 + 0.01 reaches the 0.45 second delay exactly.
    advance(0.01);
    EXPECT_TRUE(badge->isShown());
    EXPECT_EQ(badge->burst(), 1);
    advance(1);
    EXPECT_NEAR(badge->badge(platform.clock().now()).first, 1, 1e-3);
    keep(WidgetSnapshot::render(view->window()), "onboarding-finish-ready-light");

    // Readiness lost hides it; regained, it pops again, and leaving within 0.45 s stops that.
    AccountModel::shared().signOut();
    // No time is advanced after signing out, so the badge has to disappear at once.
    EXPECT_EQ(badge->badge(platform.clock().now()).second, 0);
    OnboardingFinishStep* again = open(true, AccountState::signedIn(ada));
    // The page is left before any time passes, so the delay is still pending and must be
    // cancelled.
    view->flow().back();
    advance(1);
    EXPECT_FALSE(again->badge()->isShown());
    EXPECT_EQ(again->badge()->burst(), 0);
}

TEST_F(OnboardingFinishTest, IllustrationsMoveUnlessStillAndTheHomeFollowsTheTray) {
    OnboardingFinishStep* step = open(true, AccountState::signedIn(ada));
    ASSERT_NE(step->cornerPointer(), nullptr);
    EXPECT_EQ(step->homeLabel(), "Corvelle lives in your system tray");
    // The pointer sits 26 above the content and 22 in from the right.
    EXPECT_EQ(step->cornerPointer()->geometry().top(), 8);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge.
    EXPECT_EQ(step->cornerPointer()->geometry().right() + 1, step->width() - 22);
    auto* tray = step->findChild<OnboardingMenuBarIllustration*>();
    ASSERT_NE(tray, nullptr);
    const Clock::TimePoint start = platform.clock().now();
    EXPECT_EQ(tray->pulse(start).arrowDrop, 23);
    // Easing in and out is symmetric, so half the time gives half the distance: from 23 to 21 at
    // 0.55 seconds implies a far end of 19 at 1.1 seconds.
    EXPECT_NEAR(tray->pulse(start + seconds(0.55)).arrowDrop, 21, 0.1); // half way, ease-in-out
    EXPECT_NEAR(step->cornerPointer()->nudge(start + seconds(0.8)).x(), 5, 1e-6);
    // The nudge reaches 5 at 0.8 seconds and is back at -2 at 1.6, one full cycle.
    EXPECT_NEAR(step->cornerPointer()->nudge(start + seconds(1.6)).x(), -2, 1e-6);

    // Under reduce motion both stand still.
    OnboardingFinishStep* calm =
        open(true, AccountState::signedIn(ada), [](EnvironmentScope& scope) { scope.setReduceMotion(true); });
    auto* still = calm->findChild<OnboardingMenuBarIllustration*>();
    // Sampled part way through the cycle, where a running animation would have left its resting
    // values.
    const OnboardingMenuBarIllustration::Pulse rest = still->pulse(platform.clock().now() + seconds(0.5));
    EXPECT_EQ(rest.scale, 0.9);
    EXPECT_EQ(rest.opacity, 0.9);
    EXPECT_EQ(rest.arrowDrop, 23);
    EXPECT_EQ(calm->cornerPointer()->nudge(platform.clock().now() + seconds(0.4)), QPointF(-2, 2));

    // Without a tray, the applications menu and no pointer.
    hasTray = [] { return false; };
    OnboardingFinishStep* trayless = open(true, AccountState::signedIn(ada));
    EXPECT_EQ(trayless->homeLabel(), "Find Corvelle in your applications menu");
    EXPECT_EQ(trayless->cornerPointer(), nullptr);
}

// With no icon position, the side comes from the gap between a screen's full and available areas.
// An available area starting at y 28 means a panel on top, so up; one ending at 1040 of 1080 means
// a panel below, so down. With no gap or no screen, the answer is up and right.
TEST(OnboardingCornerPointerDirection, PointsFromTheWindowTowardsTheTray) {
    using Direction = OnboardingCornerPointer::Direction;
    const QRect screen(0, 0, 1920, 1080);
    // The window is centred on the screen at (960, 540), so the icon at (20, 1050) lies below and
    // to the left, overruling the top panel in that case.
    const QRect window(530, 240, 860, 600);
    const struct {
        const char* name;
        std::optional<QRect> icon;
        QList<TrayScreen> screens;
        Direction expected;
    } cases[] = {
        {"a panel along the top", std::nullopt, {{screen, QRect(0, 28, 1920, 1052)}}, {true, true}},
        {"a panel along the bottom", std::nullopt, {{screen, QRect(0, 0, 1920, 1040)}}, {false, true}},
        {"a panel down the left", std::nullopt, {{screen, QRect(48, 0, 1872, 1080)}}, {false, false}},
        {"the icon where the host says",
         QRect(20, 1050, 22, 22),
         {{screen, QRect(0, 28, 1920, 1052)}},
         {false, false}},
        {"no panel known", std::nullopt, {{screen, screen}}, {true, true}},
        {"no screen", std::nullopt, {}, {true, true}},
        // The window's own screen counts, not the first one.
        {"two screens",
         std::nullopt,
         {{screen, QRect(0, 28, 1920, 1052)}, {QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1040)}},
         {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the window 1920 to the right puts it on the second screen, whose panel is at the
        // bottom; the first screen's top panel would give up instead.
        const QRect where = std::string_view(c.name) == "two screens" ? window.translated(1920, 0) : window;
        const Direction found = OnboardingCornerPointer::towardTray(where, c.icon, c.screens);
        EXPECT_EQ(found.up, c.expected.up);
        EXPECT_EQ(found.right, c.expected.right);
    }
}

} // namespace
} // namespace corvelle
