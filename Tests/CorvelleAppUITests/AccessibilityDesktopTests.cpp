// The kit's painted controls as a screen reader meets them: a real Qt program on a private X
// display with the accessibility bus, read from this process over AT-SPI with libatspi.
#include "Support/AccessibleApplication.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"
#include "Support/XTestKeyboard.h"

#include <algorithm>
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
using testing::ChildProcess;
using testing::PrivateDesktop;

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class KitAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_ = &PrivateDesktop::shared();
        if (!desktop_->skipReason().empty())
            GTEST_SKIP() << desktop_->skipReason();
        ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
        desktop_->applyEnvironment();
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
        {"Ctrl Alt P", "label"},
        {"Accessibility", "label"},
        {"Lets Corvelle read.", "label"},
    };
    for (const auto& [name, role] : expected)
        EXPECT_TRUE(program.find(role, name)) << name << " is not in the tree as a " << role;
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
    ASSERT_FALSE(quit->keyBindings.empty());
    EXPECT_EQ(quit->keyBindings.front(), "Ctrl+Q");

    // The accessibility actions act as a click does.
    ASSERT_TRUE(program.doAction("check box", "Corvelle", "Toggle"));
    EXPECT_EQ(line(), "toggled 0");
    EXPECT_FALSE(program.find("check box", "Corvelle")->checked);
    ASSERT_TRUE(program.doAction("push button", "Replay Onboarding", "Press"));
    EXPECT_EQ(line(), "acted Replay Onboarding");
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

    const auto polish = AccessibleApplication(fixture_->pid()).waitFor("push button", "Polish now", 30s);
    ASSERT_TRUE(polish);
    EXPECT_TRUE(polish->focused);

    keyboard.press("space");
    EXPECT_EQ(line(), "acted Polish now");
    keyboard.press("Return");
    EXPECT_EQ(line(), "acted Polish now");
}

} // namespace
} // namespace corvelle
