// Onboarding in the real application as a screen reader meets it: a first start with the
// desktop's accessibility already on, every step walked with XTest keys and read over AT-SPI.
#include "CorvelleAppHarness.h"
#include "Support/AccessibleApplication.h"
#include "Support/XTestKeyboard.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace corvelle::testing {
namespace {

using nlohmann::json;

using Control = std::pair<std::string, std::string>;
using Controls = std::vector<Control>;

const std::set<std::string> controlRoles{"push button", "check box", "page tab", "radio button",
                                         "toggle button"};

// What a screen reader passes over when it has no name: layout boxes, rules and decorative
// pictures.
const std::set<std::string> unnamedRoles{"filler", "panel", "separator", "image"};
// One listing of a step crosses the bus a few hundred times; on two busy cores that takes tens of
// seconds, so a step gets several listings' time to settle.
constexpr std::chrono::minutes listingWait{2};

Controls operator+(Controls a, const Controls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class OnboardingScreenReaderTest : public FirstRunTest {
protected:
    static bool isOnboarding(const AccessibleNode& window) {
        return window.width == 860 && window.height == 600 && window.showing;
    }
    // What shows in the onboarding window, without the window itself.
    static std::vector<AccessibleNode> shown(pid_t process) {
        std::vector<AccessibleNode> nodes = AccessibleApplication(process).nodes(isOnboarding);
        if (!nodes.empty())
            nodes.erase(nodes.begin());
        std::erase_if(nodes, [](const AccessibleNode& node) { return !node.showing; });
        return nodes;
    }
    // The controls among them, in the tree's order.
    static Controls controls(const std::vector<AccessibleNode>& nodes) {
        Controls found;
        for (const AccessibleNode& node : nodes)
            if (controlRoles.contains(node.role))
                found.emplace_back(node.role, node.name);
        return found;
    }
    // What a screen reader would stop at and find nothing to say.
    static std::vector<AccessibleNode> nameless(const std::vector<AccessibleNode>& nodes) {
        std::vector<AccessibleNode> found;
        for (const AccessibleNode& node : nodes)
            if (node.name.empty() && !unnamedRoles.contains(node.role))
                found.push_back(node);
        return found;
    }
    static bool has(const std::vector<AccessibleNode>& nodes, const Control& object) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
            return node.role == object.first && node.name == object.second;
        });
    }
    static AccessibleNode find(const std::vector<AccessibleNode>& nodes, const Control& object) {
        for (const AccessibleNode& node : nodes)
            if (node.role == object.first && node.name == object.second)
                return node;
        ADD_FAILURE() << "no " << object.first << " \"" << object.second << "\"";
        return {};
    }
    static std::string listing(const std::vector<AccessibleNode>& nodes) {
        std::ostringstream out;
        for (const AccessibleNode& node : nodes) {
            out << "  " << node.role << ": \"" << node.name << "\"";
            for (const auto& [state, holds] : {std::pair{"focused", node.focused},
                                               {"disabled", !node.enabled},
                                               {"checked", node.checked},
                                               {"selected", node.selected}})
                if (holds)
                    out << " " << state;
            out << "\n";
        }
        return out.str();
    }

    // Tab, and the control that has the focus once it moved on from `before`.
    Control tab(pid_t process, const Control& before) {
        keyboard->press("Tab");
        Control now = before;
        // Tab never lands on the window: a page that disables its focused button leaves the window
        // focused, and the bus may still say so just after the key.
        waitUntil([&] {
            if (const auto node = AccessibleApplication(process).focused())
                now = {node->role, node->name};
            return now != before && now.first != "frame";
        });
        return now;
    }

    std::unique_ptr<XTestKeyboard> keyboard;
};

TEST_F(OnboardingScreenReaderTest, EveryStepListsItsControlsWithRolesAndNames) {
    const Control back{"push button", "Back"};
    const Control next{"push button", "Continue"};
    const Control replay{"push button", "Replay"};
    const Controls tabs{{"page tab", "Manager"},
                        {"page tab", "AI draft"},
                        {"page tab", "Client"},
                        {"page tab", "Professor"},
                        {"page tab", "Team"}};
    Controls dots;
    for (int k = 1; k <= 8; ++k)
        dots.emplace_back("push button", "Step " + std::to_string(k) + " of 8");
    // The bar: Back, the step's buttons, the progress dots.
    const auto bar = [&](const Controls& buttons) { return Controls{back} + buttons + dots; };
    const Control apple{"push button", "Continue with Apple"};
    const Control web{"push button", "Email or Google"};
    const Control skip{"push button", "Skip for now"};
    const Control cursor{"check box", "Polish Cursor"};
    const Control later{"push button", "Set up later"};
    const Control polish{"push button", "Polish my AI tools"};
    const Control finish{"push button", "Finish"};

    struct Step {
        const char* name;
        // In the tree's order.
        Controls controls;
        // What Tab reaches from the page's start, up to the control Space then presses.
        Controls keys;
        // Other objects that show.
        Controls others;
    };
    // The welcome's rotating line, revealed a moment after the page, is read as the whole list.
    const std::string situations = "For the ask to your manager. For the email your AI drafted. For "
                                   "the overdue invoice. For the "
                                   "email to your professor. For the update to the whole team.";
    const std::vector<Step> steps{
        {"welcome",
         {{"push button", "See it work"}},
         {{"push button", "See it work"}},
         {{"image", "Corvelle"}, {"label", "A one-minute tour, then setup"}, {"label", situations}}},
        {"beforeAfter",
         Controls{replay} + tabs + bar({next}),
         // Once round every control, then on to Continue: of the dots only the first step's
         // takes the focus (the current one and those not reached do nothing).
         Controls{replay} + tabs + Controls{back, next, dots[0]} + Controls{replay} + tabs +
             Controls{back, next},
         {{"panel", "Same message. This one gets an answer."}, {"tool bar", "Navigation"}}},
        {"liveDemo",
         Controls{replay} + bar({next}),
         {replay, back, next},
         {{"panel", "It happens right where you type"}}},
        {"agents",
         Controls{replay} + bar({next}),
         {replay, back, next},
         {{"panel", "Your AI writes it. Corvelle makes it short and clear."}}},
        {"permission", bar({next}), {back, next}, {{"heading", "Let Corvelle read what you’re writing"}}},
        {"signIn",
         Controls{apple, web} + bar({skip, next}),
         {apple, web, back, skip},
         {{"heading", "Sign in to Corvelle"}}},
        {"connectAgents",
         Controls{cursor} + bar({later, polish}),
         {cursor, back, later, polish},
         {{"heading", "Polish what your AI tools send"}}},
        {"finish", bar({finish}), {back, finish}, {{"heading", "One thing left before your first message"}}},
    };

    ChildProcess& corvelle = startServing();
    const pid_t pid = corvelle.pid();
    ASSERT_TRUE(AccessibleApplication(pid).waitFor("push button", "See it work"))
        << "on the bus: " << AccessibleApplication::listApplications() << "\n"
        << corvelle.errorOutput();
    std::optional<ProgramWindow> window;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& shownWindow : windows(pid))
            if (shownWindow.geometry.size() == QSize(860, 600))
                window = shownWindow;
        return window.has_value();
    }));
    // Into the window, on its empty top edge (a click takes no control's focus).
    click(desktop().display(), window->geometry.topLeft() + QPoint(430, 12));
    keyboard = std::make_unique<XTestKeyboard>(desktop().display());
    ASSERT_TRUE(keyboard->isOpen());

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Once the page's reveals and the bar's buttons have settled: a page whose controls are
        // the bar's alone matches them before its own header has come in.
        std::vector<AccessibleNode> nodes;
        const bool settled = waitUntil(
            [&] {
                nodes = shown(pid);
                return controls(nodes) == step.controls && nameless(nodes).empty() &&
                       std::ranges::all_of(step.others,
                                           [&](const Control& other) { return has(nodes, other); });
            },
            listingWait);
        EXPECT_TRUE(settled) << listing(nodes) << corvelle.errorOutput();
        for (const Control& other : step.others)
            EXPECT_TRUE(has(nodes, other)) << other.first << " \"" << other.second << "\" missing\n"
                                           << listing(nodes);

        // The bar's dot of this step says it is the current one.
        const std::size_t index = std::size_t(&step - steps.data());
        if (index > 0) {
            EXPECT_TRUE(find(nodes, dots[index]).selected) << listing(nodes);
        }
        // A demonstration page is drawn whole: its title names it, its header's rest describes it.
        for (const AccessibleNode& node : nodes)
            if (node.role == "panel" && node.name == step.others.front().second) {
                EXPECT_FALSE(node.description.empty()) << node.name;
            }
        if (step.name == std::string("signIn")) {
            EXPECT_FALSE(find(nodes, next).enabled) << "Continue waits for a sign-in";
        }
        if (step.name == std::string("welcome")) {
            // The rotating line is read once: not by its box as well, nor by a line on its way
            // out beside the next. Each turn replaces the line, so a listing that a loaded machine
            // stretches across a turn may miss it: after the settled one, a look finds it once at most.
            for (int look = 0; look < 6; ++look) {
                const auto read = std::count_if(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
                    return node.name == situations;
                });
                if (look == 0)
                    EXPECT_EQ(read, 1) << listing(nodes);
                else
                    EXPECT_LE(read, 1) << listing(nodes);
                waitUntil([] { return false; }, std::chrono::milliseconds(500));
                nodes = shown(pid);
            }
        }
        Control at{"", ""};
        Controls reached;
        for (std::size_t k = 0; k < step.keys.size(); ++k)
            reached.push_back(at = tab(pid, at));
        ASSERT_EQ(reached, step.keys) << listing(shown(pid));
        keyboard->press("space");
        if (&step == &steps.back())
            break;
        const std::string following = std::string("Onboarding shows the ") + (&step + 1)->name + " step";
        ASSERT_TRUE(waitUntil([&] { return corvelle.errorOutput().find(following) != std::string::npos; }))
            << corvelle.errorOutput();
    }
    EXPECT_TRUE(waitUntil([&] { return settings().value("hasCompletedOnboarding", false); }));
}

} // namespace
} // namespace corvelle::testing
