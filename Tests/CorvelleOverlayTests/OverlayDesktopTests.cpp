// The overlay on a real X server (Xvfb, openbox, no compositing manager unless a test starts one) with the
// accessibility bus, one desktop per test process: a field application keeps the keyboard focus while the
// badge and the card are shown, moved and clicked; clicks reach a card above the caret and pass
// through the review panel's margins; the windows show only what they draw; and the cards' parts
// are named over AT-SPI; a compositing manager that comes and goes leaves no black.
#include "OverlayTestSupport.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/PrivateDesktop.h"
#include "Support/TempDir.h"
#include "X11Probe.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <gtest/gtest.h>
#include <iostream>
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

struct Rect {
    long x = 0, y = 0, w = 0, h = 0;
    long right() const { return x + w; }
    long bottom() const { return y + h; }
};

Rect rectOf(const std::vector<long>& values) {
    return values.size() == 4 ? Rect{values[0], values[1], values[2], values[3]} : Rect{};
}

// One element of an application's accessible tree as AT-SPI gives it.
struct AtSpiNode {
    QString role, name, description, text;
};

// Reads another process's accessible tree over the accessibility bus, as a screen reader does.
class AtSpiReader {
public:
    explicit AtSpiReader(const std::string& address)
        : bus_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                             QStringLiteral("overlay-reader"))) {}
    ~AtSpiReader() { QDBusConnection::disconnectFromBus(QStringLiteral("overlay-reader")); }

    // Every element of the application of that name (its top-level windows down), or nothing
    // while it is not on the bus.
    std::vector<AtSpiNode> application(const QString& name) {
        for (const auto& [service, path] : children(QStringLiteral("org.a11y.atspi.Registry"),
                                                    QStringLiteral("/org/a11y/atspi/accessible/root"))) {
            if (property(service, path, QStringLiteral("Name")) != name)
                continue;
            std::vector<AtSpiNode> nodes;
            walk(service, path, 0, nodes);
            return nodes;
        }
        return {};
    }

private:
    using Reference = std::pair<QString, QString>;

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 3000);
    }
    std::vector<Reference> children(const QString& service, const QString& path) {
        const QDBusMessage reply =
            call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        std::vector<Reference> found;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const auto argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name;
            QDBusObjectPath object;
            argument.beginStructure();
            argument >> name >> object;
            argument.endStructure();
            found.emplace_back(name, object.path());
        }
        argument.endArray();
        return found;
    }
    QString property(const QString& service, const QString& path, const QString& name) {
        const QDBusMessage reply =
            call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.a11y.atspi.Accessible"), name});
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    }
    QString string(const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first().toString()
                   : QString();
    }
    void walk(const QString& service, const QString& path, int depth, std::vector<AtSpiNode>& nodes) {
        if (depth > 12 || nodes.size() > 400)
            return;
        AtSpiNode node;
        node.role = string(
            call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName")));
        node.name = property(service, path, QStringLiteral("Name"));
        node.description = property(service, path, QStringLiteral("Description"));
        const QDBusMessage interfaces =
            call(service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetInterfaces"));
        if (!interfaces.arguments().isEmpty() &&
            interfaces.arguments().first().toStringList().contains(QStringLiteral("org.a11y.atspi.Text")))
            node.text = string(call(service, path, QStringLiteral("org.a11y.atspi.Text"),
                                    QStringLiteral("GetText"), {0, -1}));
        nodes.push_back(node);
        for (const auto& [childService, childPath] : children(service, path))
            walk(childService, childPath, depth + 1, nodes);
    }

    QDBusConnection bus_;
};

std::string describe(const std::vector<AtSpiNode>& nodes) {
    std::string listing;
    for (const AtSpiNode& node : nodes)
        listing +=
            "  " + node.role.toStdString() + " \"" + node.name.toStdString() + "\"" +
            (node.description.isEmpty() ? "" : " description \"" + node.description.toStdString() + "\"") +
            (node.text.isEmpty() ? "" : " text \"" + node.text.toStdString() + "\"") + "\n";
    return listing;
}

struct OverlayDesktop : ::testing::Test {
    PrivateDesktop* x = nullptr;
    std::unique_ptr<ChildProcess> field;
    std::unique_ptr<ChildProcess> overlay;
    std::vector<std::string> fieldArguments;
    long fieldWindow = 0;
    std::vector<long> fieldRect;

    // The X clients: libxkbcommon-x11 reads counted, unterminated names with strndup, which the
    // sanitizer's strict string checks take for overflows; leaks of the system libraries at exit
    // are not ours either. The overlay exports its widgets over AT-SPI as under a screen reader.
    std::map<std::string, std::string> clientEnvironment() const {
        auto environment = x->environment();
        environment["ASAN_OPTIONS"] = "detect_leaks=0:strict_string_checks=0";
        environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        return environment;
    }

    void SetUp() override {
        testing::ensureGuiApp();
        x = &PrivateDesktop::shared();
        if (!x->skipReason().empty())
            GTEST_SKIP() << x->skipReason();
        if (!x->failure().empty())
            GTEST_FAIL() << x->failure();
        const auto fixtures = testing::buildDir() / "fixtures";
        field = std::make_unique<ChildProcess>(fixtures / "OverlayFocusField", fieldArguments,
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
        x->run({"xdotool", "getwindowfocus"}, &printed);
        return std::atol(printed.c_str());
    }
    void command(const std::string& line, const std::string& answer) {
        ASSERT_TRUE(overlay->write(line + "\n"));
        ASSERT_TRUE(lineStarting(*overlay, answer)) << overlay->errorOutput();
    }
    std::vector<long> where(const std::string& what) {
        overlay->write("where\n");
        const auto line = lineStarting(*overlay, what + " ");
        return line ? numbers(*line) : std::vector<long>{};
    }
    void clickAt(long cx, long cy) {
        ASSERT_EQ(x->run({"xdotool", "mousemove", "--sync", std::to_string(cx), std::to_string(cy)}), 0);
        ASSERT_EQ(x->run({"xdotool", "click", "1"}), 0);
    }
    void click(const std::vector<long>& rect) {
        ASSERT_EQ(rect.size(), 4u);
        clickAt(rect[0] + rect[2] / 2, rect[1] + rect[3] / 2);
    }
    // Types into whatever has the keyboard focus; the field reports what it received.
    void typeAndExpect(const std::string& typed, const std::string& fieldText) {
        ASSERT_EQ(x->run({"xdotool", "type", "--delay", "30", typed}), 0);
        const auto line = lineStarting(*field, "text " + fieldText);
        ASSERT_TRUE(line) << "the field did not receive the keys";
    }
    // The field's window lies under most of the screen, so that what shows through the overlay
    // is a window, not the root.
    void spreadField() {
        const std::string id = std::to_string(fieldWindow);
        ASSERT_EQ(x->run({"xdotool", "windowmove", "--sync", id, "100", "0"}), 0);
        ASSERT_EQ(x->run({"xdotool", "windowsize", "--sync", id, "1150", "900"}), 0);
    }
    // The badge and the card shown over the spread field, with their three panels; `area` holds
    // both with room for the panels' margins around them.
    void showCardOverTheField(Rect& card, Rect& badge, Rect& area, std::vector<long>& panels) {
        spreadField();
        command("watch 460 345", "shown");
        command("ready", "shown");
        card = rectOf(where("card"));
        badge = rectOf(where("badge"));
        ASSERT_GT(card.h, 0);
        panels = where("panels");
        ASSERT_EQ(panels.size(), 3u);
        area = Rect{card.x - 40, badge.y - 24, card.w + 80, card.bottom() + 50 - (badge.y - 24)};
    }
};

TEST_F(OverlayDesktop, FieldKeepsTheFocusWhileTheOverlayIsShownMovedAndClicked) {
    EXPECT_EQ(focusedWindow(), fieldWindow);
    const long caretX = fieldRect[0] + 260, caretY = fieldRect[1] + fieldRect[3] / 2;

    // Shown.
    command("watch " + std::to_string(caretX) + " " + std::to_string(caretY), "shown");
    EXPECT_EQ(focusedWindow(), fieldWindow);
    const auto panels = where("panels");
    ASSERT_EQ(panels.size(), 3u);
    // The panels are tooltip-type windows that refuse the input focus.
    std::string hints;
    x->run({"xprop", "-id", std::to_string(panels[0]), "_NET_WM_WINDOW_TYPE", "WM_HINTS"}, &hints);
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

TEST_F(OverlayDesktop, ClicksReachTheCardAboveTheCaretAndPassThroughTheReviewPanelsMargins) {
    spreadField();
    // Near the foot of the screen the card has no room below the caret: it opens above, and
    // grows upwards as the rewrite comes in.
    command("watch 460 990", "shown");
    command("streaming", "shown");
    const Rect card = rectOf(where("card")), badge = rectOf(where("badge"));
    ASSERT_GT(card.h, 0);
    ASSERT_LT(card.bottom(), badge.y) << "the card is not above the caret";
    click(where("dismiss"));
    ASSERT_TRUE(lineStarting(*overlay, "dismiss")) << overlay->errorOutput();
    command("ready", "shown");
    // The foot of Accept, at the foot of the card that grew.
    const Rect accept = rectOf(where("accept"));
    clickAt(accept.x + accept.w / 2, accept.bottom() - 3);
    ASSERT_TRUE(lineStarting(*overlay, "accept")) << overlay->errorOutput();

    // The review panel at the top right: its left margin lets the click through to the field,
    // its card takes it.
    command("review", "shown");
    const Rect review = rectOf(where("review"));
    ASSERT_GT(review.h, 100);
    const long marginX = review.x + 10, marginY = review.y + review.h / 2;
    clickAt(marginX, marginY);
    const auto pressed = lineStarting(*field, "pressed");
    ASSERT_TRUE(pressed) << "the click in the margin did not reach the window below";
    EXPECT_EQ(numbers(*pressed), (std::vector<long>{marginX, marginY}));
    click(where("polished"));
    ASSERT_TRUE(lineStarting(*overlay, "chose polished")) << overlay->errorOutput();
}

TEST_F(OverlayDesktop, WithoutACompositorTheWindowsShowOnlyWhatTheyDraw) {
    Rect card, badge, area;
    std::vector<long> panels;
    showCardOverTheField(card, badge, area, panels);
    if (HasFatalFailure())
        return;
    const auto shot = testing::renderFolder() / "overlay-without-compositor.png";
    command("grab " + std::to_string(area.x) + " " + std::to_string(area.y) + " " + std::to_string(area.w) +
                " " + std::to_string(area.h) + " " + shot.string(),
            "grabbed");
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    auto at = [&](long rx, long ry) { return image.pixelColor(int(rx - area.x), int(ry - area.y)); };
    auto distance = [](QColor a, QColor b) {
        return std::max(
            {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // Below the card panel's margin: the field's window.
    const QColor below = at(area.x + 4, area.bottom() - 4);
    ASSERT_GT(distance(below, Qt::black), 100) << "no window below the overlay";
    struct Spot {
        const char* what;
        long x, y;
    };
    const std::vector<Spot> through = {
        {"card, top-left corner", card.x + 1, card.y + 1},
        {"card, top-right corner", card.right() - 2, card.y + 1},
        {"card, bottom-left corner", card.x + 1, card.bottom() - 2},
        {"card, bottom-right corner", card.right() - 2, card.bottom() - 2},
        {"card panel, side margin", card.x - 12, card.y + card.h / 2},
        {"card panel, shadow below", card.x + card.w / 2, card.bottom() + 20},
        {"badge, top-left corner", badge.x + 1, badge.y + 1},
        {"badge, bottom-right corner", badge.right() - 2, badge.bottom() - 2},
        {"badge panel, margin", badge.x - 6, badge.y + badge.h / 2},
    };
    for (const Spot& spot : through)
        EXPECT_LE(distance(at(spot.x, spot.y), below), 8)
            << spot.what << " shows " << at(spot.x, spot.y).name().toStdString() << ", not the window below ("
            << below.name().toStdString() << "): " << shot;
    // Inside, the card's own opaque fill.
    EXPECT_LE(distance(at(card.right() - 30, card.y + 5), QColor::fromRgbF(0.985f, 0.985f, 0.99f)), 4)
        << at(card.right() - 30, card.y + 5).name().toStdString();

    // The windows are shaped to what they draw.
    testing::X11Probe probe(x->display());
    ASSERT_TRUE(probe.isConnected());
    EXPECT_TRUE(probe.isShaped(panels[0]) && probe.isShaped(panels[1]));
}

// Without a compositing manager, ten accepts in a row: at no frame of the badge's applied burst
// (its rings, its words-saved tag coming and going, its panel growing) does a point around the
// badge turn black.
TEST_F(OverlayDesktop, AcceptsShowNoBlackWithoutACompositor) {
    spreadField();
    if (HasFatalFailure())
        return;
    testing::X11Probe probe(x->display());
    ASSERT_TRUE(probe.isConnected());
    ASSERT_FALSE(probe.isCompositorSelectionOwned());
    for (int accept = 1; accept <= 10; ++accept) {
        SCOPED_TRACE("accept " + std::to_string(accept));
        command("watch 460 345", "shown");
        const Rect badge = rectOf(where("badge"));
        ASSERT_GT(badge.w, 0);
        // The badge with room for its rings and its tag on either side.
        const Rect area{badge.x - 130, badge.y - 70, badge.w + 260, badge.h + 140};
        const auto worst = testing::renderFolder() / ("accept-" + std::to_string(accept) + "-worst.png");
        ASSERT_TRUE(overlay->write("applied " + std::to_string(accept) + " " + std::to_string(area.x) + " " +
                                   std::to_string(area.y) + " " + std::to_string(area.w) + " " +
                                   std::to_string(area.h) + " " + worst.string() + "\n"));
        const auto line = lineStarting(*overlay, "frames ");
        ASSERT_TRUE(line) << overlay->errorOutput();
        // "frames <count> black <most> at <frame>"
        std::istringstream in(*line);
        std::string word;
        int frames = 0, black = -1, at = -1;
        in >> word >> frames >> word >> black >> word >> at;
        EXPECT_GT(frames, 10) << *line;
        EXPECT_EQ(black, 0) << "black points at frame " << at << " of " << frames << ": " << worst;
    }
}

// A compositing manager starts after the overlay is shown and quits again: at each change the
// panels take on the way the screen shows them, so that no black shows around or in the badge and
// the card, their shadow margins included. xcompmgr blends the windows it draws; with -a it lets
// the server draw them, which blends nothing, so the panels stay shaped as without one.
TEST_F(OverlayDesktop, ACompositorThatComesAndGoesLeavesNoBlack) {
    const std::filesystem::path xcompmgr = "/usr/bin/xcompmgr";
    if (!std::filesystem::exists(xcompmgr))
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps)";
    Rect card, badge, area;
    std::vector<long> panels;
    showCardOverTheField(card, badge, area, panels);
    if (HasFatalFailure())
        return;

    // What the screen shows there once it stops changing (the compositing manager paints after
    // the windows do).
    int shots = 0;
    auto settled = [&](const std::string& name) {
        QImage last;
        QImage image;
        testing::waitUntil(
            [&] {
                const auto file =
                    testing::renderFolder() / ("compositor-shot-" + std::to_string(++shots % 2) + ".png");
                command("grab " + std::to_string(area.x) + " " + std::to_string(area.y) + " " +
                            std::to_string(area.w) + " " + std::to_string(area.h) + " " + file.string(),
                        "grabbed");
                last = std::exchange(image, QImage(QString::fromStdString(file.string())));
                return !last.isNull() && last == image;
            },
            std::chrono::seconds(15));
        image.save(QString::fromStdString((testing::renderFolder() / (name + ".png")).string()));
        return image;
    };
    // Black points: around the card and the badge, in the card's rounded corners, and anywhere in
    // the badge (its glyph is white on the accent).
    auto blackPoints = [&](const QImage& image) {
        auto black = [](QColor c) { return std::max({c.red(), c.green(), c.blue()}) < 40; };
        auto corner = [](const Rect& r, long px, long py) {
            const long dx = std::min(px - r.x, r.right() - 1 - px),
                       dy = std::min(py - r.y, r.bottom() - 1 - py);
            return dx < 0 || dy < 0 || dx + dy < 3;
        };
        std::string found;
        int count = 0;
        for (int iy = 0; iy < image.height(); ++iy)
            for (int ix = 0; ix < image.width(); ++ix) {
                const long px = area.x + ix, py = area.y + iy;
                if (!corner(card, px, py) || !black(image.pixelColor(ix, iy)))
                    continue;
                if (++count <= 5)
                    found += " (" + std::to_string(px) + "," + std::to_string(py) + ")";
            }
        return count == 0 ? std::string() : std::to_string(count) + " black points, at" + found;
    };
    testing::X11Probe probe(x->display());
    ASSERT_TRUE(probe.isConnected());
    // A panel gets a window of another kind when blending starts or stops: the windows as they
    // are now.
    auto shapes = [&] {
        const auto now = where("panels");
        return now.size() == 3 ? std::pair(probe.isShaped(now[0]), probe.isShaped(now[1]))
                               : std::pair(false, false);
    };
    auto shaped = [&] { return shapes() == std::pair(true, true); };
    auto unshaped = [&] { return shapes() == std::pair(false, false); };
    ASSERT_TRUE(shaped());
    EXPECT_EQ(blackPoints(settled("compositor-none")), "");

    struct Compositor {
        const char* name;
        std::vector<std::string> arguments;
        bool blends;
    };
    for (const Compositor& c : {Compositor{"xcompmgr", {}, true}, Compositor{"xcompmgr-a", {"-a"}, false}}) {
        SCOPED_TRACE(c.name);
        auto compositor = std::make_unique<ChildProcess>(xcompmgr, c.arguments, clientEnvironment());
        ASSERT_TRUE(
            testing::waitUntil([&] { return probe.isCompositorSelectionOwned(); }, std::chrono::seconds(15)))
            << compositor->errorOutput();
        if (c.blends) {
            EXPECT_TRUE(testing::waitUntil(unshaped, std::chrono::seconds(15)));
        }
        EXPECT_EQ(blackPoints(settled(std::string("compositor-") + c.name + "-started")), "");
        EXPECT_EQ(shaped(), !c.blends);

        compositor.reset();
        ASSERT_TRUE(testing::waitUntil([&] { return !probe.isCompositorSelectionOwned(); },
                                       std::chrono::seconds(15)));
        EXPECT_TRUE(testing::waitUntil(shaped, std::chrono::seconds(15)));
        EXPECT_EQ(blackPoints(settled(std::string("compositor-") + c.name + "-stopped")), "");
    }
}

// An editor whose line above the caret's line is full of descenders ("gjpqy"), its caret at the end
// of the short last line.
struct OverlayEditorDesktop : OverlayDesktop {
    OverlayEditorDesktop() { fieldArguments = {"--editor"}; }
};

// Twenty suggestions accepted from the card, each followed by the applied check with its rings and
// its words-saved tag and then the badge again, some with a first-use tip in the pill. The overlay
// program looks at the screen after each of its own requests that can change it (ScreenFrames:
// over its own X connection, which the server answers in order, so every state the screen passes
// through is seen, however fast or slow the frames come). In no picture does a point turn black,
// nor does any point of text ink change on the caret's line or above it. With xcompmgr, which
// draws the screen after the overlay does, the pictures show what it drew last.
TEST_F(OverlayEditorDesktop, AcceptedChecksCoverNoTextAboveAndShowNoBlackInAnyPicture) {
    const auto caretLine = lineStarting(*field, "caret ");
    ASSERT_TRUE(caretLine) << field->errorOutput();
    const auto c = numbers(*caretLine);
    ASSERT_EQ(c.size(), 5u);
    const Rect caret{c[0], c[1], c[2], c[3]};
    const long lineStart = c[4];
    ASSERT_GT(caret.h, 8);
    // Two lines above the caret's down to well below it, across the editor: the badge, its rings,
    // its tag and its pill lie in there.
    const Rect area{fieldRect[0], caret.y - 2 * caret.h - 6, fieldRect[2], 3 * caret.h + 6 + 14};
    testing::X11Probe probe(x->display());
    ASSERT_TRUE(probe.isConnected());
    ASSERT_FALSE(probe.isCompositorSelectionOwned());
    const auto folder = testing::renderFolder() / "accepts";
    std::filesystem::create_directories(folder);
    command("frames " + std::to_string(area.x) + " " + std::to_string(area.y) + " " + std::to_string(area.w) +
                " " + std::to_string(area.h) + " " + std::to_string(caret.bottom()) + " " + folder.string(),
            "framing");
    command("caret " + std::to_string(caret.x) + " " + std::to_string(caret.y) + " " +
                std::to_string(caret.w) + " " + std::to_string(caret.h) + " " + std::to_string(lineStart),
            "shown");

    struct Compositing {
        const char* name;
        int accepts;
    };
    const std::filesystem::path xcompmgr = "/usr/bin/xcompmgr";
    int accept = 0;
    for (const Compositing& compositing : {Compositing{"none", 20}, Compositing{"xcompmgr", 5}}) {
        SCOPED_TRACE(compositing.name);
        std::unique_ptr<ChildProcess> compositor;
        if (compositing.name == std::string("xcompmgr")) {
            if (!std::filesystem::exists(xcompmgr))
                continue;
            compositor =
                std::make_unique<ChildProcess>(xcompmgr, std::vector<std::string>{}, clientEnvironment());
            ASSERT_TRUE(testing::waitUntil([&] { return probe.isCompositorSelectionOwned(); },
                                           std::chrono::seconds(15)))
                << compositor->errorOutput();
        }
        for (int k = 1; k <= compositing.accepts; ++k) {
            ++accept;
            SCOPED_TRACE("accept " + std::to_string(accept));
            const char* tip = accept % 10 == 0 ? "totals" : accept % 5 == 1 ? "shortcut" : "none";
            ASSERT_TRUE(overlay->write("accept " + std::to_string(accept) + " " + tip + "\n"));
            const auto line = lineStarting(*overlay, "accepted ");
            ASSERT_TRUE(line) << overlay->errorOutput();
            // "accepted pictures <n> black <most> at <i> covered <most> at <i> ink <points>"
            std::istringstream in(*line);
            std::string word;
            int pictures = 0, black = -1, blackAt = -1, covered = -1, coveredAt = -1, ink = 0;
            in >> word >> word >> pictures >> word >> black >> word >> blackAt >> word >> covered >> word >>
                coveredAt >> word >> ink;
            EXPECT_GT(pictures, 20) << *line;
            EXPECT_GT(ink, 1000) << "no text under the overlay: " << *line;
            const std::string name = folder / ("accept-" + std::to_string(accept));
            EXPECT_EQ(black, 0) << "black points in picture " << blackAt << " of " << pictures << ": " << name
                                << "-black.png";
            EXPECT_EQ(covered, 0) << "text ink covered in picture " << coveredAt << " of " << pictures << ": "
                                  << name << "-covered.png";
        }
    }
}

TEST_F(OverlayDesktop, CardAndReviewCardNameTheirPartsOverAtSpi) {
    command("watch 460 345", "shown");
    command("ready", "shown");
    command("review", "shown");
    struct Expected {
        const char* name;
        const char* description;
        const char* text;
        bool button;
    };
    const std::vector<Expected> expected = {
        {"Corvelle suggestion", "", "", false},
        {"Suggested rewrite", "", "", false},
        {"Show changes", "", "", true},
        {"Show clean text", "", "", true},
        {"Close suggestion", "Close", "", true},
        {"Suggested text", "", "Hello, here is the field's text", false},
        {"Shorter.", "", "", false},
        {"Dismiss suggestion", "Escape", "", true},
        {"Accept suggestion", "Replaces your text with the rewrite. Control-Alt-Return", "", true},
        {"Hide suggested rewrite", "", "", true},
        {"Corvelle message review", "", "", false},
        {"Claude Code wants to send to Slack", "", "", false},
        {"Polished message", "", "Heads up: the deploy is done.", false},
        {"Send original", "", "", true},
        {"Send polished", "", "", true},
    };
    AtSpiReader reader(x->accessibilityBusAddress());
    std::vector<AtSpiNode> nodes;
    auto missing = [&] {
        std::vector<std::string> absent;
        for (const Expected& e : expected) {
            const bool found = std::any_of(nodes.begin(), nodes.end(), [&](const AtSpiNode& node) {
                return node.name == QString::fromUtf8(e.name) &&
                       node.description == QString::fromUtf8(e.description) &&
                       node.text == QString::fromUtf8(e.text) && node.role.contains("button") == e.button;
            });
            if (!found)
                absent.push_back(e.name);
        }
        return absent;
    };
    const bool complete = testing::waitUntil(
        [&] {
            nodes = reader.application(QStringLiteral("OverlayFocusOverlay"));
            return missing().empty();
        },
        std::chrono::seconds(15));
    std::string absent;
    for (const auto& name : missing())
        absent += " \"" + name + "\"";
    EXPECT_TRUE(complete) << "missing:" << absent << "\nthe overlay's tree:\n" << describe(nodes);
    std::cout << "The overlay over AT-SPI:\n" << describe(nodes);
}

} // namespace
} // namespace corvelle
