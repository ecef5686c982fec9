// The main window as a screen reader meets it: the fixture program on the private desktop, read
// from this process over AT-SPI, its sidebar walked with the keyboard (XTest).
#include "AccessibleProgramTest.h"
#include "Support/XTestKeyboard.h"

#include <cctype>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::AccessibleNode;

const AccessibleNode* named(const std::vector<AccessibleNode>& nodes, const std::string& name,
                            const std::string& role) {
    for (const AccessibleNode& node : nodes)
        if (node.name == name && node.role == role)
            return &node;
    return nullptr;
}

class MainWindowAccessibilityTest : public AccessibleProgramTest {
protected:
    void SetUp() override { start("MainWindowFixture"); }

    static std::string listing(const std::vector<AccessibleNode>& nodes) {
        std::ostringstream out;
        for (const AccessibleNode& node : nodes)
            if (!node.name.empty())
                out << "  " << node.role << ": " << node.name << "\n";
        return out.str();
    }
};

TEST_F(MainWindowAccessibilityTest, EveryPageListsItsControlsWithRolesAndNames) {
    // In the sidebar's order; the window opens on Home.
    const std::vector<std::pair<std::string, std::map<std::string, std::string>>> pages{
        {"home",
         {{"Corvelle", "check box"},
          {"Suggests as you pause", "push button"},
          {"13 apps excluded", "push button"},
          {"Replay Onboarding", "push button"},
          {"Corvelle is on", "label"},
          {"Ctrl Alt P", "label"},
          {"Messages polished", "label"}}},
        {"behavior",
         {{"Suggest automatically", "check box"},
          {"Open the card automatically", "check box"},
          {"Suggestions", "label"}}},
        {"apps",
         {{"Restore Defaults", "push button"},
          {"Add App", "push button"},
          {"Remove Terminal", "push button"},
          {"Remove Konsole", "push button"},
          {"org.kde.konsole \u00B7 Not installed", "label"},
          {"Not installed", "label"}}},
        {"agents",
         {{"Polish automatically", "radio button"},
          {"Ask me each time", "radio button"},
          {"Supported in Claude Code", "push button"},
          {"Ask for more", "push button"},
          {"AI tools", "label"}}},
        {"account",
         {{"Sign Out", "push button"},
          {"Delete Account\u2026", "push button"},
          {"Privacy", "label"},
          {"What's sent", "label"}}},
        {"permissions",
         {{"Allowed", "label"},
          {"Open Accessibility Settings", "push button"},
          {"Open Corvelle at login", "check box"}}},
        {"about",
         {{"Corvelle", "image"},
          {"Replay Onboarding", "push button"},
          {"Reset\u2026", "push button"},
          {"Version dev", "label"}}},
    };
    ASSERT_TRUE(program().waitFor("list", "Pages", 60s))
        << "the program never appeared on the accessibility bus: "
        << testing::AccessibleApplication::listApplications();
    for (const auto& [page, controls] : pages) {
        SCOPED_TRACE(page);
        if (page != "home") {
            fixture_->write("select " + page + "\n");
            ASSERT_EQ(line(), "section " + page);
        }
        const std::vector<AccessibleNode> nodes = program().nodes();
        ASSERT_NE(named(nodes, "Pages", "list"), nullptr) << listing(nodes);
        for (const char* title : {"Home", "Behavior", "Apps", "AI Agents", "Account", "Permissions", "About"})
            EXPECT_NE(named(nodes, title, "list item"), nullptr) << title;
        std::string title = page == "agents" ? std::string("AI Agents") : page;
        title[0] = char(std::toupper(title[0]));
        EXPECT_EQ(nodes.front().name, title) << "the window is named after its page";
        for (const auto& [name, role] : controls)
            EXPECT_NE(named(nodes, name, role), nullptr) << role << " " << name << " is not in the tree:\n"
                                                         << listing(nodes);
    }
}

TEST_F(MainWindowAccessibilityTest, TheSidebarIsWalkedWithTheKeyboard) {
    testing::XTestKeyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.isOpen());
    const auto askFocus = [&] {
        fixture_->write("focused\n");
        return line();
    };
    std::string focused = askFocus();
    for (int tab = 0; tab < 20 && focused != "focused Pages"; ++tab) {
        keyboard.press("Tab");
        // The key and the question reach the program apart: ask until the answer moves on, so no
        // Tab is still on its way once the list has the focus.
        const std::string before = focused;
        testing::waitUntil([&] { return (focused = askFocus()) != before; }, std::chrono::seconds(10));
    }
    ASSERT_EQ(focused, "focused Pages");
    for (const char* section : {"behavior", "apps", "agents", "account", "permissions", "about"}) {
        keyboard.press("Down");
        EXPECT_EQ(line(), std::string("section ") + section);
    }
    keyboard.press("Up");
    EXPECT_EQ(line(), "section permissions");
    keyboard.press("Home");
    EXPECT_EQ(line(), "section home");

    // A screen reader hears the selected page.
    const std::vector<AccessibleNode> nodes = program().nodes();
    ASSERT_NE(named(nodes, "Home", "list item"), nullptr) << listing(nodes);
    EXPECT_TRUE(named(nodes, "Home", "list item")->selected);
    EXPECT_FALSE(named(nodes, "Permissions", "list item")->selected);
}

} // namespace
} // namespace corvelle
