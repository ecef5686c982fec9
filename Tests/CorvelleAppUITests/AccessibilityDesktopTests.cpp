// The kit's painted controls as a screen reader meets them: a real Qt program on a private X
// display with the accessibility bus, read from this process over AT-SPI with libatspi.
#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"
#include "Support/XTestKeyboard.h"

#include <atspi/atspi.h>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::PrivateDesktop;

// One element of the program's tree, held until the walk is dropped.
struct Element {
    std::string role;
    std::string name;
    AtspiAccessible* accessible = nullptr;
};

std::string take(gchar* text) {
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

class Tree {
public:
    ~Tree() {
        for (const Element& element : elements)
            g_object_unref(element.accessible);
    }
    void walk(AtspiAccessible* accessible, int depth = 0) {
        if (!accessible || depth > 40)
            return;
        elements.push_back({take(atspi_accessible_get_role_name(accessible, nullptr)),
                            take(atspi_accessible_get_name(accessible, nullptr)), accessible});
        const int count = atspi_accessible_get_child_count(accessible, nullptr);
        for (int k = 0; k < count; ++k)
            walk(atspi_accessible_get_child_at_index(accessible, k, nullptr), depth + 1);
    }
    const Element* named(const std::string& name) const {
        for (const Element& element : elements)
            if (element.name == name)
                return &element;
        return nullptr;
    }
    std::vector<Element> elements;
};

bool hasState(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

std::vector<std::string> actionNames(AtspiAccessible* accessible) {
    std::vector<std::string> names;
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (!action)
        return names;
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int k = 0; k < count; ++k)
        names.push_back(take(atspi_action_get_action_name(action, k, nullptr)));
    g_object_unref(action);
    return names;
}

bool doAction(AtspiAccessible* accessible, const std::string& name) {
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (!action)
        return false;
    bool done = false;
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int k = 0; k < count && !done; ++k)
        if (take(atspi_action_get_action_name(action, k, nullptr)) == name)
            done = atspi_action_do_action(action, k, nullptr);
    g_object_unref(action);
    return done;
}

// The application element of the process, once it is on the bus.
AtspiAccessible* applicationOf(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        const int count = atspi_accessible_get_child_count(desktop, nullptr);
        for (int k = 0; k < count; ++k) {
            AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, k, nullptr);
            if (application && pid_t(atspi_accessible_get_process_id(application, nullptr)) == pid) {
                g_object_unref(desktop);
                return application;
            }
            if (application)
                g_object_unref(application);
        }
        g_object_unref(desktop);
        std::this_thread::sleep_for(50ms); // polling the bus for a program that is starting
    }
    return nullptr;
}

class KitAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_ = &PrivateDesktop::shared();
        if (!desktop_->skipReason().empty())
            GTEST_SKIP() << desktop_->skipReason();
        ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
        desktop_->applyEnvironment();
        atspi_init();
        auto environment = desktop_->environment();
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        environment["QT_SCALE_FACTOR"] = "1";
        fixture_ = std::make_unique<ChildProcess>(testing::buildDir() / "fixtures" / "KitControlsFixture",
                                                  std::vector<std::string>{}, environment);
        const auto ready = fixture_->readLine(60s);
        ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << fixture_->errorOutput();
    }
    void TearDown() override {
        if (fixture_) {
            fixture_->write("quit\n");
            fixture_->closeInput();
            fixture_->wait(10s);
        }
    }

    std::string line() {
        const auto read = fixture_->readLine(30s);
        return read ? std::string(read->substr(0, read->find_last_not_of("\r\n") + 1))
                    : std::string("(nothing)");
    }

    PrivateDesktop* desktop_ = nullptr;
    std::unique_ptr<ChildProcess> fixture_;
};

TEST_F(KitAccessibilityTest, ControlsAreListedWithRolesNamesStatesAndActions) {
    AtspiAccessible* application = applicationOf(fixture_->pid(), 60s);
    ASSERT_NE(application, nullptr) << "the program never appeared on the accessibility bus";
    Tree tree;
    tree.walk(application);

    const std::map<std::string, std::string> expected{
        {"Corvelle", "check box"},
        {"Polish now", "push button"},
        {"Clear", "push button"},
        {"Replay Onboarding", "push button"},
        {"Continue with Apple", "push button"},
        {"Email or Google", "push button"},
        {"Quit Corvelle", "push button"},
        {"Allowed", "label"},
        {"Ctrl Alt P", "label"},
        {"Accessibility", "label"},
        {"Lets Corvelle read.", "label"},
    };
    for (const auto& [name, role] : expected) {
        const Element* element = tree.named(name);
        ASSERT_NE(element, nullptr) << name << " is not in the tree";
        EXPECT_EQ(element->role, role) << name;
    }
    const Element* toggle = tree.named("Corvelle");
    EXPECT_TRUE(hasState(toggle->accessible, ATSPI_STATE_CHECKED));
    EXPECT_TRUE(hasState(toggle->accessible, ATSPI_STATE_FOCUSABLE));
    EXPECT_EQ(take(atspi_accessible_get_description(toggle->accessible, nullptr)), "Pause Corvelle");
    const auto toggleActions = actionNames(toggle->accessible);
    EXPECT_NE(std::find(toggleActions.begin(), toggleActions.end(), "Toggle"), toggleActions.end());
    const auto pressActions = actionNames(tree.named("Polish now")->accessible);
    EXPECT_NE(std::find(pressActions.begin(), pressActions.end(), "Press"), pressActions.end());

    // A shortcut shown in a row is its press action's key binding, not part of its name.
    AtspiAction* quit = atspi_accessible_get_action_iface(tree.named("Quit Corvelle")->accessible);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(take(atspi_action_get_key_binding(quit, 0, nullptr)), "Ctrl+Q");
    g_object_unref(quit);

    // The accessibility actions act as a click does.
    ASSERT_TRUE(doAction(toggle->accessible, "Toggle"));
    EXPECT_EQ(line(), "toggled 0");
    EXPECT_FALSE(hasState(toggle->accessible, ATSPI_STATE_CHECKED));
    ASSERT_TRUE(doAction(tree.named("Replay Onboarding")->accessible, "Press"));
    EXPECT_EQ(line(), "acted Replay Onboarding");
    g_object_unref(application);
}

TEST_F(KitAccessibilityTest, TabReachesAButtonAndSpaceActs) {
    testing::XTestKeyboard keyboard(desktop_->display());
    ASSERT_TRUE(keyboard.isOpen());
    std::string focused;
    for (int tab = 0; tab < 12 && focused != "focused Polish now"; ++tab) {
        keyboard.press("Tab");
        fixture_->write("focused\n");
        focused = line();
    }
    ASSERT_EQ(focused, "focused Polish now");

    AtspiAccessible* application = applicationOf(fixture_->pid(), 30s);
    ASSERT_NE(application, nullptr);
    Tree tree;
    tree.walk(application);
    ASSERT_NE(tree.named("Polish now"), nullptr);
    EXPECT_TRUE(hasState(tree.named("Polish now")->accessible, ATSPI_STATE_FOCUSED));

    keyboard.press("space");
    EXPECT_EQ(line(), "acted Polish now");
    keyboard.press("Return");
    EXPECT_EQ(line(), "acted Polish now");
    g_object_unref(application);
}

} // namespace
} // namespace corvelle
