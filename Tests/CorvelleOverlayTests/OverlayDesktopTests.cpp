// The overlay on a real X server with a window manager: a field application keeps the keyboard
// focus while the badge and the card are shown, moved and clicked.
#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>
#include <sstream>

namespace corvelle {
namespace {

using testing::ChildProcess;
using testing::PrivateDesktop;

// The next line that starts with `prefix`, skipping the others.
std::optional<std::string> lineStarting(ChildProcess& process, const std::string& prefix) {
    while (auto line = process.readLine()) {
        if (line->rfind(prefix, 0) == 0)
            return line->substr(0, line->find_last_not_of('\n') + 1);
    }
    return std::nullopt;
}

std::vector<long> numbers(const std::string& line) {
    std::istringstream in(line.substr(line.find(' ') + 1));
    std::vector<long> values;
    for (long v; in >> v;)
        values.push_back(v);
    return values;
}

struct Desktop : ::testing::Test {
    PrivateDesktop x{PrivateDesktop::Options{.accessibility = false}};
    std::unique_ptr<ChildProcess> field;
    std::unique_ptr<ChildProcess> overlay;
    long fieldWindow = 0;
    std::vector<long> fieldRect;

    // The X clients: libxkbcommon-x11 reads counted, unterminated names with strndup, which the
    // sanitizer's strict string checks take for overflows; leaks of the system libraries at exit
    // are not ours either.
    std::map<std::string, std::string> clientEnvironment() const {
        auto environment = x.environment();
        environment["ASAN_OPTIONS"] = "detect_leaks=0:strict_string_checks=0";
        return environment;
    }

    void SetUp() override {
        if (!x.skipReason().empty())
            GTEST_SKIP() << x.skipReason();
        if (!x.failure().empty())
            GTEST_FAIL() << x.failure();
        const auto fixtures = testing::buildDir() / "fixtures";
        field = std::make_unique<ChildProcess>(fixtures / "OverlayFocusField", std::vector<std::string>{},
                                               clientEnvironment());
        const auto ready = lineStarting(*field, "ready");
        ASSERT_TRUE(ready) << field->errorOutput();
        const auto values = numbers(*ready);
        ASSERT_EQ(values.size(), 5u);
        fieldWindow = values[0];
        fieldRect = {values[1], values[2], values[3], values[4]};
        overlay = std::make_unique<ChildProcess>(fixtures / "OverlayFocusOverlay", std::vector<std::string>{},
                                                 clientEnvironment());
        ASSERT_TRUE(lineStarting(*overlay, "started")) << overlay->errorOutput();
    }

    long focusedWindow() {
        std::string printed;
        x.run({"xdotool", "getwindowfocus"}, &printed);
        return std::atol(printed.c_str());
    }
    void command(const std::string& line, const std::string& answer) {
        ASSERT_TRUE(overlay->write(line + "\n"));
        ASSERT_TRUE(lineStarting(*overlay, answer)) << overlay->errorOutput();
    }
    std::vector<long> where(const std::string& what) {
        overlay->write("where\n");
        const auto line = lineStarting(*overlay, what);
        return line ? numbers(*line) : std::vector<long>{};
    }
    void click(const std::vector<long>& rect) {
        ASSERT_EQ(rect.size(), 4u);
        const long cx = rect[0] + rect[2] / 2, cy = rect[1] + rect[3] / 2;
        ASSERT_EQ(x.run({"xdotool", "mousemove", "--sync", std::to_string(cx), std::to_string(cy)}), 0);
        ASSERT_EQ(x.run({"xdotool", "click", "1"}), 0);
    }
    // Types into whatever has the keyboard focus; the field reports what it received.
    void typeAndExpect(const std::string& typed, const std::string& fieldText) {
        ASSERT_EQ(x.run({"xdotool", "type", "--delay", "30", typed}), 0);
        const auto line = lineStarting(*field, "text " + fieldText);
        ASSERT_TRUE(line) << "the field did not receive the keys";
    }
};

TEST_F(Desktop, FieldKeepsTheFocusWhileTheOverlayIsShownMovedAndClicked) {
    EXPECT_EQ(focusedWindow(), fieldWindow);
    const long caretX = fieldRect[0] + 260, caretY = fieldRect[1] + fieldRect[3] / 2;

    // Shown.
    command("watch " + std::to_string(caretX) + " " + std::to_string(caretY), "shown");
    EXPECT_EQ(focusedWindow(), fieldWindow);
    const auto panels = where("panels");
    ASSERT_EQ(panels.size(), 2u);
    // The panels are tooltip-type windows that refuse the input focus.
    std::string hints;
    x.run({"xprop", "-id", std::to_string(panels[0]), "_NET_WM_WINDOW_TYPE", "WM_HINTS"}, &hints);
    EXPECT_NE(hints.find("_NET_WM_WINDOW_TYPE_TOOLTIP"), std::string::npos) << hints;
    EXPECT_NE(hints.find("accepts input or input focus: False"), std::string::npos) << hints;
    typeAndExpect("a", "a");

    // Clicked: the badge's click reaches the overlay, the focus stays.
    const auto badge = where("badge");
    click(badge);
    ASSERT_TRUE(lineStarting(*overlay, "request-now")) << overlay->errorOutput();
    EXPECT_EQ(focusedWindow(), fieldWindow);
    typeAndExpect("b", "ab");

    // Moved: the caret goes elsewhere and the badge follows.
    command("watch " + std::to_string(caretX + 120) + " " + std::to_string(caretY), "shown");
    const auto moved = where("badge");
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_GT(moved[0], badge[0]);
    EXPECT_EQ(focusedWindow(), fieldWindow);

    // The card, shown and clicked.
    command("ready", "shown");
    EXPECT_EQ(focusedWindow(), fieldWindow);
    const auto accept = where("accept");
    click(accept);
    ASSERT_TRUE(lineStarting(*overlay, "accept")) << overlay->errorOutput();
    EXPECT_EQ(focusedWindow(), fieldWindow);
    typeAndExpect("c", "abc");
}

} // namespace
} // namespace corvelle
