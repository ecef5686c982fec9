/*
 * Shows the onboarding pages in a table of states and checks each state in two ways: as pixels in
 * light and dark, and as names for screen readers. Both tests walk through scenes(). For each
 * scene they first install an AccountModel in the scene's account state, then show the view in
 * snapshot mode with the scene's page or the view's own. The model has to come first, because the
 * sign-in and finish scenes read AccountModel::shared() while their page is being built.
 */
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingConnectAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSignInStep.h"
#include "OnboardingTestSupport.h"

#include <QAccessible>
#include <set>

namespace corvelle {
namespace {

using Step = OnboardingStep;
using testing::keep;
using testing::near;
using testing::pixelAt;

const AccountProfile ada{AccountUser{"u1", "ada@example.com", std::nullopt}, AccountAccess{}};

// Tools with one ready and one missing.
class TwoTools : public AgentToolControlling {
public:
    explicit TwoTools(bool found) : found_(found) {}
    // With found set, cursor alone is ready and other tools count as not installed; without it no
    // tool is installed. The two connect-agents scenes differ in this only.
    AgentToolState state(AgentTool tool) const override {
        if (found_ && tool == AgentTool::cursor)
            return AgentToolState::ready(false, {});
        return AgentToolState::notInstalled();
    }
    // Does nothing, so a scene's tools stay as found_ says for as long as it is shown.
    void setOn(bool, AgentTool) override {}

private:
    bool found_;
};

struct Scene {
    // Becomes part of the kept image's name and of the failure trace, so two scenes should not
    // share one.
    const char* name;
    Step step;
    AccountState account = AccountState::signedOut();
    // Builds the page in its state; none takes the view's own.
    std::function<QWidget*(OnboardingFlow&)> page = {};
};

std::vector<Scene> scenes() {
    const auto control = [](bool found) { return std::make_shared<TwoTools>(found); };
    // Static because the page builders run after scenes() has returned. They pass the object
    // itself and not the shared pointer, so a page does not keep its tools alive; a local here
    // would be gone by then.
    static auto someTools = control(true);
    static auto noTools = control(false);
    // Scenes without a builder get the page the view makes itself. The others fix something that
    // would otherwise depend on the surroundings: the desktop's access, a sign-in that failed, the
    // tools installed.
    return {
        {"welcome", Step::welcome},
        {"before-after", Step::beforeAfter},
        {"live-demo", Step::liveDemo},
        {"agents", Step::agents},
        {"permission-missing", Step::permission, AccountState::signedOut(),
         [](OnboardingFlow& flow) { return new OnboardingPermissionStep(flow, false); }},
        {"permission-granted", Step::permission, AccountState::signedOut(),
         [](OnboardingFlow& flow) { return new OnboardingPermissionStep(flow, true); }},
        {"sign-in", Step::signIn, AccountState::signedOut(),
         [](OnboardingFlow& flow) { return new OnboardingSignInStep(flow, AccountModel::shared()); }},
        {"sign-in-failed", Step::signIn, AccountState::signedOut(),
         [](OnboardingFlow& flow) {
             return new OnboardingSignInStep(flow, AccountModel::shared(),
                                             QString("The sign-in page didn’t open."));
         }},
        {"sign-in-signed-in", Step::signIn, AccountState::signedIn(ada),
         [](OnboardingFlow& flow) { return new OnboardingSignInStep(flow, AccountModel::shared()); }},
        {"connect-agents-found", Step::connectAgents, AccountState::signedIn(ada),
         [](OnboardingFlow& flow) { return new OnboardingConnectAgentsStep(flow, *someTools); }},
        {"connect-agents-none", Step::connectAgents, AccountState::signedIn(ada),
         [](OnboardingFlow& flow) { return new OnboardingConnectAgentsStep(flow, *noTools); }},
        {"finish-ready", Step::finish, AccountState::signedIn(ada),
         [](OnboardingFlow& flow) {
             return new OnboardingFinishStep(flow, AccountModel::shared(), OnboardingHome::tray, true, true);
         }},
        {"finish-two-left", Step::finish, AccountState::signedOut(),
         [](OnboardingFlow& flow) {
             return new OnboardingFinishStep(flow, AccountModel::shared(), OnboardingHome::applicationsMenu,
                                             false, false);
         }},
    };
}

class OnboardingRenderTest : public testing::OnboardingTest {};

TEST_F(OnboardingRenderTest, EveryStepStateRendersSettledInBothAppearances) {
    for (const Scene& scene : scenes()) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const std::string name = std::string("onboarding-") + scene.name +
                                     (appearance == Appearance::dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            // The model gets no service, only the finished account state. It is replaced for each
            // appearance too, so both start alike.
            AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, scene.account));
            OnboardingView::PageOverride page;
            // The override stays empty when the scene has no builder. Capturing the scene by
            // reference is fine here: the vector from scenes() lives until the outer loop ends,
            // and the view is built within this round.
            if (scene.page)
                page = [&scene](OnboardingFlow& flow) { return scene.page(flow); };
            OnboardingView* view = show(
                {}, scene.step, page,
                [](EnvironmentScope& scope) {
                    scope.set(onboardingSnapshotMode, true);
                    scope.setSnapshot(true);
                },
                appearance);
            // No time is advanced between show and this drawing, so the page has to be settled in
            // its first frame.
            const QImage image = WidgetSnapshot::render(view->window());
            keep(image, name);
            // The image may hold several pixels per point; dividing by its ratio gives the
            // window's size in points.
            EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(860, 600));
            const QColor paper = Theme::paper().resolved(appearance);
            // The top left corner and a point 4 from the right edge must be bare paper, so content
            // running out to the edges is caught here.
            EXPECT_TRUE(near(pixelAt(image, {3, 3}), paper));
            EXPECT_TRUE(near(pixelAt(image, {856, 300}), paper));
            // Something is drawn on the page besides paper: its title at least.
            bool drawn = false;
            // Looks at every second point between 56 and 800 across and 40 and 200 down, and stops
            // at the first hit. The tolerance of 24 keeps faint shades of the paper from counting
            // as drawing.
            for (int y = 40; y < 200 && !drawn; y += 2)
                for (int x = 56; x < 800 && !drawn; x += 2)
                    drawn = !near(pixelAt(image, QPointF(x, y)), paper, 24);
            EXPECT_TRUE(drawn);
            // Welcome is the one step without the navigation bar.
            EXPECT_EQ(view->isNavigationBarShown(), scene.step != Step::welcome);
        }
    }
}

// What a screen reader would stop at without anything to say: a shown object without a name,
// other than layout boxes, rules and decorative pictures.
void collectNameless(QAccessibleInterface* object, QStringList& found) {
    static const std::set<QAccessible::Role> unnamed{QAccessible::Client,    QAccessible::Grouping,
                                                     QAccessible::Pane,      QAccessible::Graphic,
                                                     QAccessible::Separator, QAccessible::Window};
    // Returning here also skips whatever lies below a hidden object, so parts that are in the tree
    // but not on show are not reported.
    if (!object || object->state().invisible)
        return;
    // The class name is recorded because a nameless object has nothing better to be found by in
    // the failure message.
    if (object->text(QAccessible::Name).isEmpty() && !unnamed.contains(object->role()))
        found << QString::fromLatin1(object->object()->metaObject()->className());
    // Goes on below a nameless object as well, so one run lists all that are found and not just
    // the topmost.
    for (int k = 0; k < object->childCount(); ++k)
        collectNameless(object->child(k), found);
}

TEST_F(OnboardingRenderTest, EveryStepStateNamesWhatItShowsToScreenReaders) {
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        AccountModel::setSharedForTesting(std::make_unique<AccountModel>(nullptr, scene.account));
        OnboardingView::PageOverride page;
        if (scene.page)
            page = [&scene](OnboardingFlow& flow) { return scene.page(flow); };
        OnboardingView* view = show({}, scene.step, page, [](EnvironmentScope& scope) {
            scope.set(onboardingSnapshotMode, true);
            scope.setSnapshot(true);
        });
        QStringList nameless;
        // The walk starts at the view, so the window around it is not part of the check.
        collectNameless(QAccessible::queryAccessibleInterface(view), nameless);
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join(", ").toStdString();
    }
}

} // namespace
} // namespace corvelle
