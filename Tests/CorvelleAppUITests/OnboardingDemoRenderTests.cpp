#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"
#include "CorvelleUIKit/Drawing.h"
#include "KitTestSupport.h"

#include <QPainter>
#include <climits>
#include <functional>
#include <map>

namespace corvelle {
namespace {

using testing::near;

// Where the scenes are drawn inside the picture, in points.
constexpr double margin = 40;

// How many pixels of an area (in the scene's points) are within `tolerance` of `colour`, counting
// up to `enough`. The pictures are opaque, so their premultiplied pixels are the colours.
int pixelsOf(const QImage& image, const QRectF& area, const QColor& colour, int tolerance = 10,
             int enough = INT_MAX) {
    const double s = image.devicePixelRatio();
    const QRect pixels = QRectF((area.topLeft() + QPointF(margin, margin)) * s, area.size() * s)
                             .toAlignedRect()
                             .intersected(image.rect());
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - qRed(wanted)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(wanted)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(wanted)) <= tolerance && ++count >= enough)
                return count;
        }
    }
    return count;
}

// Whether any pixel of the area is that colour.
bool shows(const QImage& image, const QRectF& area, const QColor& colour, int tolerance = 10) {
    return pixelsOf(image, area, colour, tolerance, 1) > 0;
}

// The colour under a point of the scene.
QColor sceneColour(const QImage& image, QPointF point) {
    return testing::pixelAt(image, point + QPointF(margin, margin));
}

// Each frame a scene can be pinned at, light and dark, painted for people to look at (kit-renders),
// checked to draw something on the paper it stands on, then handed to `check` with what it shows.
template <typename Timeline, typename Scene, typename... Pinned>
void renderPinned(const std::string& name, double height,
                  const std::function<void(const QImage&, const Scene&, const Timeline&, Appearance)>& check,
                  Pinned... pinned) {
    testing::ensureGuiApp();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(name + (appearance == Appearance::dark ? " dark" : " light"));
        const QColor paper = Theme::paper().resolved(appearance);
        Timeline timeline(pinned...);
        timeline.setSnapshotMode(true);
        Scene scene(timeline);
        timeline.appear();
        scene.follow(std::nullopt, {}, false, true);
        QImage image(QSize(748 + 80, int(height) + 80) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(paper);
        QPainter painter(&image);
        painter.translate(margin, margin);
        scene.paint(painter, {}, {appearance, true});
        painter.end();
        testing::keep(image, name + (appearance == Appearance::dark ? "-dark" : "-light"));
        int drawn = 0, sampled = 0;
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16, ++sampled)
                drawn += image.pixelColor(x, y) != paper;
        EXPECT_GT(drawn, sampled / 5) << name;
        check(image, scene, timeline, appearance);
    }
}

// The live demo's chat window, 748 × 316: the sidebar 168 wide, the compose box along the bottom
// with its indicator at the right end, the suggestion card above it with its Accept pill.
TEST(OnboardingDemoRender, LiveDemoSceneAtEveryPhase) {
    using Phase = OnboardingDemoPhase;
    for (int raw = 0; raw <= 8; ++raw) {
        const Phase phase = *OnboardingDemoPhases::fromRawValue(raw);
        renderPinned<OnboardingLiveDemoTimeline, OnboardingLiveDemoScene>(
            "onboarding-live-scene-" + std::to_string(raw), OnboardingLiveDemoScene::height,
            [phase](const QImage& image, const OnboardingLiveDemoScene& scene,
                    const OnboardingLiveDemoTimeline&, Appearance appearance) {
                const double w = scene.size().width(), h = scene.size().height();
                const QColor accent = Theme::accent().resolved(appearance);
                const bool card = phase == Phase::card || phase == Phase::cursor;
                // The card: the Accept pill in the accent, and the diff with its struck words in
                // the deletion colour and the inserted ones on their band, in the card's column.
                const QRectF accept = scene.acceptFrame();
                EXPECT_EQ(shows(image, accept.adjusted(2, 2, -2, -2), accent, 6), card);
                const QRectF cardColumn(w - 14 - 384, 30, 384, h - 76 - 30);
                EXPECT_EQ(shows(image, cardColumn, Theme::del().resolved(appearance), 12), card);
                EXPECT_EQ(shows(image, cardColumn, Theme::ins().resolved(appearance), 4), card);
                // The indicator at the compose box's right end: the shimmer's accent dot or the
                // words-saved badge while reading and ready, the check on the good colour once accepted.
                const QRectF indicator(w - 12 - 12 - 58 - 8, h - 12 - 56, 58 + 8 + 12, 56);
                const bool badge = phase == Phase::reading || phase == Phase::ready || card;
                EXPECT_EQ(shows(image, indicator, accent, 6), badge);
                EXPECT_EQ(shows(image, indicator, Theme::good().resolved(appearance), 6),
                          phase == Phase::accepted);
                // The accepted rewrite sits on the inserted-words band inside the compose box.
                const QRectF compose(169 + 12, h - 12 - 56, w - 169 - 24 - 90, 56);
                EXPECT_EQ(shows(image, compose, Theme::ins().resolved(appearance), 4),
                          phase == Phase::accepted);
                // The user's sent message carries the accent "Polished" label in the conversation.
                if (!card) {
                    EXPECT_EQ(shows(image, QRectF(169, 30, w - 169, h - 30 - 80),
                                    Theme::accentText().resolved(appearance), 6),
                              phase >= Phase::sent);
                }
            },
            phase);
    }
}

// The agents stage, 748 × 316: the terminal (282 wide, near-black in both schemes) on the left,
// the chat pane on the right, the wire at y 262 with Corvelle's node at x 374, and the polish
// card standing 88 above the stage's bottom while Corvelle holds the message.
TEST(OnboardingDemoRender, AgentsSceneAtEveryPhase) {
    using Phase = OnboardingAgentPhase;
    for (int raw = 0; raw <= 8; ++raw) {
        const Phase phase = *OnboardingAgentPhases::fromRawValue(raw);
        renderPinned<OnboardingAgentsTimeline, OnboardingAgentsScene>(
            "onboarding-agents-scene-" + std::to_string(raw), OnboardingAgentsScene::height,
            [phase](const QImage& image, const OnboardingAgentsScene& scene, const OnboardingAgentsTimeline&,
                    Appearance appearance) {
                const double w = scene.size().width();
                const bool held = phase == Phase::caught || phase == Phase::polishing;
                const QColor paper = Theme::paper().resolved(appearance);
                const QColor terminal = QColor::fromRgbF(0.075f, 0.078f, 0.105f);
                // The terminal's body: near-black, dimmed to 0.9 over the paper while held.
                const QColor body =
                    held ? testing::over(Drawing::withAlpha(terminal, 0.9), paper) : terminal;
                EXPECT_TRUE(near(sceneColour(image, {276, 306}), body, 4));
                // The polish card over the node while held, on the card colour.
                const QRectF cardFrame(w / 2 - 234, 0, 468, 316 - 88);
                EXPECT_EQ(near(sceneColour(image, cardFrame.bottomLeft() + QPointF(8, -8)),
                               Theme::card().resolved(appearance), 3),
                          held);
                // Caught: the draft with its tells marked; polishing: the diff, struck and inserted.
                // (Read left of the chat pane, whose avatars take any hue.)
                const QRectF cardText(cardFrame.left() + 10, 0, w - 282 - cardFrame.left() - 10,
                                      cardFrame.bottom());
                const bool tells = shows(image, cardText, Theme::tell().resolved(appearance), 4);
                if (phase != Phase::polishing) {
                    EXPECT_EQ(tells, phase == Phase::caught);
                }
                EXPECT_EQ(shows(image, cardText, Theme::del().resolved(appearance), 12),
                          phase == Phase::polishing);
                EXPECT_EQ(shows(image, cardText, Theme::ins().resolved(appearance), 4),
                          phase == Phase::polishing);
                // Delivering: the polished chip, accent, at the chat pane's edge.
                EXPECT_EQ(near(sceneColour(image, {w - 282 - 6, OnboardingAgentsScene::wireY - 7}),
                               Theme::accent().resolved(appearance), 6),
                          phase == Phase::delivering);
                // The send status in the terminal: the warning while sending, the good colour once
                // delivered, both as the dark scheme has them (the terminal is dark inside).
                // (Left of where the polish card reaches.)
                const QRectF terminalBody(0, 30, cardFrame.left() - 4, 316 - 30);
                EXPECT_EQ(shows(image, terminalBody, Theme::warning().dark, 8), phase == Phase::sending);
                EXPECT_EQ(shows(image, terminalBody, Theme::good().dark, 8), phase >= Phase::delivered);
                // The user's polished message in the chat pane, with its accent "Polished" label
                // (right of the avatars and the chip; the polish card covers the pane while held).
                if (!held) {
                    EXPECT_EQ(shows(image, QRectF(w - 282 + 45, 30, 282 - 45, 316 - 30 - 50),
                                    Theme::accentText().resolved(appearance), 6),
                              phase >= Phase::delivered);
                }
            },
            phase);
    }
}

// The terminal is dark inside whatever the page's scheme: its body, prompt and send status are
// the same pixels on a light page as on a dark one.
// Disabled: the send status still takes the page's scheme (its dot and text turn the light
// scheme's green and amber on a light page); enable with that fixed.
TEST(OnboardingDemoRender, AgentsTerminalLooksTheSameInBothSchemes) {
    using Phase = OnboardingAgentPhase;
    for (const Phase phase : {Phase::sending, Phase::delivered}) {
        std::map<Appearance, QImage> pictures;
        renderPinned<OnboardingAgentsTimeline, OnboardingAgentsScene>(
            "onboarding-agents-terminal-" + std::to_string(int(phase)), OnboardingAgentsScene::height,
            [&](const QImage& image, const OnboardingAgentsScene&, const OnboardingAgentsTimeline&,
                Appearance appearance) { pictures[appearance] = image; },
            phase);
        const QImage& light = pictures[Appearance::light];
        const QImage& dark = pictures[Appearance::dark];
        // Inside the rounded corners and the border.
        const QRect inside =
            QRectF(QPointF(margin + 14, margin + 14) * 2, QSizeF(282 - 28, 316 - 28) * 2).toRect();
        int differing = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                differing += !near(light.pixelColor(x, y), dark.pixelColor(x, y), 2);
        EXPECT_EQ(differing, 0) << "phase " << int(phase);
    }
}

// The style each visible word takes at a progress, and which words show at all.
enum class WordStyle { plain, marked, inserted };

std::optional<WordStyle> expectedStyle(const OnboardingEditToken& token, const OnboardingEditProgress& p) {
    using Kind = OnboardingEditSegment::Kind;
    switch (token.kind) {
    case Kind::keep:
        return WordStyle::plain;
    case Kind::cut:
        if (p.beat < token.beat || (p.beat == token.beat && !p.applying))
            return p.beat == token.beat ? WordStyle::marked : WordStyle::plain;
        return std::nullopt;
    case Kind::add:
        if (p.settled || token.beat < p.beat ||
            (token.beat == p.beat && p.applying && token.orderInBeat < p.revealed))
            return p.settled ? WordStyle::plain : WordStyle::inserted;
        return std::nullopt;
    }
    return std::nullopt;
}

// The message card at a beat: every word the progress shows, struck words in the deletion colour
// with their strike, added words on the inserted band, tells on theirs, the rest plain ink.
TEST(OnboardingDemoRender, BeforeAfterSceneAtItsBeats) {
    const std::vector<std::pair<int, OnboardingEditProgress>> cases = {
        {0, OnboardingEditProgress::reset()},      {1, OnboardingEditProgress::reset()},
        {1, {1, false, 0, false, false}},          {0, {4, true, 5, false, false}},
        {2, OnboardingEditProgress::settledAt(5)}, {4, {5, true, INT_MAX, true, true}},
    };
    int k = 0;
    for (const auto& [example, progress] : cases) {
        const OnboardingEditProgress p = progress;
        renderPinned<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene>(
            "onboarding-before-after-scene-" + std::to_string(k++), 420,
            [p](const QImage& image, const OnboardingBeforeAfterScene& scene,
                const OnboardingBeforeAfterTimeline& timeline, Appearance appearance) {
                const QColor ink = Theme::ink().resolved(appearance), del = Theme::del().resolved(appearance);
                const QColor card = Theme::card().resolved(appearance);
                const QRectF cardFrame = scene.cardFrame({});
                // The words start below the header (padding 20, avatar 32, spacing 14).
                const QPointF words = cardFrame.topLeft() + QPointF(20, 20 + 32 + 14);
                int expected = 0, marked = 0, inserted = 0;
                for (const auto& token : timeline.example().tokens)
                    if (const auto style = expectedStyle(token, p)) {
                        ++expected;
                        marked += *style == WordStyle::marked;
                        inserted += *style == WordStyle::inserted;
                    }
                int shown = 0;
                for (const auto& word : scene.words({})) {
                    const auto style = expectedStyle(word.token, p);
                    ASSERT_TRUE(style.has_value()) << word.token.text.toStdString() << " should not show";
                    ++shown;
                    SCOPED_TRACE(word.token.text.toStdString());
                    const QRectF frame = word.frame.translated(words);
                    // The band just before the word, off its strike.
                    const QColor band = sceneColour(image, {frame.left() - 1, frame.center().y() - 3});
                    if (*style == WordStyle::marked) {
                        EXPECT_TRUE(shows(image, frame, del, 12));
                        EXPECT_FALSE(shows(image, frame, ink, 12));
                        for (double at : {0.15, 0.5, 0.85}) // the strike across the word
                            EXPECT_TRUE(near(
                                sceneColour(image, {frame.left() + frame.width() * at, frame.center().y()}),
                                del, 16));
                        EXPECT_TRUE(near(band, card, 3));
                    } else {
                        EXPECT_TRUE(shows(image, frame, ink, 12));
                        EXPECT_FALSE(shows(image, frame, del, 12));
                        const QColor expectedBand = *style == WordStyle::inserted
                                                        ? Theme::ins().resolved(appearance)
                                                    : word.token.isTell ? Theme::tell().resolved(appearance)
                                                                        : card;
                        EXPECT_TRUE(near(band, expectedBand, 3));
                    }
                }
                EXPECT_EQ(shown, expected);
                // The words' area: struck words and inserted bands only where the beat has them.
                const QRectF message(words, QPointF(cardFrame.right() - 20, cardFrame.bottom() - 20));
                EXPECT_EQ(shows(image, message, del, 12), marked > 0);
                EXPECT_EQ(shows(image, message, Theme::ins().resolved(appearance), 3), inserted > 0);
                // The reply row's card below the message card, indented 22, once it is answered.
                const QRectF reply(cardFrame.left() + 22 + 8, cardFrame.bottom() + 12 + 4, 200, 20);
                EXPECT_EQ(shows(image, reply, card, 2), p.replied);
            },
            example, progress);
    }
}

} // namespace
} // namespace corvelle
