#include "CorvelleAppUI/Onboarding/Demos/OnboardingAvatar.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCursor.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCurvePosition.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"
#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Drawing.h"
#include "Support/BusyPool.h"
#include "Support/ImageDifference.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

// A blue bar and a word beside it: flat colour, hard edges and antialiased glyphs for a blur.
void barAndWord(QPainter& p, const QRectF& bar, QPointF word) {
    p.fillRect(bar, QColor(20, 90, 200));
    p.setPen(QColor(200, 40, 30));
    p.setFont(Theme::systemFont(11));
    p.drawText(word, QStringLiteral("Wed"));
}

TEST(OnboardingAvatar, InitialsAndHue) {
    struct Case {
        const char16_t* text;
        const char16_t* initials;
    };
    const std::vector<Case> cases = {
        {u"#mobile-team", u"#"},
        {u"Ines Valko", u"IV"},
        {u"Prof. Ruth Imberg", u"PR"},
        {u"noor  halden", u"nh"},
        {u"Helga", u"H"},
        {u"", u""},
        {u"E\u0301mile Zola", u"E\u0301Z"}, // a character, not a code unit
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingAvatar::initials(QString::fromUtf16(c.text)), QString::fromUtf16(c.initials));
    EXPECT_DOUBLE_EQ(OnboardingAvatar::hue(u"Ines Valko"), 220.0 / 360);
    EXPECT_DOUBLE_EQ(OnboardingAvatar::hue(u""), 0);
}

TEST(OnboardingAvatar, AHueAboveOneWrapsAround) {
    // A name whose hue exceeds 0.94 gives a second hue above 1.
    QString name = "Tobin Varga";
    while (OnboardingAvatar::hue(name) <= 0.94)
        name += 'a';
    const OnboardingAvatar avatar(name, 26);
    const QColor end = avatar.endColor();
    ASSERT_TRUE(end.isValid());
    EXPECT_NEAR(end.hsvHueF(), OnboardingAvatar::hue(name) + 0.06 - 1, 0.002);
    EXPECT_NEAR(end.hsvSaturationF(), 0.6, 0.005);
    EXPECT_NEAR(end.valueF(), 0.7, 0.005);
    EXPECT_EQ(OnboardingAvatar::color(1.25, 0.5, 0.5), OnboardingAvatar::color(0.25, 0.5, 0.5));
    EXPECT_EQ(OnboardingAvatar::color(-0.25, 0.5, 0.5), OnboardingAvatar::color(0.75, 0.5, 0.5));

    // Drawn, the disc is coloured all the way to its lower right.
    testing::ensureGuiApp();
    QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    avatar.paint(painter, {0, 0});
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(18, 20)), 200);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(OnboardingCursor, OutlineStretchesAndPressKeepsTheTip) {
    const QPainterPath unit = OnboardingCursorShape().path(QRectF(0, 0, 13, 20));
    EXPECT_EQ(unit.elementCount(), 8);
    EXPECT_EQ(QPointF(unit.elementAt(3)), QPointF(7, 19.5));
    const QPainterPath stretched = OnboardingCursorShape().path(QRectF(10, 20, 26, 10));
    EXPECT_EQ(QPointF(stretched.elementAt(3)), QPointF(24, 29.75));
    EXPECT_EQ(QPointF(stretched.elementAt(0)), QPointF(10, 20));

    // Pressed, the pointer shrinks towards its tip: the tip's pixel stays dark, the far end moves in.
    testing::ensureGuiApp();
    auto render = [](double scale) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        OnboardingCursor::paint(painter, {10, 10}, scale);
        return image;
    };
    const QImage rest = render(1), pressed = render(OnboardingCursor::pressedScale);
    EXPECT_LT(qGray(rest.pixel(11, 13)), 100);
    EXPECT_LT(qGray(pressed.pixel(11, 13)), 100);
    EXPECT_LT(qGray(rest.pixel(17, 27)), 120);    // near the bottom of the tail at rest
    EXPECT_GT(qGray(pressed.pixel(17, 27)), 180); // pulled up towards the tip when pressed
}

// A layer cross-fading to its blurred form: kept pictures at both ends, a mix in between, and the
// content drawn once for all the frames of the fade.
TEST(OnboardingLayerCache, CrossFadeRunsFromTheSharpPictureToTheBlurredOne) {
    testing::ensureGuiApp();
    OnboardingLayerCache layer;
    int draws = 0;
    auto frame = [&](double amount) {
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layer.paintCrossFaded(painter, QRectF(0, 0, 40, 20), QStringLiteral("bar"), 4, amount,
                              [&](QPainter& p) {
                                  ++draws;
                                  p.fillRect(QRectF(10, 0, 20, 20), Qt::black);
                              });
        return image;
    };
    // Just outside the bar's edge: clear when sharp, reached by the blur, partly between.
    const auto edge = [](const QImage& image) { return qAlpha(image.pixel(8, 10)); };
    const QImage sharp = frame(0), blurred = frame(1), half = frame(0.5), almost = frame(0.98);
    EXPECT_EQ(edge(sharp), 0);
    EXPECT_EQ(qAlpha(sharp.pixel(20, 10)), 255);
    EXPECT_GT(edge(blurred), 20);
    EXPECT_GT(edge(half), edge(blurred) / 2 - 4);
    EXPECT_LT(edge(half), edge(blurred) / 2 + 4);
    EXPECT_EQ(almost, blurred); // within a sixteenth of the end
    EXPECT_EQ(qAlpha(half.pixel(20, 10)), 255);
    EXPECT_EQ(draws, 1);
}

// A coarse blur of a layer on a window of two pixels a point is made at half the resolution and
// stretched back. The kept form is the one the raster engine's bilinear scaling gives, edges
// (where the picture's content touches them) and fade included, within a few levels: the engine
// drops the remainders that these steps round.
TEST(OnboardingLayerCache, ACoarseBlurIsTheBlurAtHalfTheResolutionStretchedBack) {
    testing::ensureGuiApp();
    const QRectF bounds(0, 0, 50, 30);
    const auto draw = [](QPainter& p) { barAndWord(p, QRectF(0, 0, 18, 30), QPointF(22, 18)); };
    auto picture = [](QSize pixels) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };
    QImage kept = picture(QSize(100, 60));
    kept.setDevicePixelRatio(2);
    {
        QPainter painter(&kept);
        OnboardingLayerCache layer;
        layer.paintCrossFaded(painter, bounds, QStringLiteral("chip"), 2, 1, draw, true, 0.9);
    }
    // The same steps through the raster engine.
    QImage sharp = picture(QSize(100, 60));
    sharp.setDevicePixelRatio(2);
    {
        QPainter painter(&sharp);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    sharp.setDevicePixelRatio(1);
    auto stretched = [&](const QImage& from, QSize pixels) {
        QImage to = picture(pixels);
        QPainter painter(&to);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), from, QRectF(from.rect()));
        return to;
    };
    QImage small = stretched(sharp, QSize(50, 30));
    Drawing::blur(small, 1);
    {
        QPainter fade(&small);
        fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fade.fillRect(small.rect(), QColor::fromRgbF(0, 0, 0, 0.9f));
    }
    QImage expected = stretched(small, QSize(100, 60));
    kept.setDevicePixelRatio(1);
    EXPECT_LE(testing::largestChannelDifference(kept, expected), 4);
    // The fixture tells a wrong stretch apart: the sharp picture, faded alike, is far off.
    EXPECT_GT(testing::largestChannelDifference(kept, sharp), 40);
}

// A fade played frame by frame, into the blur and back out, shows at each frame the picture a
// fade made at that point at once shows: each mix continues from the one before, and the
// roundings of a whole run add up to a few levels at most.
TEST(OnboardingLayerCache, AFadePlayedFrameByFrameShowsTheMixesMadeAtOnce) {
    testing::ensureGuiApp();
    const QRectF bounds(0, 0, 60, 24);
    const auto draw = [](QPainter& p) { barAndWord(p, QRectF(6, 3, 20, 18), QPointF(28, 16)); };
    const auto frame = [&](OnboardingLayerCache& layer, double amount) {
        QImage image((bounds.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        layer.paintCrossFaded(painter, bounds, QStringLiteral("chip"), 4, amount, draw, true);
        return image;
    };
    OnboardingLayerCache played;
    std::vector<double> amounts;
    for (int k = 0; k <= 16; k += 1 + k % 2) // one or two sixteenths a frame
        amounts.push_back(k / 16.0);
    for (int k = 15; k >= 0; k -= 1 + k % 3)
        amounts.push_back(k / 16.0);
    amounts.insert(amounts.begin() + 4, {0.5, 0.25}); // turning back half way in
    for (const double amount : amounts) {
        OnboardingLayerCache atOnce;
        EXPECT_LE(testing::largestChannelDifference(frame(played, amount), frame(atOnce, amount)), 6)
            << "at " << amount;
    }
    // The fixture tells the mixes apart: half way differs plainly from either end.
    OnboardingLayerCache ends;
    const QImage half = frame(ends, 0.5);
    EXPECT_GT(testing::largestChannelDifference(half, frame(ends, 0)), 20);
    EXPECT_GT(testing::largestChannelDifference(half, frame(ends, 1)), 20);
}

// What `paint` draws 10 points into a white picture of 240 × 100 pixels at 2 pixels a point.
QImage whiteFrame(const std::function<void(QPainter&)>& paint) {
    QImage image(QSize(240, 100), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(10, 10);
    paint(painter);
    return image;
}

// A line that stands still, blurs out and comes back keeps one picture for all of it, and its
// sharp frames are the frames of a picture kept for the line alone.
TEST(OnboardingLayerCache, ALayerGoingInAndOutOfATransitionDrawsItsContentOnce) {
    testing::ensureGuiApp();
    const QRectF bounds(-4, -4, 96, 28);
    const auto draw = [](QPainter& p) {
        p.setPen(Qt::black);
        p.setFont(Theme::systemFont(13));
        p.drawText(QPointF(0, 15), QStringLiteral("Friday works"));
        p.fillRect(QRectF(0.5, 18.25, 60, 1.5), Qt::blue);
    };
    OnboardingLayerCache alone;
    const QImage expected =
        whiteFrame([&](QPainter& p) { alone.paint(p, bounds, QStringLiteral("line"), draw); });

    OnboardingLayerCache layer;
    int draws = 0;
    const auto counted = [&](QPainter& p) {
        ++draws;
        draw(p);
    };
    const double room = OnboardingLayerCache::transitionRoom(6);
    const auto still = [&] {
        return whiteFrame(
            [&](QPainter& p) { layer.paint(p, bounds, QStringLiteral("line"), counted, 0, room); });
    };
    EXPECT_EQ(still(), expected);
    for (const double amount : {0.3, 0.7, 1.0})
        whiteFrame([&](QPainter& p) {
            layer.paintTransition(p, bounds, QStringLiteral("line"),
                                  OnboardingBlurSlideModifier::towards({0, 0, 6, 0, 1}, amount), 6, counted);
        });
    EXPECT_EQ(still(), expected);
    EXPECT_EQ(draws, 1);
}

// A transition made ahead in a quiet frame: its frames, in and back out, draw nothing anew and
// look as the frames of a layer that made its pictures as it went.
TEST(OnboardingLayerCache, ATransitionPreparedAheadOnlyBlendsWhatItMade) {
    testing::ensureGuiApp();
    const QRectF bounds(0, 0, 60, 24);
    const auto draw = [](QPainter& p) { barAndWord(p, QRectF(6, 3, 20, 18), QPointF(28, 16)); };
    const OnboardingBlurSlideModifier active{0, 8, 6, 0, 0.9};
    OnboardingLayerCache prepared, asItGoes;
    int draws = 0;
    whiteFrame([&](QPainter& p) {
        prepared.prepareTransition(OnboardingLayerCache::keptScale(p), bounds, QStringLiteral("chip"),
                                   active.blur, [&](QPainter& q) {
                                       ++draws;
                                       draw(q);
                                   });
    });
    EXPECT_EQ(draws, 1);
    for (const double amount : {1.0, 0.8, 0.6, 0.35, 0.1, 0.0, 0.3, 0.9}) {
        const auto at = [&](OnboardingLayerCache& layer, const std::function<void(QPainter&)>& content) {
            return whiteFrame([&](QPainter& p) {
                layer.paintTransition(p, bounds, QStringLiteral("chip"),
                                      OnboardingBlurSlideModifier::towards(active, amount), active.blur,
                                      content);
            });
        };
        const QImage made = at(prepared, [&](QPainter& q) {
            ++draws;
            draw(q);
        });
        EXPECT_EQ(made, at(asItGoes, draw)) << "at " << amount;
    }
    EXPECT_EQ(draws, 1);
}

// A kept picture stands for what it shows only while nothing it depends on changes: the text
// (and the look the caller puts in the key, as the theme), the size and the resolution each make
// a new one, also for the blurred and cross-faded forms a transition blends.
TEST(OnboardingLayerCache, AChangeOfTextSizeThemeOrResolutionDrawsTheLayerAnew) {
    testing::ensureGuiApp();
    struct Look {
        QString key; // the text and the theme, as the scenes key their layers
        QColor ink;
        QSizeF size;
        double ratio;
    };
    const Look first{QStringLiteral("beta light"), Qt::black, {40, 20}, 2};
    const struct {
        const char* change;
        Look look;
    } cases[] = {
        {"text", {QStringLiteral("decided light"), Qt::blue, {40, 20}, 2}},
        {"theme", {QStringLiteral("beta dark"), Qt::white, {40, 20}, 2}},
        {"size", {QStringLiteral("beta light"), Qt::red, {44, 20}, 2}},
        {"resolution", {QStringLiteral("beta light"), Qt::green, {40, 20}, 1}},
    };
    for (const auto& each : cases) {
        for (const bool transition : {false, true}) {
            OnboardingLayerCache layer;
            int draws = 0;
            // The colour drawn at the middle of the layer, painted as `look` says.
            auto middle = [&](const Look& look) {
                QImage image((look.size * look.ratio).toSize() + QSize(40, 40),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(look.ratio);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.translate(10, 10);
                const QRectF bounds(QPointF(0, 0), look.size);
                const auto draw = [&](QPainter& p) {
                    ++draws;
                    p.fillRect(bounds, look.ink);
                };
                if (transition)
                    // Half way through a fade that blurs by 4: the mixed picture.
                    layer.paintTransition(painter, bounds, look.key,
                                          OnboardingBlurSlideModifier::towards({0, 0, 4, 1, 1}, 0.5), 4,
                                          draw);
                else
                    layer.paint(painter, bounds, look.key, draw);
                painter.end();
                return QColor(image.pixel((QPointF(10, 10) + bounds.center()).toPoint() * look.ratio)).rgb();
            };
            EXPECT_EQ(middle(first), first.ink.rgb());
            EXPECT_EQ(middle(first), first.ink.rgb());
            EXPECT_EQ(draws, 1) << "kept while nothing changes";
            EXPECT_EQ(middle(each.look), each.look.ink.rgb())
                << each.change << (transition ? " in a transition" : "");
            EXPECT_EQ(draws, 2) << each.change;
            EXPECT_EQ(middle(first), first.ink.rgb()) << each.change << " and back";
        }
    }
}

// A widget drawing a text, kept in a layer or straight.
class LayeredText final : public QWidget {
public:
    explicit LayeredText(bool kept) : kept_(kept) { resize(120, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const auto draw = [](QPainter& p) {
            p.setPen(Qt::black);
            p.drawText(QRectF(4, 4, 112, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("One idea"));
        };
        if (kept_)
            layer_.paint(painter, QRectF(rect()), QStringLiteral("text"), draw);
        else
            draw(painter);
    }

private:
    bool kept_;
    OnboardingLayerCache layer_;
};

TEST(OnboardingLayerCache, AWidgetRenderedIntoAPictureKeepsItsLayerAtThePicturesResolution) {
    testing::ensureGuiApp();
    // As the snapshot renderer draws a window: rendered into a picture of 2 pixels a point.
    const auto picture = [](QWidget& widget) {
        QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    LayeredText kept(true), straight(false);
    const QImage fromLayer = picture(kept), direct = picture(straight);
    // The kept text is as sharp as the text drawn straight: no pixel of it was blown up.
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            differing += std::abs(qGray(fromLayer.pixel(x, y)) - qGray(direct.pixel(x, y))) > 8;
    EXPECT_LT(differing, direct.width() * direct.height() / 200) << differing << " pixels differ";
}

// Once the highlight's first frame has kept each moving pill's two looks, a frame of its move
// blends kept pictures: it never fills the translucent card and badge anew, which the raster
// engine would hand to its global thread pool and wait for, however busy that pool is.
TEST(OnboardingCaptionRow, AMovingHighlightNeverWaitsForTheThreadPool) {
    using namespace std::chrono_literals;
    testing::ensureGuiApp();
    OnboardingCaptionRow row(
        {{QStringLiteral("text.bubble.fill"), QStringLiteral("Your AI drafts a message")},
         {QStringLiteral("sparkle"), QStringLiteral("Corvelle polishes it")},
         {QStringLiteral("paperplane"), QStringLiteral("It lands short and clear")}});
    const QRectF rect(20, 20, 700, OnboardingCaptionRow::height);
    auto frame = [&](Clock::TimePoint at) {
        QImage image(QSize(760, 80) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Theme::paper().light);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        row.paint(painter, rect, at, Appearance::light);
        return image;
    };
    const Clock::TimePoint start{};
    row.setActive(0, start, false);
    const QImage before = frame(start);
    row.setActive(1, start, true);
    frame(start + 16ms);
    std::vector<QImage> moving;
    {
        testing::BusyPool busy(*QThreadPool::globalInstance());
        ASSERT_TRUE(busy.busy());
        for (int k = 2; k < 120 && row.isAnimating(start + k * 16ms); ++k)
            moving.push_back(frame(start + k * 16ms));
        EXPECT_TRUE(busy.release()) << "a frame waited for the busy pool";
    }
    ASSERT_GE(moving.size(), 4U);
    ASSERT_FALSE(row.isAnimating(start + 2s));
    const QImage after = frame(start + 2s);
    // The highlight moved through the frames: one early in the move (96 ms) is neither end.
    const QImage& middle = moving[4];
    EXPECT_NE(middle, before);
    EXPECT_NE(middle, after);
    EXPECT_NE(before, after);
}

// A line fading in or out is blended from a picture of it: it looks as the line drawn straight at
// that opacity does, wherever it stands within a pixel, and never waits for the raster engine's
// thread pool (to which the engine hands the runs of glyphs drawn at a partial opacity).
TEST(OnboardingSceneText, ALineAtAPartialOpacityLooksAsDrawnStraightWithoutThePool) {
    testing::ensureGuiApp();
    const QString text = QStringLiteral("Sent to #launch · Corvelle polished it before it went out");
    const QFont font = Drawing::font(12.5, QFont::DemiBold);
    const QColor ink(40, 52, 110);
    auto canvas = [] {
        QImage image(QSize(460, 60) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(243, 238, 228));
        return image;
    };
    for (const QPointF at : {QPointF(10, 12), QPointF(10.25, 12.5), QPointF(7.6, 9.3)}) {
        QImage straight = canvas(), faded = canvas();
        {
            QPainter painter(&straight);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setOpacity(0.55);
            painter.setFont(font);
            painter.setPen(ink);
            QStaticText line(text);
            line.setTextFormat(Qt::PlainText);
            painter.drawStaticText(at, line);
        }
        {
            testing::BusyPool busy(*QThreadPool::globalInstance());
            ASSERT_TRUE(busy.busy());
            QPainter painter(&faded);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            painter.setOpacity(0.55);
            OnboardingSceneText::draw(painter, at, text, font, ink);
            painter.end();
            EXPECT_TRUE(busy.release()) << "the line waited for the busy pool";
        }
        const int largest = testing::largestChannelDifference(straight, faded);
        EXPECT_LE(largest, 2) << "at " << at.x() << ", " << at.y();
        EXPECT_NE(faded, canvas());
    }
}

// A turning ring is coloured pixel by pixel through a picture: it looks as the ring stroked
// straight with its gradient does at that angle, and never waits for the raster engine's thread
// pool (to which the engine hands a translucent gradient stroke).
TEST(OnboardingShimmerRing, ATurningRingLooksAsStrokedStraightWithoutThePool) {
    testing::ensureGuiApp();
    // The instant the turning ring stands where a still one does (40°).
    const Clock::TimePoint at(std::chrono::nanoseconds(133'333'333));
    ASSERT_NEAR(OnboardingShimmerRing::angle(at, false), OnboardingShimmerRing::angle(at, true), 1e-5);
    auto ring = [&](bool still, const QRectF& rect, Appearance appearance) {
        QImage image(QSize(140, 140) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(243, 238, 228));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.8);
        OnboardingShimmerRing::paint(painter, rect, 2.5, at, still, appearance);
        return image;
    };
    for (const QRectF rect : {QRectF(20, 20, 48, 48), QRectF(30.3, 12.6, 52.8, 52.8)})
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QImage straight = ring(true, rect, appearance);
            QImage turning;
            {
                testing::BusyPool busy(*QThreadPool::globalInstance());
                ASSERT_TRUE(busy.busy());
                turning = ring(false, rect, appearance);
                EXPECT_TRUE(busy.release()) << "the ring waited for the busy pool";
            }
            EXPECT_LE(testing::largestChannelDifference(straight, turning), 3)
                << rect.x() << ", " << rect.y();
        }
}

TEST(OnboardingCurvePosition, BowsAboveTheStraightLine) {
    const QPointF from(100, 120), to(300, 200);
    const OnboardingCurvePosition start{0, from, to}, middle{0.5, from, to}, end{1, from, to};
    EXPECT_EQ(start.point(), from);
    EXPECT_EQ(end.point(), to);
    EXPECT_EQ(middle.control(), QPointF(240, 90));
    EXPECT_EQ(middle.point(), (from + to) / 4 + middle.control() / 2);
    // Off the line between the two points: above it and to its right.
    EXPECT_LT(middle.point().y(), (from.y() + to.y()) / 2);
}

} // namespace
} // namespace corvelle
