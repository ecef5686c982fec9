#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleUIKit/Drawing.h"
#include "Support/ImageDifference.h"
#include "Support/QtApp.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// A timeline and its scene on the manual clock, the scene following every change as a page
// does; frames are sampled at 60 a second. What a scene makes ahead for the phase entered is made
// as a window's quiet frames make it: one piece a frame.
template <typename Timeline, typename Scene> class Player {
public:
    explicit Player(Timeline& timeline, bool reduceMotion = false) : timeline_(timeline), scene_(timeline) {
        platform_.install();
        start_ = platform_.clock().now();
        timeline.setReduceMotion(reduceMotion);
        QObject::connect(&timeline, &Timeline::changed, [this, reduceMotion](OnboardingAnimation animation) {
            scene_.follow(animation, platform_.clock().now(), reduceMotion, false);
            if constexpr (requires { scene_.workAhead(2.0, Appearance::light); })
                ahead_ = scene_.workAhead(2, Appearance::light);
        });
    }
    ~Player() {
        timeline_.disappear();
        Platform::reset();
    }

    Scene& scene() { return scene_; }
    Clock::TimePoint now() { return platform_.clock().now(); }
    double seconds() { return std::chrono::duration<double>(now() - start_).count(); }
    // One frame later.
    void frame() {
        platform_.clock().advance(16667us);
        if (!ahead_.empty()) {
            const std::function<void()> work = std::move(ahead_.front());
            ahead_.erase(ahead_.begin());
            work();
        }
    }
    void advanceTo(double at) {
        platform_.clock().advance(
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(at - seconds())));
    }

private:
    testing::GuiAppFirst app_;
    ScriptedPlatform platform_;
    Timeline& timeline_;
    Scene scene_;
    Clock::TimePoint start_;
    std::vector<std::function<void()>> ahead_;
};

double distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

TEST(OnboardingDemoFrames, BeforeAfterWordsNeverJumpBackwards) {
    OnboardingBeforeAfterTimeline timeline;
    Player<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene> player(timeline);
    timeline.appear();
    // The "Manager" example, frame by frame until it has settled.
    std::map<int, QPointF> last;
    std::set<int> addedShown;
    double largestStep = 0;
    while (player.seconds() < 10.9) {
        player.frame();
        std::map<int, QPointF> positions, drawn;
        std::set<int> goingElsewhere; // drawn fading where it was while it comes in at its new place
        for (const auto& word : player.scene().words(player.now()))
            if (word.leaving && word.opacity > 0.001)
                goingElsewhere.insert(word.token.id);
        for (const auto& word : player.scene().words(player.now())) {
            if (word.leaving)
                continue;
            positions[word.token.id] = word.frame.topLeft();
            if (word.opacity > 0.001 && !goingElsewhere.count(word.token.id))
                drawn[word.token.id] = word.frame.topLeft();
            if (word.token.kind == OnboardingEditSegment::Kind::add && word.presence > 0)
                addedShown.insert(word.token.id);
        }
        // Added words, once shown, stay until the example settles.
        for (int id : addedShown)
            EXPECT_TRUE(positions.count(id)) << "word " << id << " went at " << player.seconds() << " s";
        // Words on screen glide to their new places; none teleports between two frames (one that
        // changes lines fades out and comes in again instead).
        for (const auto& [id, at] : drawn)
            if (last.count(id))
                largestStep = std::max(largestStep, distance(at, last[id]));
        last = drawn;
    }
    EXPECT_EQ(addedShown.size(), 12u); // every added word of the example
    EXPECT_LT(largestStep, 40.0);
    EXPECT_GT(largestStep, 0.5); // and they did move
    // Settled: the rewrite in reading order.
    QStringList shown;
    for (const auto& word : player.scene().words(player.now()))
        if (!word.leaving)
            shown.append(word.token.text);
    EXPECT_EQ(shown.join(' '), OnboardingEditExample::all()[0].revised);
}

TEST(OnboardingDemoFrames, BeforeAfterCutWordsLeaveAfterTheStrikeDrawsIn) {
    OnboardingBeforeAfterTimeline timeline;
    Player<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene> player(timeline);
    timeline.appear();
    // Beat 0 marks "Hey, sorry to bother you," at 1.1 s; the strike draws in over the ease-out.
    player.advanceTo(1.1 + 1.0 / 60);
    auto marked = [&](int id) {
        for (const auto& word : player.scene().words(player.now()))
            if (word.token.id == id)
                return std::optional<double>(word.marked);
        return std::optional<double>();
    };
    const double early = marked(1000).value();
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 0.5);
    player.advanceTo(2.09);
    EXPECT_NEAR(marked(1000).value(), 1.0, 1e-3);
    // At 2.1 s the beat applies: the word leaves, drawn while it goes, then it is gone.
    player.advanceTo(2.1 + 1.0 / 60);
    std::optional<double> leaving;
    for (const auto& word : player.scene().words(player.now()))
        if (word.token.id == 1000 && word.leaving)
            leaving = word.presence;
    ASSERT_TRUE(leaving.has_value());
    EXPECT_GT(*leaving, 0.0);
    player.advanceTo(2.8);
    EXPECT_FALSE(marked(1000).has_value());
}

TEST(OnboardingDemoFrames, BeforeAfterExampleChangeReplacesTheMessageAsAWhole) {
    OnboardingBeforeAfterTimeline timeline;
    Player<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene> player(timeline);
    timeline.appear();
    player.advanceTo(3);
    timeline.selectExample(2);
    player.frame();
    std::set<int> examples;
    for (const auto& word : player.scene().words(player.now()))
        examples.insert(word.example);
    EXPECT_EQ(examples, (std::set<int>{0, 2})); // the old message still leaving
    player.advanceTo(4.5);
    examples.clear();
    for (const auto& word : player.scene().words(player.now()))
        examples.insert(word.example);
    EXPECT_EQ(examples, (std::set<int>{2}));
}

// Every frame of all five examples, one after another: no word's ink is drawn over another's.
// Cut words fade before the words after them close up, added words wait for their place, a word
// that changes lines does not slide across the others, and the next example's message waits for
// the last one to go.
TEST(OnboardingDemoFrames, BeforeAfterNeverDrawsTwoWordsOverEachOther) {
    const QFontMetricsF metrics(Drawing::font(OnboardingBeforeAfterScene::wordFontSize));
    for (const bool reduceMotion : {false, true}) {
        OnboardingBeforeAfterTimeline timeline;
        Player<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene> player(timeline, reduceMotion);
        timeline.appear();
        QStringList overlaps;
        std::set<int> examplesSeen;
        std::map<QString, QRectF> glyphs;
        while (player.seconds() < 5 * 16.14 + 1) {
            player.frame();
            std::vector<std::pair<QString, QRectF>> drawn;
            for (const auto& word : player.scene().words(player.now())) {
                if (word.opacity <= 0.001)
                    continue;
                examplesSeen.insert(word.example);
                auto glyph = glyphs.find(word.token.text);
                if (glyph == glyphs.end())
                    glyph = glyphs.emplace(word.token.text, metrics.tightBoundingRect(word.token.text)).first;
                const QRectF ink =
                    glyph->second.translated(word.frame.left(), word.frame.top() + metrics.ascent());
                drawn.push_back({word.token.text, word.transform.mapRect(ink)});
            }
            for (std::size_t i = 0; i < drawn.size(); ++i)
                for (std::size_t j = i + 1; j < drawn.size(); ++j)
                    if (drawn[i].second.intersects(drawn[j].second))
                        overlaps.append(QStringLiteral("\"%1\" over \"%2\" at %3 s")
                                            .arg(drawn[i].first, drawn[j].first)
                                            .arg(player.seconds(), 0, 'f', 3));
        }
        EXPECT_EQ(examplesSeen.size(), 5u);
        EXPECT_TRUE(overlaps.isEmpty())
            << (reduceMotion ? "reduce motion: " : "") << overlaps.size()
            << " overlapping pairs, first: " << overlaps.mid(0, 8).join("; ").toStdString();
    }
}

TEST(OnboardingDemoFrames, LiveDemoPointerReachesAcceptAndTheCardLeavesBeforeItGoes) {
    OnboardingLiveDemoTimeline timeline;
    Player<OnboardingLiveDemoTimeline, OnboardingLiveDemoScene> player(timeline);
    timeline.appear();
    const QRectF accept = player.scene().acceptFrame();
    const QPointF target(accept.center().x() - 2, accept.center().y() - 2);

    // The pointer appears at 23.728 s and travels on its curve, off the straight line.
    player.advanceTo(23.728 + 1.0 / 60);
    auto frame = player.scene().frame(player.now());
    ASSERT_TRUE(frame.pointerTip.has_value());
    const QPointF from = *frame.pointerTip;
    EXPECT_LT(frame.pointerOpacity, 1.0);
    double bow = 0;
    double previous = distance(from, target);
    while (player.seconds() < 24.97) {
        player.frame();
        frame = player.scene().frame(player.now());
        const double left = distance(*frame.pointerTip, target);
        EXPECT_LE(left, previous + 0.5); // always closing in (the spring barely overshoots)
        previous = left;
        // Distance from the straight line between start and target.
        const QLineF line(from, target);
        const QPointF p = *frame.pointerTip;
        const double cross =
            std::abs((line.dx() * (from.y() - p.y()) - (from.x() - p.x()) * line.dy())) / line.length();
        bow = std::max(bow, cross);
    }
    EXPECT_LT(distance(*frame.pointerTip, target), 0.5);
    EXPECT_GT(bow, 10.0);
    // Pressed, it shrinks about its tip, which stays on Accept.
    player.advanceTo(25.05);
    frame = player.scene().frame(player.now());
    EXPECT_LT(frame.pointerScale, 0.95);
    EXPECT_LT(distance(*frame.pointerTip, target), 0.5);

    // Accepted at 25.118 s: the card is still drawn, fading and shrinking, for some frames.
    player.advanceTo(25.118);
    int leavingFrames = 0;
    double lastPresence = 1;
    while (player.seconds() < 26) {
        player.frame();
        frame = player.scene().frame(player.now());
        if (!frame.cardPresence)
            break;
        ++leavingFrames;
        // Fading all the way (the spring may dip a hair below nothing before it settles).
        const double opacity = std::max(*frame.cardPresence, 0.0);
        EXPECT_LE(opacity, lastPresence + 1e-9);
        lastPresence = opacity;
    }
    EXPECT_GE(leavingFrames, 5);
    EXPECT_FALSE(frame.cardPresence.has_value());
    // The pointer fades out 0.5 s after the accept and is then gone.
    player.advanceTo(25.618 + 0.1);
    frame = player.scene().frame(player.now());
    ASSERT_TRUE(frame.pointerTip.has_value());
    EXPECT_LT(frame.pointerOpacity, 1.0);
    player.advanceTo(26.2);
    EXPECT_FALSE(player.scene().frame(player.now()).pointerTip.has_value());
}

TEST(OnboardingDemoFrames, LiveDemoSentMessagePushesTheOthersUpAndLeavesOnReset) {
    OnboardingLiveDemoTimeline timeline;
    Player<OnboardingLiveDemoTimeline, OnboardingLiveDemoScene> player(timeline);
    timeline.appear();
    player.advanceTo(27.2);
    auto topOf = [&](int number) {
        for (const auto& item : player.scene().frame(player.now()).messages)
            if (item.key == number)
                return item.frame.top();
        return -1.0;
    };
    const double before = topOf(2);
    player.advanceTo(27.218 + 1.0 / 60);
    const double moving = topOf(2);
    EXPECT_LT(moving, before);
    player.advanceTo(28.5);
    EXPECT_LT(topOf(2), moving);
    // The loop's reset takes the new messages away with its 0.3 s ease-out.
    player.advanceTo(32.518 + 0.1);
    bool leaving = false;
    for (const auto& item : player.scene().frame(player.now()).messages)
        leaving = leaving || (item.key == 3 && item.leaving);
    EXPECT_TRUE(leaving);
    player.advanceTo(33);
    EXPECT_EQ(player.scene().frame(player.now()).messages.size(), 2u);
}

TEST(OnboardingDemoFrames, AgentsChipTravelsTheWireAndTheCardShrinksIntoTheNode) {
    OnboardingAgentsTimeline timeline;
    Player<OnboardingAgentsTimeline, OnboardingAgentsScene> player(timeline);
    timeline.appear();
    const double width = player.scene().size().width();
    // Sending at 7.735 s: the chip slides from the terminal to the node in 0.8 s.
    player.advanceTo(7.735);
    double lastX = player.scene().frame(player.now()).chipCentre.x();
    EXPECT_DOUBLE_EQ(lastX, 282);
    while (player.seconds() < 8.6) {
        player.frame();
        const auto frame = player.scene().frame(player.now());
        EXPECT_GE(frame.chipCentre.x(), lastX);
        EXPECT_DOUBLE_EQ(frame.chipCentre.y(), 262);
        lastX = frame.chipCentre.x();
    }
    EXPECT_NEAR(lastX, width / 2, 0.01);
    // Caught at 8.735 s: the card springs up from the node.
    player.advanceTo(8.735 + 1.0 / 60);
    auto frame = player.scene().frame(player.now());
    ASSERT_TRUE(frame.cardPresence.has_value());
    EXPECT_LT(*frame.cardPresence, 1.0);
    EXPECT_NEAR(frame.chipOpacity, 1, 0.2); // fading out on the node
    player.advanceTo(10);
    frame = player.scene().frame(player.now());
    EXPECT_NEAR(*frame.cardPresence, 1.0, 1e-3);
    EXPECT_NEAR(frame.held, 1.0, 1e-3);
    // Delivering at 13.535 s: the card shrinks into the node before it goes; the chip goes on.
    player.advanceTo(13.535 + 0.1);
    frame = player.scene().frame(player.now());
    ASSERT_TRUE(frame.cardPresence.has_value());
    EXPECT_GT(*frame.cardPresence, 0.0);
    EXPECT_LT(*frame.cardPresence, 1.0);
    player.advanceTo(14.335);
    frame = player.scene().frame(player.now());
    EXPECT_FALSE(frame.cardPresence.has_value());
    EXPECT_NEAR(frame.chipCentre.x(), width - 282, 0.01);
}

template <typename Scene> QSizeF sceneSize(const Scene& scene, Clock::TimePoint) {
    return scene.size();
}
// The before/after scene is as high as its words and chips are at that instant.
QSizeF sceneSize(const OnboardingBeforeAfterScene& scene, Clock::TimePoint now) {
    return {scene.width(), scene.height(now)};
}

// A scene's frame at the player's time, 2 pixels a point on the page's paper, drawn from its
// kept layers or, with `direct`, with every layer's content drawn straight.
template <typename Scene>
QImage sceneFrame(Scene& scene, Clock::TimePoint now, Appearance appearance, bool direct) {
    QImage image((sceneSize(scene, now) + QSizeF(80, 80)).toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Theme::paper().resolved(appearance));
    OnboardingLayerCache::setDirect(direct);
    QPainter painter(&image);
    painter.translate(40, 40);
    scene.paint(painter, now, {appearance, false});
    painter.end();
    OnboardingLayerCache::setDirect(false);
    return image;
}

// Each moment whose frames blend kept pictures, played on the manual clock: every fourth frame,
// in the light and then the dark scheme, the layered frame looks like the frame drawn straight.
// The scheme changes from frame to frame, so a layer kept from the other scheme would show.
template <typename Timeline, typename Scene>
void compareLayeredFrames(const char* moment, double from, double to) {
    SCOPED_TRACE(moment);
    Timeline timeline;
    Player<Timeline, Scene> player(timeline);
    timeline.appear();
    player.advanceTo(from);
    int compared = 0;
    while (player.seconds() < to) {
        for (int k = 0; k < 4; ++k)
            player.frame();
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const double d =
                testing::largestTileDifference(sceneFrame(player.scene(), player.now(), appearance, false),
                                               sceneFrame(player.scene(), player.now(), appearance, true));
            EXPECT_LT(d, 16) << "at " << player.seconds() << " s, "
                             << (appearance == Appearance::dark ? "dark" : "light");
            ++compared;
        }
    }
    EXPECT_GE(compared, 6);
}

struct LayeredMoment {
    const char* name;
    void (*compare)(const char* moment, double from, double to);
    double from;
    double to;
};

void PrintTo(const LayeredMoment& moment, std::ostream* out) {
    *out << moment.name;
}

// One test a moment: each draws every frame twice in both schemes, which takes a while on a
// busy machine.
class LayeredFrames : public ::testing::TestWithParam<LayeredMoment> {};

TEST_P(LayeredFrames, LookLikeTheFramesDrawnStraight) {
    const LayeredMoment& moment = GetParam();
    moment.compare(moment.name, moment.from, moment.to);
}

constexpr auto beforeAfter = &compareLayeredFrames<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene>;
constexpr auto agents = &compareLayeredFrames<OnboardingAgentsTimeline, OnboardingAgentsScene>;
constexpr auto liveDemo = &compareLayeredFrames<OnboardingLiveDemoTimeline, OnboardingLiveDemoScene>;

INSTANTIATE_TEST_SUITE_P(OnboardingDemoFrames, LayeredFrames,
                         ::testing::Values(
                             // The words of the fourth beat blur in and out.
                             LayeredMoment{"beforeAfterBeat", beforeAfter, 9.1, 9.5},
                             // The principles open and close under the ring's turns; between the
                             // beats the card and its words stand still.
                             LayeredMoment{"beforeAfterChips", beforeAfter, 2.85, 3.2},
                             LayeredMoment{"beforeAfterStill", beforeAfter, 1.6, 1.9},
                             // The card opens over panes that dim and blur; the hold goes on into the polish.
                             LayeredMoment{"agentsCaught", agents, 8.735, 9.3},
                             LayeredMoment{"agentsPolishing", agents, 10.3, 10.45},
                             // The polished message slides in and the others move up; the loop
                             // starts over, the terminal's blocks and the reply leaving.
                             LayeredMoment{"agentsDelivered", agents, 14.335, 14.7},
                             LayeredMoment{"agentsStartsOver", agents, 20.3, 20.65},
                             // Accepted: the typed line blurs out as the rewrite blurs in, the card leaving.
                             LayeredMoment{"liveDemoAccept", liveDemo, 25.1, 25.5},
                             // Sent: the message rises in, blurred, and the others move up.
                             LayeredMoment{"liveDemoSent", liveDemo, 27.2, 27.55}),
                         [](const ::testing::TestParamInfo<LayeredMoment>& info) {
                             return std::string(info.param.name);
                         });

// What the agents scene makes ahead, in frames painted as a page paints them, serves the moments
// it was made for: the card opening over the dimmed, blurred panes, the polish swapping the card's
// content as it grows and the polished card standing, the polished message landing. Every eighth
// frame of them looks like the frame drawn straight.
TEST(OnboardingDemoFrames, AgentsMomentsMadeAheadLookLikeTheFramesDrawnStraight) {
    OnboardingAgentsTimeline timeline;
    Player<OnboardingAgentsTimeline, OnboardingAgentsScene> player(timeline);
    timeline.appear();
    const struct {
        double from, to;
        bool compared;
    } spans[] = {
        {7.7, 8.0, false},   // the send
        {8.7, 9.1, true},    // the card opens
        {9.3, 9.6, false},   // the hold
        {10.3, 11.0, true},  // the polish
        {13.5, 13.9, false}, // the delivery
        {14.3, 14.6, true},  // the message lands
    };
    // A frame painted as the page does, on a device of 2 pixels a point; the compared ones on a
    // whole picture of the scene.
    const auto paintFrame = [&] {
        QImage pixel(2, 2, QImage::Format_ARGB32_Premultiplied);
        pixel.setDevicePixelRatio(2);
        QPainter painter(&pixel);
        player.scene().paint(painter, player.now(), {Appearance::light, false});
    };
    int frames = 0, compared = 0;
    for (const auto& span : spans) {
        player.advanceTo(span.from);
        while (player.seconds() < span.to) {
            player.frame();
            if (!span.compared || ++frames % 8 != 0) {
                paintFrame();
                continue;
            }
            EXPECT_LT(testing::largestTileDifference(
                          sceneFrame(player.scene(), player.now(), Appearance::light, false),
                          sceneFrame(player.scene(), player.now(), Appearance::light, true)),
                      16)
                << "at " << player.seconds() << " s";
            ++compared;
        }
    }
    EXPECT_GE(compared, 9);
}

TEST(OnboardingDemoFrames, AgentsChipNeverShowsUnderReduceMotion) {
    OnboardingAgentsTimeline timeline;
    Player<OnboardingAgentsTimeline, OnboardingAgentsScene> player(timeline, true);
    timeline.appear();
    double brightest = 0;
    while (player.seconds() < 15) {
        player.advanceTo(player.seconds() + 0.05);
        brightest = std::max(brightest, player.scene().frame(player.now()).chipOpacity);
    }
    EXPECT_EQ(brightest, 0);
}

} // namespace
} // namespace corvelle
