// The AI Agents and Account pages as a screen reader meets them: a real Qt program on a private X
// display with the accessibility bus, read from this process over AT-SPI.
#include "FixtureProgramTest.h"
#include "Support/AccessibleApplication.h"
#include "Support/XTestKeyboard.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleApplication;
using testing::AccessibleNode;

class SettingsPagesAccessibilityTest : public testing::FixtureProgramTest {
protected:
    const char* program() const override { return "SettingsPagesFixture"; }
};

std::optional<AccessibleNode> named(const std::vector<AccessibleNode>& nodes, const std::string& name,
                                    bool prefix = false) {
    for (const AccessibleNode& node : nodes)
        if (prefix ? node.name.rfind(name, 0) == 0 : node.name == name)
            return node;
    return std::nullopt;
}

TEST_F(SettingsPagesAccessibilityTest, ControlsAreListedWithRolesNamesAndStates) {
    const AccessibleApplication program(fixture_->pid());
    ASSERT_TRUE(program.waitFor("radio button", "Polish automatically", 60s))
        << "the program never appeared on the accessibility bus: "
        << AccessibleApplication::listApplications();
    const std::vector<AccessibleNode> nodes = program.nodes();

    const std::map<std::string, std::string> expected{
        // AI Agents
        {"Polish automatically", "radio button"},
        {"Ask me each time", "radio button"},
        {"Polish messages from Claude Code", "check box"},
        {"Polish messages from Cursor", "check box"},
        {"Polish messages from VS Code", "check box"},
        {"Can't read", "label"},
        {"Show in File Manager", "push button"},
        {"Supported in Claude Code", "push button"},
        {"Supported in Claude Desktop", "push button"},
        {"Ask for more", "push button"},
        {"Clear", "push button"},
        {"AI tools", "label"},
        {"Recent AI messages", "label"},
        // Account
        {"Continue with Apple", "push button"},
        {"Email or Google", "push button"},
        {"Sign in", "label"},
        {"What's sent", "label"},
    };
    for (const auto& [name, role] : expected) {
        const auto node = named(nodes, name);
        ASSERT_TRUE(node) << name << " is not in the tree";
        EXPECT_EQ(node->role, role) << name;
    }
    EXPECT_TRUE(named(nodes, "Polish automatically")->checked);
    const auto ask = named(nodes, "Ask me each time");
    EXPECT_FALSE(ask->checked);
    EXPECT_EQ(
        ask->description,
        "A card shows the polished message and waits for your choice. With no choice in 30 seconds, the "
        "message is sent as written.");
    EXPECT_TRUE(named(nodes, "Polish messages from Cursor")->checked);
    EXPECT_FALSE(named(nodes, "Polish messages from VS Code")->checked);
    // Each message is a button that opens it, saying where it went, when, and what happened.
    const auto message = named(nodes, "Claude Code \u00B7 Slack \u00B7 4 min ago, Polished: Hi team,", true);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->role, "push button");
    EXPECT_EQ(message->description, "Shows the message");

    // The press action chooses, as a click does.
    ASSERT_TRUE(program.doAction("radio button", "Ask me each time", "Press"));
    EXPECT_EQ(line(), "review ask");
}

TEST_F(SettingsPagesAccessibilityTest, TabReachesTheReviewModesAndSpaceChooses) {
    testing::XTestKeyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.isOpen());
    // The key reaches the program through the X server, the question through its input: asks
    // until the focus has moved on from where it was.
    const auto tab = [&](const std::string& before) {
        keyboard.press("Tab");
        std::string now = before;
        for (int ask = 0; ask < 200 && now == before; ++ask) {
            fixture_->write("focused\n");
            now = line();
        }
        return now;
    };
    std::string focused = "focused ";
    for (int step = 0; step < 6 && focused != "focused Ask me each time"; ++step)
        focused = tab(focused);
    ASSERT_EQ(focused, "focused Ask me each time");
    keyboard.press("space");
    EXPECT_EQ(line(), "review ask");
    // On to the tools' switches.
    EXPECT_EQ(tab(focused), "focused Polish messages from Claude Code");
}

} // namespace
} // namespace corvelle
