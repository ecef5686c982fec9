#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/OverlayPanel.h"
#include "CorvelleOverlay/OverlayPresentation.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "OverlayTestSupport.h"
#include "Support/ImageDifference.h"

#include <QAbstractAnimation>
#include <QPainter>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

TEST(OverlayPanelWindow, StartsInvisibleClickThroughAndNeverTakesFocus) {
    OverlayPlatform platform;
    OverlayPanel panel(platform.scripted().screens(), platform.clock());
    EXPECT_EQ(panel.alpha(), 0);
    EXPECT_TRUE(panel.ignoresMouseEvents());
    EXPECT_FALSE(panel.isOnScreen());
    EXPECT_EQ(panel.frame(), QRectF(0, 0, 10, 10));
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel.focusPolicy(), Qt::NoFocus);
    panel.orderFront();
    EXPECT_TRUE(panel.isOnScreen());
    EXPECT_FALSE(panel.isActiveWindow());
}

TEST(OverlayPanelWindow, FrameIsInScreenSpaceWithYUp) {
    OverlayPlatform platform;
    OverlayPanel panel(platform.scripted().screens(), platform.clock());
    // Screen 1440 × 900: a frame 100 points above the bottom is 900 - 100 - height from Qt's top.
    panel.setFrame(QRectF(200, 100, 50, 40));
    EXPECT_EQ(panel.geometry(), QRect(200, 760, 50, 40));
}

TEST(OverlayPanelWindow, FadeEndsOnTheClockAndRunsItsCompletion) {
    OverlayPlatform platform;
    OverlayPanel panel(platform.scripted().screens(), platform.clock());
    int completions = 0;
    panel.animateAlpha(1, Curve::easeOut(0.16), [&] { ++completions; });
    platform.advance(0.1);
    EXPECT_EQ(completions, 0);
    platform.advance(0.07);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(panel.alpha(), 1);
    // A fade that a later one took over still completes, without touching the alpha.
    panel.animateAlpha(0, Curve::easeIn(0.2), [&] { ++completions; });
    panel.animateAlpha(1, Curve::easeOut(0.3));
    platform.advance(0.25);
    EXPECT_EQ(completions, 2);
    platform.advance(0.1);
    EXPECT_EQ(panel.alpha(), 1);
}

struct MotionFixture : ::testing::Test {
    OverlayPlatform platform;
    std::unique_ptr<OverlayPanel> panel;
    std::unique_ptr<PanelMotion> motion;
    void SetUp() override {
        panel = std::make_unique<OverlayPanel>(platform.scripted().screens(), platform.clock());
        panel->setContent(new QWidget);
        panel->setFrame(QRectF(0, 0, 20, 20));
        motion = std::make_unique<PanelMotion>(panel.get());
    }
    QPointF origin() const { return panel->frame().topLeft(); }
};

TEST_F(MotionFixture, EasesOutInWholePointsAndLandsExactly) {
    motion->move(QPointF(100.4, 50.6), 0.2);
    EXPECT_TRUE(motion->isLinked());
    platform.advance(0.1);
    motion->step();
    // Cubic ease-out at half time: 87.5 %, rounded.
    EXPECT_EQ(origin(), QPointF(88, 44));
    platform.advance(0.1); // the landing
    EXPECT_EQ(origin(), QPointF(100.4, 50.6));
    EXPECT_FALSE(motion->target());
    EXPECT_FALSE(motion->isLinked());
}

TEST_F(MotionFixture, RetargetStartsFromWherePanelIs) {
    motion->move(QPointF(100, 0), 0.2);
    platform.advance(0.1);
    motion->step();
    const QPointF midway = origin();
    motion->move(QPointF(0, 100), 0.4);
    EXPECT_EQ(motion->duration(), 0.4);
    platform.advance(0.2); // the old landing is gone
    motion->step();
    EXPECT_NE(origin(), QPointF(100, 0));
    platform.advance(0.2);
    EXPECT_EQ(origin(), QPointF(0, 100));
    EXPECT_NE(midway, origin());
}

TEST_F(MotionFixture, StopLeavesThePanelAndAReleasedPanelStops) {
    motion->move(QPointF(100, 0), 0.2);
    platform.advance(0.05);
    motion->step();
    const QPointF stepped = origin();
    motion->stop();
    EXPECT_FALSE(motion->target());
    platform.advance(0.5);
    EXPECT_EQ(origin(), stepped);

    motion->move(QPointF(0, 0), 0.2);
    panel.reset();
    motion->step();
    EXPECT_FALSE(motion->target());
    platform.advance(0.5); // the landing finds no panel
}

// The panel's fade, its move and its card's present animation run on the panel's one frame
// source, which stops once all three are done.
TEST_F(MotionFixture, FadeMoveAndCardShareThePanelsOneFrameDriver) {
    auto* container = new CardContainer(new QWidget, platform.clock());
    panel->setContent(container);
    panel->orderFront();
    panel->animateAlpha(1, Curve::easeOut(0.18));
    motion->move(QPointF(100, 0), 0.2);
    CardLayerAnimation::run(*container, CardContainer::Pose{QTransform::fromScale(0.9, 0.9), 0}, QTransform(),
                            1, true, 0, false);
    int running = 0;
    for (const QAbstractAnimation* animation : panel->findChildren<QAbstractAnimation*>())
        running += animation->state() == QAbstractAnimation::Running;
    EXPECT_EQ(running, 1);
    FrameDriver& driver = FrameDriver::of(panel.get());
    EXPECT_TRUE(driver.isFollowing(container));
    EXPECT_TRUE(motion->isLinked());
    EXPECT_TRUE(driver.isRunning());

    platform.advance(2);
    driver.frame();
    EXPECT_EQ(origin(), QPointF(100, 0));
    EXPECT_EQ(panel->alpha(), 1);
    EXPECT_FALSE(driver.isRunning());
}

// While the card pops in, each frame blends one picture of the card under the pose: it looks as
// the card drawn at that instant and posed, and a card that changes meanwhile is drawn again, so
// a frame never shows what the card showed before.
class CardPopIn : public ::testing::Test {
protected:
    CardPopIn() {
        container.resize(size);
        container.setAttribute(Qt::WA_DontShowOnScreen);
        container.show();
        s.context.text = "We will delve into it before Friday";
        s.original = s.context.text;
        s.revised = "We will look into it before Friday";
    }
    // After `quiet` seconds with the content: none, and the text fades in as the card pops in.
    void popIn(double quiet = 2) {
        platform.advance(quiet);
        QTransform hidden;
        hidden.translate(40, 4);
        hidden.scale(0.92, 0.92);
        hidden.translate(-40, -10);
        CardLayerAnimation::run(container, CardContainer::Pose{hidden, 0}, QTransform(), 1, true, 0, false);
    }
    QImage blank() const {
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        return image;
    }
    QImage frame() {
        FrameDriver::of(&container).frame();
        QImage image = blank();
        container.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // The card drawn now and posed as the layer is.
    QImage expected() {
        const CardContainer::Pose pose = container.presentationPose(platform.clock().now());
        const QImage card = view->render(platform.clock().now(), 2);
        QImage image = blank();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(pose.opacity);
        painter.setTransform(pose.transform);
        painter.drawImage(QPointF(0, 0), card);
        return image;
    }

    const QSize size{452, 400};
    OverlayPlatform platform;
    CardModel model;
    CardRootView* view = new CardRootView(model, platform.clock());
    CardContainer container{view, platform.clock()};
    Suggestion s;
};

TEST_F(CardPopIn, FramesShowTheCardPosedAndFollowItsChanges) {
    model.setContent(CardContent::ready(ReadySuggestion(s)));
    popIn();
    const QImage before = view->render(platform.clock().now(), 2);
    for (const double at : {0.05, 0.1}) {
        platform.advance(0.05);
        ASSERT_TRUE(container.hasAnimations(platform.clock().now()));
        const QImage shown = frame();
        EXPECT_LE(testing::largestChannelDifference(shown, expected()), 2) << "at " << at << " s";
    }
    // The clean text instead of the changes, mid-way; a card still clear takes it in the turns
    // after the change.
    model.setDiffStyle(DiffText::Style::revisedOnly);
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::sendPostedEvents();
    platform.advance(1.0 / 60);
    platform.advance(0.3); // past the switch's cross-fade, still popping in
    ASSERT_TRUE(container.hasAnimations(platform.clock().now()));
    ASSERT_NE(view->render(platform.clock().now(), 2), before);
    EXPECT_LE(testing::largestChannelDifference(frame(), expected()), 2) << "after a change";
}

// A card opened while the rewrite is being made pops in with its text shimmering: every frame
// shows the shimmer where it is at that instant, the rest of the card as it stands.
TEST_F(CardPopIn, AWorkingCardShimmersInEveryFrame) {
    model.setContent(CardContent::analyzing(OriginalText{s.original, WritingKind::message, {}}));
    popIn();
    for (int k = 1; k <= 12; ++k) {
        platform.advance(1.0 / 60);
        ASSERT_TRUE(container.hasAnimations(platform.clock().now()));
        EXPECT_LE(testing::largestChannelDifference(frame(), expected()), 2) << "frame " << k;
    }
}

// A card that waited clear to pop in, its chrome made meanwhile, draws what changes (its text
// fading in, the shimmer) over a copy of that chrome: every frame, ready or reading, still looks
// as the card drawn at that instant and posed. A chrome copied off its place, over pixels left from before or
// blended twice would not.
TEST_F(CardPopIn, ACardThatWaitedClearDrawsItsChangingPartsOverItsKeptChrome) {
    for (const bool working : {false, true}) {
        SCOPED_TRACE(working ? "working" : "ready");
        model.setContent(working ? CardContent::analyzing(OriginalText{s.original, WritingKind::message, {}})
                                 : CardContent::ready(ReadySuggestion(s)));
        popIn(0);
        for (int turn = 0; container.presentationPose(platform.clock().now()).opacity <= 0 && turn < 40;
             ++turn) {
            platform.advance(1.0 / 60);
            FrameDriver::of(&container).frame();
            QCoreApplication::sendPostedEvents();
        }
        int overChrome = 0;
        for (int k = 1; k <= 12; ++k) {
            platform.advance(1.0 / 60);
            ASSERT_TRUE(container.hasAnimations(platform.clock().now()));
            overChrome += view->underlay(platform.clock().now(), 2).has_value();
            EXPECT_LE(testing::largestChannelDifference(frame(), expected()), 2) << "frame " << k;
        }
        // The shimmer changes every frame; the ready card's fading parts are drawn over the chrome
        // only while it holds every part that stays still.
        if (working) {
            EXPECT_GT(overChrome, 0) << "no frame started from the kept chrome";
        }
        container.removeAllAnimations();
        view->hide();
        view->show();
    }
}

} // namespace
} // namespace corvelle
