// The kit's painted controls as a screen reader meets them: a real Qt program on a private X
// display with the accessibility bus, read from this process over AT-SPI with libatspi.
#include "AccessibleProgramTest.h"
#include "Support/AccessibilityEvents.h"
#include "Support/EventLoop.h"
#include "Support/XTestKeyboard.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleApplication;

// start() may skip or fail inside SetUp(). Google Test then leaves out the test body, so the tests
// use fixture_ without a null check.
class KitAccessibilityTest : public AccessibleProgramTest {
protected:
    void SetUp() override { start("KitControlsFixture"); }
};

TEST_F(KitAccessibilityTest, ControlsAreListedWithRolesNamesStatesAndActions) {
    const AccessibleApplication program(fixture_->pid());
    ASSERT_TRUE(program.waitFor("check box", "Corvelle", 60s))
        << "the program never appeared on the accessibility bus: "
        << AccessibleApplication::listApplications();

    const std::map<std::string, std::string> expected{
        {"Corvelle", "check box"},
        {"Polish now", "push button"},
        {"Clear", "push button"},
        {"Replay Onboarding", "push button"},
        {"Continue with Apple", "push button"},
        {"Email or Google", "push button"},
        {"Quit Corvelle", "push button"},
        {"Allowed", "label"},
        {"Control Alt P", "label"},
        {"Accessibility", "label"},
        {"Lets Corvelle read.", "label"},
    };
    for (const auto& [name, role] : expected)
        EXPECT_TRUE(program.find(role, name)) << name << " is not in the tree as a " << role;
    // The check box starts checked, which the "toggled 0" further down relies on: one Toggle must
    // turn it off.
    const auto toggle = program.find("check box", "Corvelle");
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->checked);
    EXPECT_TRUE(toggle->focusable);
    EXPECT_EQ(toggle->description, "Pause Corvelle");
    EXPECT_TRUE(has(toggle->actions, "Toggle"));
    EXPECT_TRUE(has(program.find("push button", "Polish now")->actions, "Press"));

    // A shortcut shown in a row is its press action's key binding, not part of its name.
    const auto quit = program.find("push button", "Quit Corvelle");
    ASSERT_TRUE(quit);
    // This must end the test when it fails, because front() on an empty vector is undefined.
    ASSERT_FALSE(quit->keyBindings.empty());
    EXPECT_EQ(quit->keyBindings.front(), "Ctrl+Q");

    // The accessibility actions act as a click does.
    ASSERT_TRUE(program.doAction("check box", "Corvelle", "Toggle"));
    // line() blocks until the program reports the toggle. Reading it first means the state fetched
    // next is the one after the action, and leaves no old line for the next check to pick up.
    EXPECT_EQ(line(), "toggled 0");
    EXPECT_FALSE(program.find("check box", "Corvelle")->checked);
    ASSERT_TRUE(program.doAction("push button", "Replay Onboarding", "Press"));
    EXPECT_EQ(line(), "acted Replay Onboarding");
}

TEST_F(KitAccessibilityTest, PaintedPartsFollowChildWidgetsInViewsAndPanelRoots) {
    const AccessibleApplication program(fixture_->pid());
    ASSERT_TRUE(program.waitFor("push button", "Accept", 60s))
        << "the panel never appeared on the accessibility bus: " << AccessibleApplication::listApplications();

    // In tree order: the strip's child button, then the parts it paints.
    const std::vector<testing::AccessibleNode> nodes = program.nodes();
    // Gives a node's index in the list taken above, or -1 when no node has both the role and the
    // name.
    auto position = [&](const std::string& role, const std::string& name) {
        const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const auto& node) {
            return node.role == role && node.name == name;
        });
        return found == nodes.end() ? -1 : int(found - nodes.begin());
    };
    const int keep = position("push button", "Keep"), undo = position("push button", "Undo"),
              changes = position("label", "3 changes");
    // Only the first index needs a check against zero. With keep at 4, a missing Undo gives -1 and
    // fails the next comparison, and a missing label fails the one after it.
    ASSERT_GE(keep, 0);
    EXPECT_GT(undo, keep);
    EXPECT_GT(changes, undo);
    EXPECT_EQ(program.find("push button", "Undo")->description, "Takes the change back");

    // Each part and the child act through the same action, in a window and in a panel.
    for (const char* name : {"Undo", "Keep", "Accept"}) {
        ASSERT_TRUE(program.doAction("push button", name, "Press")) << name;
        // Each report is read before the next action, so a line can't be credited to the wrong
        // button.
        EXPECT_EQ(line(), std::string("acted ") + name);
    }
}

TEST_F(KitAccessibilityTest, TabReachesAButtonAndSpaceActs) {
    testing::XTestKeyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.isOpen());
    std::string focused;
    // The number of stops before the button is left open, up to 12. After each Tab the program is
    // asked what has the focus, and its answer is awaited before the next key, so the loop can't
    // run past the button.
    for (int tab = 0; tab < 12 && focused != "focused Polish now"; ++tab) {
        keyboard.press("Tab");
        fixture_->write("focused\n");
        focused = line();
    }
    ASSERT_EQ(focused, "focused Polish now");

    // The program's own answer isn't enough here: the focus must also be reported over the
    // accessibility bus.
    const auto polish = AccessibleApplication(fixture_->pid()).waitFor("push button", "Polish now", 30s);
    ASSERT_TRUE(polish);
    EXPECT_TRUE(polish->focused);

    keyboard.press("space");
    EXPECT_EQ(line(), "acted Polish now");
    keyboard.press("Return");
    EXPECT_EQ(line(), "acted Polish now");
}

// Listens from before the program starts until after it ends, so that its changes to the tree can
// be observed as events and not only as a different tree.
class KitPartsTest : public AccessibleProgramTest {
protected:
    void SetUp() override {
        auto& desktop = testing::PrivateDesktop::shared();
        // start() makes the same check, but too late for this class, which needs the desktop for
        // its listeners first.
        if (!desktop.skipReason().empty())
            GTEST_SKIP() << desktop.skipReason();
        // The listeners live in this process, so its environment has to be set before they are
        // made.
        desktop.applyEnvironment();
        changes = std::make_unique<testing::AccessibilityEvents>("object:children-changed");
        ASSERT_TRUE(changes->isRegistered());
        // Qt's bridge tells of a removed child only to a listener of state changes as well, as a
        // screen reader is.
        states = std::make_unique<testing::AccessibilityEvents>("object:state-changed");
        ASSERT_TRUE(states->isRegistered());
        start("KitControlsFixture");
    }
    void TearDown() override {
        // The program is ended while both listeners still exist. This also runs after a skipped
        // SetUp(), where fixture_ and the listeners are null and nothing happens.
        AccessibleProgramTest::TearDown();
        changes.reset();
        states.reset();
    }

    std::unique_ptr<testing::AccessibilityEvents> changes;
    std::unique_ptr<testing::AccessibilityEvents> states;
};

TEST_F(KitPartsTest, APaintedPartThatGoesIsAnnouncedAsItsViewLosingAChild) {
    const AccessibleApplication program(fixture_->pid());
    ASSERT_TRUE(program.waitFor("push button", "Undo", 60s))
        << "the program never appeared on the accessibility bus: " << AccessibleApplication::listApplications();

    // Makes the program drop its Undo part and show "No changes" instead.
    fixture_->write("settle\n");
    ASSERT_EQ(line(), "settled");
    // The process is compared as well because the desktop is shared, and another program's view
    // could have the same name.
    const auto removedFromStrip = [&] {
        return std::ranges::any_of(changes->heard(), [&](const testing::AccessibilityEvents::Event& event) {
            return event.detail == "remove" && event.sourceName == "Changes" && event.process == fixture_->pid();
        });
    };
    // Events arrive on their own time, possibly after the "settled" line, so the check is repeated
    // until it holds or times out. The lambda after it runs only on failure and lists what was
    // heard.
    EXPECT_TRUE(testing::waitUntil(removedFromStrip)) << [&] {
        std::string all;
        for (const auto& event : changes->heard())
            all += event.detail + " of \"" + event.sourceName + "\" (" + std::to_string(event.process) + ")\n";
        return all;
    }();
    EXPECT_FALSE(program.find("push button", "Undo"));
    EXPECT_TRUE(program.find("label", "No changes"));
}

} // namespace
} // namespace corvelle
