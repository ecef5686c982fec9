// The main window as a screen reader meets it: the fixture program on the private desktop, read
// from this process over AT-SPI, its sidebar walked with the keyboard (XTest).
#include "AccessibleProgramTest.h"
#include "Support/XTestKeyboard.h"

#include <algorithm>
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

// Only a bound for a program that never gets there: every wait below ends on the state it waits
// for, however busy the machine, long before this.
constexpr auto never = 240s;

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
         {{"Writing assistant", "check box"},
          {"Suggests as you pause", "push button"},
          {"12 apps excluded", "push button"},
          {"Replay Onboarding", "push button"},
          {"Corvelle is on", "label"},
          {"Control Alt P", "label"},
          {"Control Alt Return", "label"},
          {"Escape", "label"},
          {"Messages polished", "label"}}},
        {"behavior",
         {{"Suggest automatically", "check box"},
          {"Open the card automatically", "check box"},
          {"Suggestions", "label"}}},
        {"apps",
         {{"Restore Defaults", "push button"},
          {"Remove Bitwarden", "push button"},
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
    for (const auto& [page, controls] : pages) {
        SCOPED_TRACE(page);
        if (page != "home") {
            fixture_->write("select " + page + "\n");
            ASSERT_EQ(line(), "section " + page);
        }
        std::string title = page == "agents" ? std::string("AI Agents") : page;
        title[0] = char(std::toupper(title[0]));
        // The tree reaches the bus after the page: read it until the page is in it.
        std::vector<AccessibleNode> nodes;
        const auto complete = [&] {
            nodes = program().nodes();
            if (nodes.empty() || nodes.front().name != "Corvelle \u2013 " + title ||
                !named(nodes, "Pages", "list"))
                return false;
            for (const auto& [name, role] : controls)
                if (!named(nodes, name, role))
                    return false;
            return true;
        };
        testing::waitUntil(complete, never);
        ASSERT_FALSE(nodes.empty()) << "the program never appeared on the accessibility bus: "
                                    << testing::AccessibleApplication::listApplications();
        // The window is a frame named after the application and its page.
        EXPECT_EQ(nodes.front().role, "frame");
        EXPECT_EQ(nodes.front().name, "Corvelle \u2013 " + title);
        ASSERT_NE(named(nodes, "Pages", "list"), nullptr) << listing(nodes);
        for (const char* item : {"Home", "Behavior", "Apps", "AI Agents", "Account", "Permissions", "About"})
            EXPECT_NE(named(nodes, item, "list item"), nullptr) << item;
        for (const auto& [name, role] : controls)
            EXPECT_NE(named(nodes, name, role), nullptr) << role << " " << name << " is not in the tree:\n"
                                                         << listing(nodes);
        // Each application once, whatever identifiers it is listed under.
        if (page == "apps") {
            EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(),
                                    [](const AccessibleNode& node) { return node.name == "Remove Bitwarden"; }),
                      1)
                << listing(nodes);
        }
    }
}

TEST_F(MainWindowAccessibilityTest, EveryTabStopHasANameAndARole) {
    testing::XTestKeyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.isOpen());
    const std::vector<std::string> pages{"home", "behavior", "apps", "agents", "account", "permissions", "about"};
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        if (page != "home") {
            fixture_->write("select " + page + "\n");
            ASSERT_EQ(line(), "section " + page);
        }
        // Round the window once: Tab until the first stop comes back.
        std::vector<AccessibleNode> stops;
        const auto same = [](const AccessibleNode& a, const AccessibleNode& b) {
            return a.role == b.role && a.name == b.name && a.x == b.x && a.y == b.y;
        };
        // The page scrolls to the focused control, so the first stop comes back elsewhere.
        const auto again = [](const AccessibleNode& a, const AccessibleNode& b) {
            return a.role == b.role && a.name == b.name;
        };
        while (stops.size() < 40 && (stops.size() < 2 || !again(stops.back(), stops.front()))) {
            keyboard.press("Tab");
            // The key reaches the program through the X server: read until the focus has moved.
            std::optional<AccessibleNode> now;
            testing::waitUntil(
                [&] {
                    now = program().focused();
                    return now && (stops.empty() || !same(*now, stops.back()));
                },
                never);
            ASSERT_TRUE(now) << "nothing has the focus";
            stops.push_back(*now);
        }
        std::ostringstream order;
        for (const AccessibleNode& stop : stops)
            order << "  " << stop.role << ": \"" << stop.name << "\"\n";
        EXPECT_TRUE(again(stops.back(), stops.front())) << "Tab never came round:\n" << order.str();
        for (const AccessibleNode& stop : stops) {
            EXPECT_FALSE(stop.name.empty()) << "a Tab stop without a name:\n" << order.str();
            EXPECT_NE(stop.role, "filler") << order.str();
        }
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
