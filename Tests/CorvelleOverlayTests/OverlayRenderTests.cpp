#include "CorvelleOverlay/AgentReviewCard.h"
#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvelleOverlay/OverlaySamples.h"
#include "OverlayTestSupport.h"
#include "Support/ImageDifference.h"

#include <QCoreApplication>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

const QString& revisedSample = OverlaySamples::aiRevision();

TextContext mailContext(const QString& text) {
    TextContext context;
    context.appName = "Mail";
    context.bundleIdentifier = QStringLiteral("org.gnome.Evolution");
    context.processIdentifier = 4242;
    context.text = text;
    context.textRange = {0, text.size()};
    context.anchorRect = QRectF(460, 540, 340, 17);
    return context;
}

Suggestion sampleSuggestion() {
    Suggestion suggestion;
    suggestion.context = mailContext(OverlaySamples::aiDraft());
    suggestion.original = OverlaySamples::aiDraft();
    suggestion.revised = revisedSample;
    suggestion.rationale =
        QStringLiteral("Led with the ask and cut the stock phrases that made it read as AI.");
    suggestion.tells = OverlaySamples::aiDraftTells();
    return suggestion;
}

// Distance between two colours, channel by channel, with the alpha they are drawn at.
int colourDistance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Whether any pixel inside `area` (in points) is within `tolerance` of `colour`.
bool hasColourIn(const QImage& image, const QRectF& area, QColor colour, int tolerance = 12) {
    const double s = image.devicePixelRatio();
    const QRect pixels =
        QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (colourDistance(image.pixelColor(x, y), colour) <= tolerance)
                return true;
    return false;
}

QColor pixelAt(const QImage& image, QPointF point) {
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * s), int(point.y() * s));
}

// One badge to draw: its state, whether its message is pinned open, its card presented, and a
// polished badge settled.
struct IndicatorCase {
    const char* name;
    IndicatorState state;
    bool expanded;
    bool cardPresented = false;
    bool settled = false;
};

// The colour a stack of layers leaves on a clear image, each layer drawn over the ones before
// it, all at one opacity (the badge's resting opacity applies to every layer).
QColor layered(std::initializer_list<QColor> layers, double opacity = 1) {
    double r = 0, g = 0, b = 0, a = 0; // premultiplied
    for (const QColor& layer : layers) {
        const double alpha = layer.alphaF() * opacity;
        r = layer.redF() * alpha + r * (1 - alpha);
        g = layer.greenF() * alpha + g * (1 - alpha);
        b = layer.blueF() * alpha + b * (1 - alpha);
        a = alpha + a * (1 - alpha);
    }
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    return QColor::fromRgbF(float(r / a), float(g / a), float(b / a), float(a));
}

// Whether two colours (with their alpha) are within `tolerance` on every channel.
bool sameColour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// How many pixels inside `area` (in points) are within `tolerance` of `colour`, alpha included.
int pixelsOf(const QImage& image, const QRectF& area, QColor colour, int tolerance) {
    const double s = image.devicePixelRatio();
    const QRect pixels =
        QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += sameColour(image.pixelColor(x, y), colour, tolerance);
    return count;
}

std::string describe(QColor colour) {
    return colour.name(QColor::HexArgb).toStdString();
}

// Each state as drawn: the capsule's fill beside the glyph at the resting opacity, the glyph's ink,
// the label's first and last runs with the 11-point padding after them, the ring or the glow
// around a ready badge, and the applied badge's words-saved tag.
TEST(IndicatorRender, EveryStateShowsItsFillGlyphAndLabel) {
    OverlayPlatform platform;
    const std::vector<IndicatorCase> cases = {
        {"watching", IndicatorState::watching(), false},
        {"watching-pill", IndicatorState::watching(), true},
        {"analyzing", IndicatorState::analyzing(), true},
        {"streaming", IndicatorState::streaming(), false},
        {"ready", IndicatorState::ready(40), true},
        {"ready-card", IndicatorState::ready(40), false, true},
        {"tooLong", IndicatorState::tooLong(12345), true},
        {"applied", IndicatorState::applied(40), false},
        {"copied", IndicatorState::copied(), true},
        {"failed", IndicatorState::failed("Corvelle is busy. Try again in a moment."), true},
        {"tip", IndicatorState::tip(FirstUseTip::shortcut), true},
        {"polished", IndicatorState::polished(), true},
        {"polished-settled", IndicatorState::polished(), false, false, true},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        const QColor base = dark ? QColor::fromRgbF(0.17f, 0.17f, 0.19f) : QColor(Qt::white);
        const QColor accent = Theme::accent().resolved(appearance);
        const QColor accentMark = dark ? Theme::accentText().dark : Theme::accent().light;
        const QColor good = Theme::good().resolved(appearance);
        testing::ContactSheet sheet(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            IndicatorModel model;
            model.setState(c.state);
            model.setIsMessagePinned(c.expanded);
            model.setIsCardPresented(c.cardPresented);
            model.setPolishedSettled(c.settled);
            const bool applied = c.state.which() == IndicatorState::Case::applied;
            model.setBadgeOffset(applied ? QPointF(38, 50) : QPointF(10, 10));
            IndicatorRootView view(model, platform.clock());
            view.setEnvironment({appearance, true});
            const QSizeF content = view.targetContentSize();
            view.resize(int(content.width() + (applied ? 76 : 20)),
                        int(content.height() + (applied ? 76 : 22)));
            const QImage image = view.render(platform.clock().now(), 2);
            testing::saveRender(image, std::string("indicator-") + c.name + (dark ? "-dark" : "-light"));
            sheet.add(image, c.name);

            // What this state should show, as the badge draws it.
            using Case = IndicatorState::Case;
            const Case which = c.state.which();
            const bool dims =
                which == Case::watching || which == Case::tooLong || (which == Case::polished && c.settled);
            const double resting = dims ? 0.6 : 1;
            const QColor fill = which == Case::ready ? accent : applied ? good : base;
            // The base capsule's shadow lies under it, dimmed with it.
            const QColor shadow = QColor::fromRgbF(0, 0, 0, dark ? 0.5f : 0.16f);
            QColor glyphInk;
            std::optional<QColor> notInGlyph;
            switch (which) {
            case Case::ready:
            case Case::applied:
                glyphInk = Qt::white;
                break;
            case Case::tooLong:
                glyphInk = OverlayStyle::secondaryLabel(appearance);
                break;
            case Case::failed:
                glyphInk = Theme::warning().resolved(appearance);
                break;
            case Case::polished:
                glyphInk = c.settled ? accentMark : good;
                notInGlyph = c.settled ? good : accentMark;
                break;
            default:
                glyphInk = accentMark;
                notInGlyph = good;
            }

            const QRectF badge = view.badgeRect(platform.clock().now());
            EXPECT_EQ(badge.size(), content);
            const QRectF glyph(badge.left(), badge.top(), 26, 26);
            // The capsule's fill beside the glyph, at the resting opacity.
            const QColor seen = pixelAt(image, {badge.left() + 4, badge.center().y()});
            EXPECT_TRUE(sameColour(seen, layered({shadow, fill}, resting), 3))
                << describe(seen) << " is not " << describe(layered({shadow, fill}, resting));
            // Outside the capsule nothing but its shadow and glow: never the fill itself.
            EXPECT_LT(pixelAt(image, badge.topLeft() + QPointF(0.5, 0.5)).alpha(), 200);
            // The glyph's ink in the middle of the capsule, over the fill.
            const QRectF glyphCore = glyph.adjusted(5, 5, -5, -5);
            EXPECT_GT(pixelsOf(image, glyphCore, layered({shadow, fill, glyphInk}, resting), 12), 0)
                << "no glyph ink " << describe(layered({shadow, fill, glyphInk}, resting));
            if (notInGlyph) {
                EXPECT_EQ(pixelsOf(image, glyphCore, layered({shadow, fill, *notInGlyph}, resting), 12), 0);
            }
            if (which == Case::failed) { // the warning dot sits on the glyph's centre
                EXPECT_TRUE(sameColour(pixelAt(image, glyph.center()), glyphInk, 3));
            }

            // The label: its first run's ink just after the glyph, its last run's at its end, and
            // nothing in the 11-point padding before the capsule's end.
            const QList<IndicatorTexts::Run> runs = IndicatorTexts::label(c.state, appearance);
            if (c.expanded && !runs.isEmpty()) {
                const double left = glyph.right() + 2, width = IndicatorTexts::labelWidth(runs);
                EXPECT_NEAR(badge.right(), std::ceil(left + width + 11), 0.01);
                const QRectF line(left, badge.top() + 5, width, 16);
                const double first = runs.front().maxWidth > 0
                                         ? runs.front().maxWidth
                                         : TextMetrics::width(runs.front().text, 12, QFont::DemiBold);
                const double last = TextMetrics::width(runs.back().text, 12, QFont::DemiBold);
                EXPECT_GT(pixelsOf(image, QRectF(line.left(), line.top(), first, line.height()),
                                   layered({shadow, fill, runs.front().color}, resting), 12),
                          0)
                    << "no first run ink " << describe(layered({shadow, fill, runs.front().color}, resting));
                EXPECT_GT(pixelsOf(image, QRectF(line.right() - last, line.top(), last, line.height()),
                                   layered({shadow, fill, runs.back().color}, resting), 12),
                          0)
                    << "no last run ink " << describe(layered({shadow, fill, runs.back().color}, resting));
                const QRectF padding(badge.right() - 10, badge.center().y() - 5, 4, 10);
                EXPECT_EQ(pixelsOf(image, padding, layered({shadow, fill}, resting), 4),
                          int(padding.width() * 2) * int(padding.height() * 2));
            } else {
                // Collapsed: a 26-point capsule holding the glyph alone.
                EXPECT_EQ(badge.size(), QSizeF(26, 26));
            }

            // Around a ready badge whose card is open: the accent ring 3 points outside the capsule,
            // and nothing beyond it; around one without its card, the breathing glow reaching further.
            const QColor ring = pixelAt(image, {badge.center().x(), badge.top() - 1.5});
            const QColor beyond = pixelAt(image, {badge.center().x(), badge.top() - 4.5});
            auto accentHued = [&](QColor c) {
                return sameColour(QColor(c.red(), c.green(), c.blue()), accent, 16);
            };
            if (which == Case::ready && c.cardPresented) {
                EXPECT_TRUE(accentHued(ring) && ring.alpha() >= 0.35 * 255 - 3) << describe(ring);
                EXPECT_LT(beyond.alpha(), 8) << describe(beyond);
            } else if (which == Case::ready) {
                EXPECT_TRUE(accentHued(beyond) && beyond.alpha() > 24) << describe(beyond);
            } else {
                EXPECT_LT(ring.alpha(), 0.35 * 255 - 3) << describe(ring);
                EXPECT_LT(beyond.alpha(), 24) << describe(beyond);
            }

            // Applied: the words-saved tag above the badge.
            if (applied) {
                EXPECT_GT(pixelsOf(image, glyph.translated(0, -32).adjusted(-10, 4, 10, -4),
                                   AppliedBurst::tagFill(appearance), 3),
                          0);
            }
        }
        sheet.save(dark ? "sheet-indicator-dark" : "sheet-indicator-light", 3);
    }
}

struct CardCase {
    const char* name;
    std::optional<CardContent> content;
    bool applying = false;
    DiffText::Style style = DiffText::Style::inlined;
};

TEST(CardRender, EveryContentState) {
    OverlayPlatform platform;
    const Suggestion suggestion = sampleSuggestion();
    const OriginalText original{OverlaySamples::aiDraft(), WritingKind::message,
                                OverlaySamples::aiDraftTells()};
    Suggestion longOne = suggestion;
    longOne.original = (OverlaySamples::aiDraft() + u' ').repeated(20).trimmed();
    longOne.revised = (revisedSample + u' ').repeated(30).trimmed();
    longOne.tells = {};
    const std::vector<CardCase> cases = {
        {"analyzing", CardContent::analyzing(original)},
        {"streaming", CardContent::streaming({original.text, WritingKind::message, {}},
                                             revisedSample.left(revisedSample.indexOf("That") - 1))},
        {"ready-changes", CardContent::ready(ReadySuggestion(suggestion))},
        {"ready-clean", CardContent::ready(ReadySuggestion(suggestion)), false, DiffText::Style::revisedOnly},
        {"applying", CardContent::ready(ReadySuggestion(suggestion)), true},
        {"ready-long", CardContent::ready(ReadySuggestion(longOne))},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        testing::ContactSheet sheet(appearance == Appearance::dark);
        const bool dark = appearance == Appearance::dark;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            CardModel model;
            model.setContent(c.content);
            model.setIsApplying(c.applying);
            model.setDiffStyle(c.style);
            CardRootView view(model, platform.clock());
            view.setEnvironment({appearance, true});
            const QImage image = view.renderCard(platform.clock().now(), 2);
            const QSizeF card = view.cardSize();
            // Size: 400 points wide inside the shadow margins, as tall as the card.
            EXPECT_EQ(image.width(), int((400 + 52) * 2));
            EXPECT_EQ(image.height(), int((card.height() + 50) * 2));
            EXPECT_GT(card.height(), 150);
            EXPECT_LE(model.bodyHeight, 340);
            // Pixels: the opaque snapshot surface beside the title, the accent of Accept when it
            // is active, the shadow's margin left transparent.
            const QColor surface =
                dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f) : QColor::fromRgbF(0.985f, 0.985f, 0.99f);
            EXPECT_LE(colourDistance(pixelAt(image, {26 + 300, 16 + 4}), surface), 12);
            EXPECT_EQ(pixelAt(image, {2, 2}).alpha(), 0);
            const QRectF accept = view.elementRect(CardRootView::Element::accept);
            const bool active = c.content->kind() == CardContent::Kind::ready;
            EXPECT_EQ(
                hasColourIn(image, accept.adjusted(2, 2, -2, -2), Theme::accent().resolved(appearance), 10),
                active);
            // The word diff marks insertions only where they are shown.
            const QRectF body = view.elementRect(CardRootView::Element::body);
            const bool insertions = c.content->kind() == CardContent::Kind::ready;
            EXPECT_EQ(hasColourIn(image, body, Theme::ins().resolved(appearance), 6), insertions);
            testing::saveRender(image, std::string("card-") + c.name + (dark ? "-dark" : "-light"));
            sheet.add(image, c.name);
        }
        sheet.save(dark ? "sheet-card-dark" : "sheet-card-light", 3);
    }
}

// The rows of the area (in points) that hold ink: pixels much darker than the well around them.
std::vector<bool> inkRows(const QImage& image, const QRectF& area) {
    const double s = image.devicePixelRatio();
    const QRect pixels =
        QRectF(area.topLeft() * s, area.size() * s).toAlignedRect().intersected(image.rect());
    std::vector<bool> rows;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        bool ink = false;
        for (int x = pixels.left(); x <= pixels.right() && !ink; ++x)
            ink = image.pixelColor(x, y).lightness() < 150;
        rows.push_back(ink);
    }
    return rows;
}

// Runs of inked rows, each a line of text.
int textRows(const std::vector<bool>& rows) {
    int runs = 0;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k] && (k == 0 || !rows[k - 1]))
            ++runs;
    return runs;
}

TEST(CardRender, ATwoLineRewriteShowsTwoLinesInChangesAndClean) {
    OverlayPlatform platform;
    Suggestion suggestion;
    suggestion.original = QStringLiteral("Sure, I can send them.\ni think Friday works");
    suggestion.revised = QStringLiteral("Sure, I can send them.\nI think Friday works.");
    suggestion.context = mailContext(suggestion.original);
    for (DiffText::Style style : {DiffText::Style::inlined, DiffText::Style::revisedOnly}) {
        SCOPED_TRACE(style == DiffText::Style::inlined ? "Changes" : "Clean");
        CardModel model;
        model.setContent(CardContent::ready(ReadySuggestion(suggestion)));
        model.setDiffStyle(style);
        CardRootView view(model, platform.clock());
        view.setEnvironment({Appearance::light, true});
        const QImage image = view.renderCard(platform.clock().now(), 2);
        testing::saveRender(image, style == DiffText::Style::inlined ? "card-two-lines-changes"
                                                                     : "card-two-lines-clean");
        const QRectF body = view.elementRect(CardRootView::Element::body).adjusted(4, 4, -4, -4);
        EXPECT_EQ(textRows(inkRows(image, body)), 2);
    }
}

// The card's animations, each from a settled card: what comes before, what starts it, and an
// instant in the middle of it.
struct CardAnimation {
    const char* name;
    std::function<void(CardModel&)> before, start;
    double at;        // seconds after the start
    int worst = 3;    // the greatest difference of a channel from the frame drawn glyph by glyph
    int beyond16 = 0; // pixels in 10,000 that may differ by more than 16
};

// A rewrite long enough to scroll, and the card's animations over it.
Suggestion animatedSuggestion() {
    Suggestion suggestion = sampleSuggestion();
    suggestion.original = (OverlaySamples::aiDraft() + u' ').repeated(6).trimmed();
    suggestion.revised = (revisedSample + u' ').repeated(8).trimmed();
    suggestion.tells = {};
    return suggestion;
}

std::vector<CardAnimation> cardAnimations(const Suggestion& suggestion) {
    const CardContent ready = CardContent::ready(ReadySuggestion(suggestion));
    return {
        {"appearing", [](CardModel& m) { m.setContent(std::nullopt); },
         [ready](CardModel& m) { m.setContent(ready); }, 0.12},
        {"height-change",
         [suggestion](CardModel& m) {
             m.setContent(CardContent::streaming({suggestion.original, WritingKind::message, {}},
                                                 revisedSample.left(40)));
         },
         [ready](CardModel& m) { m.setContent(ready); }, 0.14, 6},
        {"changes-to-clean", [](CardModel&) {},
         [](CardModel& m) { m.setDiffStyle(DiffText::Style::revisedOnly); }, 0.1, 64, 300},
        {"accepting", [](CardModel&) {}, [](CardModel& m) { m.setIsApplying(true); }, 0.4},
    };
}

// A card in a panel-sized view, settled in the state before the animation with a still frame drawn
// as on screen, and the animation just started with the turn of the event loop that follows.
struct AnimatedCard {
    CardModel model;
    std::unique_ptr<CardRootView> view;
    AnimatedCard(OverlayPlatform& platform, const CardContent& ready, const CardAnimation& animation) {
        model.setContent(ready);
        view = std::make_unique<CardRootView>(model, platform.clock());
        view->resize(452, 560);
        animation.before(model);
        platform.advance(2);
        (void)view->render(platform.clock().now(), 2);
        animation.start(model);
        QCoreApplication::sendPostedEvents(); // the rest of the event loop's turn, before a frame
    }
};

// Mid-animation frames beside the same frames as the card drew them when it drew every glyph at
// its opacity (recorded in CardFrames/): the card now blends layers of its text, which may differ
// by the rounding of a blend. The cross-fade differs a little more at the edges of glyphs: a glyph
// blended at partial opacity onto a clear layer came out slightly darker than one blended whole
// and then faded, as the still frames draw it. While the height moves, the background is the settled
// card's with its middle stretched, so its faint wash slants a few levels off. The accepting frame
// is recorded since the pulsing mark fades as one glyph: its outline no longer doubles over its
// fill. A wrong or stale layer, or a background of another height, would differ by far more.
// CORVELLE_RECORD_CARD_FRAMES=1 records them anew.
TEST(CardRender, MidAnimationFramesLookAsWhenDrawnGlyphByGlyph) {
    OverlayPlatform platform;
    const Suggestion suggestion = animatedSuggestion();
    const CardContent ready = CardContent::ready(ReadySuggestion(suggestion));
    const bool record = qEnvironmentVariableIntValue("CORVELLE_RECORD_CARD_FRAMES") == 1;
    for (const CardAnimation& c : cardAnimations(suggestion)) {
        SCOPED_TRACE(c.name);
        AnimatedCard card(platform, ready, c);
        CardRootView& view = *card.view;
        // The frames before it, as a window draws them: the event loop turns between frames.
        const int before = int(c.at * 60);
        for (int frame = 0; frame < before; ++frame) {
            platform.advance(1.0 / 60);
            (void)view.render(platform.clock().now(), 2);
            QCoreApplication::sendPostedEvents();
        }
        platform.advance(c.at - before / 60.0);
        ASSERT_TRUE(view.isAnimating(platform.clock().now()));
        const QImage frame =
            view.render(platform.clock().now(), 2).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QString path = QStringLiteral(CORVELLE_CARD_FRAMES "/%1.png").arg(c.name);
        if (record) {
            ASSERT_TRUE(frame.save(path));
            continue;
        }
        testing::saveRender(frame, std::string("card-frame-") + c.name);
        const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(expected.size(), frame.size());
        int worst = 0;
        qint64 beyond16 = 0;
        for (int y = 0; y < frame.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                const int d =
                    std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                worst = std::max(worst, d);
                beyond16 += d > 16;
            }
        }
        EXPECT_LE(worst, c.worst);
        EXPECT_LE(beyond16 * 10000, qint64(c.beyond16) * frame.width() * frame.height());
    }
}

// The change that starts an animation draws the layers its frames use: no frame draws one, the
// first included, so the first frame costs what the others cost. While the height moves, the first
// frames stretch the background from before the change, and the settled card's is drawn once in
// the event loop's turn between frames.
TEST(CardRender, AnimationFramesReuseTheLayersTheChangeDrew) {
    OverlayPlatform platform;
    const Suggestion suggestion = animatedSuggestion();
    const CardContent ready = CardContent::ready(ReadySuggestion(suggestion));
    for (const CardAnimation& c : cardAnimations(suggestion)) {
        SCOPED_TRACE(c.name);
        AnimatedCard card(platform, ready, c);
        CardRootView& view = *card.view;
        quint64 between = 0;
        for (int frame = 0; frame < 24; ++frame) {
            platform.advance(1.0 / 60);
            const quint64 drawn = view.layersDrawn();
            (void)view.render(platform.clock().now(), 2);
            EXPECT_EQ(view.layersDrawn(), drawn) << "frame " << frame;
            QCoreApplication::sendPostedEvents();
            between += view.layersDrawn() - drawn;
        }
        EXPECT_EQ(between, std::string(c.name) == "height-change" ? 1u : 0u);
    }
}

// A hidden card keeps one picture of itself without its body and what moves or fades, and its
// frames (the shimmer's band above all) blend that picture instead of every layer: through every
// kind of content, a switch of style and a change of height, a hidden card's frame looks as a card
// on screen draws it from each layer. A picture kept past a change would show the card before it.
TEST(CardRender, AHiddenCardsKeptPictureGivesThePixelsOfEveryLayer) {
    OverlayPlatform platform;
    const Suggestion suggestion = animatedSuggestion();
    const OriginalText original{suggestion.original, WritingKind::message, suggestion.tells};
    const std::function<void(CardModel&)> steps[] = {
        [&](CardModel& m) { m.setContent(CardContent::analyzing(original)); },
        [&](CardModel& m) { m.setContent(CardContent::streaming(original, suggestion.revised.left(60))); },
        [&](CardModel& m) { m.setContent(CardContent::ready(ReadySuggestion(suggestion))); },
        [&](CardModel& m) { m.setDiffStyle(DiffText::Style::revisedOnly); },
        [&](CardModel& m) {
            m.setContent(
                CardContent::analyzing(OriginalText{suggestion.original.left(40), WritingKind::message, {}}));
        },
    };
    CardModel hiddenModel, shownModel;
    CardRootView hidden(hiddenModel, platform.clock()), shown(shownModel, platform.clock());
    shown.show();
    // Frames at a pixel ratio of 2: the layers are made at it.
    for (CardRootView* view : {&hidden, &shown})
        (void)view->render(platform.clock().now(), 2);
    int step = 0;
    for (const auto& change : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << step++);
        std::vector<QImage> frames;
        for (auto [model, view] : {std::pair{&hiddenModel, &hidden}, std::pair{&shownModel, &shown}}) {
            change(*model);
            QCoreApplication::sendPostedEvents();
            const QSizeF card = view->cardSize();
            view->resize(int(card.width() + 2 * CardRootView::marginSide),
                         int(card.height() + CardRootView::marginTop + CardRootView::marginBottom));
            // A frame as the change settles, the event loop turning after it, then one at rest.
            (void)view->render(platform.clock().now(), 2);
            QCoreApplication::sendPostedEvents();
        }
        platform.advance(2);
        for (CardRootView* view : {&hidden, &shown})
            frames.push_back(view->render(platform.clock().now(), 2));
        ASSERT_FALSE(hidden.isVisible());
        ASSERT_EQ(frames[0].size(), frames[1].size());
        EXPECT_LE(testing::largestChannelDifference(frames[0], frames[1]), 2);
    }
}

// A card that waits clear to pop in (shown, its layers made a part a turn) keeps a picture of
// itself as its first frames show it, its text still fading in: those frames blend that picture
// and draw the text over it. They look as a card on screen draws them from each layer, while the
// text fades and once it has (the picture then holds less of the card than it shows), whatever
// the content. A picture holding the faded text, or one missing a part the frame leaves to it,
// would differ by far more.
TEST(CardRender, AWaitingCardsKeptPictureGivesThePixelsOfEveryLayerAsItsTextFadesIn) {
    OverlayPlatform platform;
    const Suggestion suggestion = animatedSuggestion();
    const OriginalText original{suggestion.original, WritingKind::message, suggestion.tells};
    for (const CardContent& content :
         {CardContent::ready(ReadySuggestion(suggestion)), CardContent::analyzing(original)}) {
        SCOPED_TRACE(content.kind() == CardContent::Kind::ready ? "ready" : "reading");
        CardModel waitingModel, shownModel;
        CardRootView waiting(waitingModel, platform.clock()), shown(shownModel, platform.clock());
        for (CardRootView* view : {&waiting, &shown}) {
            view->show();
            (void)view->render(platform.clock().now(), 2);
        }
        waiting.setPreparesInParts(true);
        const Clock::TimePoint arrival = platform.clock().now();
        // Each window takes its card's size once the card has it (the waiting one in a later turn).
        for (auto [model, view] : {std::pair{&waitingModel, &waiting}, std::pair{&shownModel, &shown}}) {
            model->onSizeChange = [view] {
                const QSizeF card = view->cardSize();
                view->resize(int(card.width() + 2 * CardRootView::marginSide),
                             int(card.height() + CardRootView::marginTop + CardRootView::marginBottom));
            };
            model->setContent(content);
        }
        for (int turn = 0; waiting.isPreparing() && turn < 40; ++turn)
            QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(waiting.isPreparing());
        ASSERT_FALSE(shown.isPreparing());
        waiting.setPreparesInParts(false);
        const quint64 drawn = waiting.layersDrawn();
        for (const double at : {0.1, 0.2, 0.35}) {
            SCOPED_TRACE(::testing::Message() << at << " s after the content");
            platform.advance(at - secondsBetween(arrival, platform.clock().now()));
            const QImage frames[] = {waiting.render(platform.clock().now(), 2),
                                     shown.render(platform.clock().now(), 2)};
            ASSERT_EQ(frames[0].size(), frames[1].size());
            EXPECT_LE(testing::largestChannelDifference(frames[0], frames[1]), 2);
        }
        EXPECT_EQ(waiting.layersDrawn(), drawn) << "a frame drew a layer";
    }
}

// The shimmer swept over a kept layer, only its band's pixels copied, looks as the band applied
// over a copy of the whole layer: the band lands on whole pixels, a level or two off along its
// gradient, and its cut edges (the gradient slants, so they show) a column either way. Off the
// layer, the layer is drawn as it is. A band misplaced by more than a pixel, or doubled over the
// layer drawn beneath it, would differ by far more.
TEST(CardRender, TheShimmerOverAKeptLayerLooksAsAppliedOverACopy) {
    OverlayPlatform platform;
    QImage layer(QSize(376, 120) * 2, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(2);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Drawing::font(13.5));
        p.setPen(QColor(60, 60, 67));
        for (int line = 0; line < 6; ++line)
            p.drawText(QPointF(12, 22 + 18 * line), OverlaySamples::aiDraft().mid(line * 50, 50));
        p.fillRect(QRectF(200, 100, 150, 12), QColor(20, 20, 20, 120));
    }
    const QPointF at(12.5, 40);
    auto canvas = [] {
        QImage image(QSize(420, 200) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(250, 250, 252));
        return image;
    };
    for (const bool reduceMotion : {false, true})
        for (const double travel : {-0.2, 0.0, 0.13, 0.42, 0.77, 1.0, 1.3}) {
            SCOPED_TRACE(::testing::Message()
                         << "travel " << travel << (reduceMotion ? ", reduce motion" : ""));
            QImage expected = canvas(), swept = canvas(), plain = canvas();
            QImage copy = layer;
            Shimmer::apply(copy, travel, reduceMotion, Appearance::light);
            {
                QPainter p(&expected);
                p.drawImage(at, copy);
                QPainter q(&swept);
                Shimmer::paint(q, at, layer, travel, reduceMotion, Appearance::light);
                QPainter r(&plain);
                r.drawImage(at, layer);
            }
            // The band's edges in the canvas's pixels.
            const double left = (at.x() + Shimmer::bandOffset(376, travel)) * 2;
            const double right = left + Shimmer::bandWidth(376) * 2;
            int worst = 0, worstAtEdges = 0;
            for (int y = 0; y < swept.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(swept.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
                for (int x = 0; x < swept.width(); ++x) {
                    const int d = std::max(
                        {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                         std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
                    const bool edge = std::abs(x + 0.5 - left) <= 1.5 || std::abs(x + 0.5 - right) <= 1.5;
                    (edge ? worstAtEdges : worst) = std::max(edge ? worstAtEdges : worst, d);
                }
            }
            EXPECT_LE(worst, 3);
            EXPECT_LE(worstAtEdges, 64);
            if (Shimmer::bandPixels(layer.size(), 2, travel).isEmpty()) {
                EXPECT_EQ(swept, plain);
            }
            if (travel == 0.42) {
                EXPECT_NE(swept, plain);
            }
        }
}

// A card's background kept at one height and stretched to another looks as the background drawn
// at that height: its corners, rim and shadows where they belong, the wash a few levels off where
// the heights are far apart. A band cut or placed wrong differs by far more.
TEST(CardRender, ABackgroundStretchedToAnotherHeightLooksAsDrawnAtThatHeight) {
    OverlayPlatform platform;
    struct Case {
        const char* name;
        double from, to;
        EnvironmentValues environment;
        int worst;
    };
    const EnvironmentValues light{}, dark{Appearance::dark, false},
        unblended{Appearance::light, false, false};
    const std::vector<Case> cases = {
        {"a frame after the start, growing", 150, 153, light, 2},
        {"a frame after the start, dark", 150, 153, dark, 2},
        {"a frame after the start, unblended", 150, 153, unblended, 2},
        {"a frame after the start, shrinking", 480, 474, light, 2},
        {"half way", 150, 320, light, 9},
        {"half way, dark", 320, 480, dark, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double r = CardChrome::shadowReach;
        const QRectF from(r, r, CardChrome::width, c.from), to(r, r, CardChrome::width, c.to);
        auto frame = [&](const std::function<void(QPainter&)>& paint) {
            QImage image((QSizeF(CardChrome::width + 2 * r, c.to + 2 * r) * 2).toSize(),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
            return image;
        };
        const QImage straight =
            frame([&](QPainter& p) { CardChrome::paintBackground(p, to, c.environment); });
        LayerCache layer;
        const QImage stretched = frame([&](QPainter& p) {
            layer.picture(p, 1, from.adjusted(-r, -r, r, r),
                          [&](QPainter& q) { CardChrome::paintBackground(q, from, c.environment); });
            CardChrome::stretchBackground(p, layer, from, to);
        });
        EXPECT_LE(testing::largestChannelDifference(straight, stretched), c.worst);
    }
}

// A card's background takes its shadows from one kept for its look, whatever its height: around
// the card they look as the shadows blurred for that very card, a card too short to have the rows
// between its corners' bands included. A band cut or placed wrong differs by far more.
TEST(CardRender, ABackgroundOfAnyHeightHasTheShadowsOfThatCard) {
    OverlayPlatform platform;
    const double r = CardChrome::shadowReach;
    for (const bool dark : {false, true})
        for (const double height : {96.0, 131.0, 260.0, 520.0}) {
            SCOPED_TRACE(::testing::Message() << (dark ? "dark, " : "light, ") << height << " points");
            const QRectF card(r, r, CardChrome::width, height);
            const QPainterPath shape = Drawing::roundedRect(card, CardChrome::cornerRadius);
            // Over a backdrop, the card itself filled alike in both: only the shadows differ.
            auto frame = [&](const std::function<void(QPainter&)>& paint) {
                QImage image((QSizeF(CardChrome::width + 2 * r, height + 2 * r) * 2).toSize(),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(2);
                image.fill(QColor(236, 238, 242));
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.save();
                paint(painter);
                painter.restore();
                painter.fillRect(card.adjusted(-1, -1, 1, 1), Qt::black);
                return image;
            };
            const QImage drawn = frame([&](QPainter& p) {
                CardChrome::paintBackground(p, card, {dark ? Appearance::dark : Appearance::light, false});
            });
            const QImage straight = frame([&](QPainter& p) {
                QPainterPath outside;
                outside.setFillRule(Qt::OddEvenFill);
                outside.addRect(card.adjusted(-r, -r, r, r));
                outside.addPath(shape);
                p.setClipPath(outside);
                Drawing::drawShadow(p, shape, QColor::fromRgbF(0, 0, 0, dark ? 0.45f : 0.1f), 1.5, {0, 0.5});
                Drawing::drawShadow(p, shape, QColor::fromRgbF(0, 0, 0, dark ? 0.5f : 0.17f), 22, {0, 12});
            });
            EXPECT_LE(testing::largestChannelDifference(drawn, straight), 2);
        }
}

TEST(AgentReviewRender, CardInBothAppearances) {
    OverlayPlatform platform;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    AgentReview review;
    review.id = QUuid::createUuid();
    review.agent = AgentTool::claudeCode;
    review.connectorName = "Slack";
    review.original =
        "Hey team, I just wanted to quickly let everyone know that the deploy is basically done now, "
        "so please feel free to go ahead and test whenever you get a chance.";
    review.polished = "Heads up: the deploy is done. Please test when you can.";
    review.rationale = "Cut the filler so the news comes first.";
    review.deadline = now.addSecs(75);
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        AgentReviewModel model;
        model.fixedNow = now;
        model.setReview(review);
        model.setQueueCount(3);
        AgentReviewRootView view(model, platform.clock());
        view.setEnvironment({appearance, true});
        const QImage image = view.renderCard(2);
        EXPECT_EQ(image.width(), (400 + 52) * 2);
        EXPECT_EQ(image.height(), int((view.cardSize().height() + 50) * 2));
        EXPECT_EQ(view.countdownText(), "Sends as written in 1:15");
        // The time shows whole, on a second line where the buttons leave too little room.
        EXPECT_EQ(view.countdownLines().lines.join(' '), view.countdownText());
        const QColor surface =
            dark ? QColor::fromRgbF(0.165f, 0.165f, 0.18f) : QColor::fromRgbF(0.985f, 0.985f, 0.99f);
        EXPECT_LE(colourDistance(pixelAt(image, {26 + 380, 16 + 60}), surface), 16);
        EXPECT_TRUE(hasColourIn(
            image, view.elementRect(AgentReviewRootView::Element::sendPolished).adjusted(2, 2, -2, -2),
            Theme::accent().resolved(appearance), 10));
        EXPECT_TRUE(hasColourIn(image, view.elementRect(AgentReviewRootView::Element::message),
                                Theme::ins().resolved(appearance), 6));
        EXPECT_FALSE(view.elementRect(AgentReviewRootView::Element::more).isEmpty());
        testing::saveRender(image, std::string("agent-review-card") + (dark ? "-dark" : "-light"));
    }
}

// The whole overlay as the controller places it beside a mail field, one scene per phase.
TEST(OverlaySceneRender, PhasesBesideTheField) {
    const QString draft = OverlaySamples::aiDraft();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        testing::ContactSheet sheet(dark);
        struct Scene {
            const char* name;
            std::function<void(SuggestionStore&, const TextContext&)> play;
        };
        const std::vector<Scene> scenes = {
            {"streaming",
             [](SuggestionStore& s, const TextContext& c) {
                 s.setIsCardOpen(true);
                 s.setPhase(SuggestionPhase::streaming(c, revisedSample.left(60)));
             }},
            {"ready",
             [](SuggestionStore& s, const TextContext& c) {
                 Suggestion x = sampleSuggestion();
                 x.context = c;
                 s.setIsCardOpen(true);
                 s.setPhase(SuggestionPhase::ready(x));
             }},
            {"applied",
             [](SuggestionStore& s, const TextContext& c) { s.setPhase(SuggestionPhase::applied(c, 40)); }},
            {"error",
             [](SuggestionStore& s, const TextContext& c) {
                 s.setIsCardOpen(true);
                 s.setPhase(SuggestionPhase::failed(c, RewriteError::overloaded().description()));
             }},
            {"too-long",
             [](SuggestionStore& s, const TextContext& c) {
                 s.setPhase(SuggestionPhase::tooLong(c, 1240));
                 s.setIsCardOpen(true);
             }},
            {"copied", [](SuggestionStore& s,
                          const TextContext& c) { s.setPhase(SuggestionPhase::copiedToClipboard(c)); }},
        };
        for (const Scene& scene : scenes) {
            SCOPED_TRACE(scene.name);
            OverlayPlatform platform;
            platform.scripted().appearance().setPrefersDark(dark);
            SuggestionStore store;
            AppSettings settings(platform.scripted().defaults());
            OverlayController overlay(store, settings, platform.scripted().services());
            overlay.start();
            overlay.indicatorView()->setEnvironment({appearance, true});
            overlay.cardView()->setEnvironment({appearance, true});
            const TextContext field = OverlayDemo::context(draft, 340, platform.scripted().screens());
            store.setPhase(SuggestionPhase::watching(field));
            scene.play(store, field);
            for (int k = 0; k < 30; ++k) {
                platform.advance(0.05);
                QCoreApplication::processEvents();
            }
            // A window region around the field, in Qt's coordinates.
            const ScreenGeometry& screens = platform.scripted().screens();
            const QRectF region = screens.toNative(QRectF(380, 230, 760, 420));
            QImage image((region.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(dark ? QColor(0x2A, 0x2C, 0x33) : QColor(0xF2, 0xF2, 0xF4));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-region.topLeft());
            const QRectF fieldRect = screens.toNative(*field.elementFrame);
            p.fillRect(fieldRect, dark ? QColor(0x1E, 0x1F, 0x24) : Qt::white);
            p.setPen(dark ? QColor(220, 220, 225) : QColor(40, 40, 45));
            p.setFont(Theme::systemFont(13));
            p.drawText(fieldRect.adjusted(12, 10, -12, -10), Qt::TextWordWrap, draft);
            for (OverlayPanel* panel : {overlay.indicatorPanel(), overlay.cardPanel()}) {
                if (!panel->isOnScreen() || panel->alpha() <= 0)
                    continue;
                const QRectF at = screens.toNative(panel->frame());
                const QImage layer = panel == overlay.indicatorPanel()
                                         ? overlay.indicatorView()->render(platform.clock().now(), 2)
                                         : overlay.cardView()->render(platform.clock().now(), 2);
                p.drawImage(at.topLeft(), layer);
            }
            p.end();
            EXPECT_EQ(image.size(), QSize(1520, 840));
            // The badge sits where the controller put it: its fill or mark is inside the badge rect.
            const QRectF badge = screens.toNative(overlay.badgeRect()).translated(-region.topLeft());
            const QColor centre = pixelAt(image, badge.center());
            EXPECT_NE(centre, pixelAt(image, badge.topLeft() - QPointF(30, 30)));
            const bool withCard =
                std::string(scene.name) == "streaming" || std::string(scene.name) == "ready";
            EXPECT_EQ(overlay.cardPanel()->isOnScreen(), withCard);
            EXPECT_EQ(overlay.indicator().isMessagePinned(),
                      !withCard && std::string(scene.name) != "applied");
            testing::saveRender(image, std::string("scene-") + scene.name + (dark ? "-dark" : "-light"));
            sheet.add(image, scene.name);
        }
        sheet.save(dark ? "sheet-scenes-dark" : "sheet-scenes-light", 2);
    }
}

} // namespace
} // namespace corvelle
