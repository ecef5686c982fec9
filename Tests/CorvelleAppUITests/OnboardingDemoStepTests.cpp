#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingDemoControl.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingAgentsStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingBeforeAfterStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingLiveDemoStep.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "KitTestSupport.h"
#include "Support/ImageDifference.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QScreen>
#include <functional>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::pixelAt;

std::string name(Appearance appearance) {
    return appearance == Appearance::dark ? "dark" : "light";
}

class DemoStepTest : public testing::KitTest {
protected:
    // The page alone in an 860 × 502 window of that appearance, shown off screen.
    QWidget* host(QWidget* page, Appearance appearance, bool snapshot) {
        QWidget* w = window(page, appearance, 0, true);
        if (snapshot) {
            EnvironmentScope::on(w).set(onboardingSnapshotMode, true);
            EnvironmentScope::on(w).setSnapshot(true);
        }
        w->resize(860, 502);
        return w;
    }
    static void press(QWidget* control, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(control, &up);
    }
};

// Each page at its snapshot frame, light and dark: the size, and pixels that show the frame.
TEST_F(DemoStepTest, SnapshotRendersLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor paper = Theme::paper().resolved(appearance);
        const QColor accent = Theme::accent().resolved(appearance);
        {
            auto* page = new OnboardingLiveDemoStep(OnboardingDemoPhase::cursor);
            const QImage image = WidgetSnapshot::render(host(page, appearance, true), 2);
            keep(image, "onboarding-live-demo-" + name(appearance));
            EXPECT_EQ(image.size(), QSize(1720, 1004));
            EXPECT_FALSE(page->timeline().isRunning());
            EXPECT_EQ(page->timeline().typed(), OnboardingLiveDemoTimeline::draft());
            const QRectF window = page->chatWindowFrame();
            // The Accept pill (left of the pointer resting on it), the window's fill, the page.
            const QRectF accept = page->scene().acceptFrame().translated(window.topLeft());
            EXPECT_TRUE(near(pixelAt(image, QPointF(accept.left() + 4, accept.center().y())), accent, 8));
            const QColor fill =
                appearance == Appearance::dark ? QColor::fromRgbF(0.115f, 0.115f, 0.115f) : QColor(Qt::white);
            EXPECT_TRUE(near(pixelAt(image, window.topLeft() + QPointF(window.width() * 0.3, 60)), fill, 3));
            EXPECT_TRUE(near(pixelAt(image, QPointF(4, 498)), paper, 2));
            // The pointer's dark body just inside its tip.
            const QPointF tip = page->scene().frame(page->now()).pointerTip.value() + window.topLeft();
            EXPECT_LT(pixelAt(image, tip + QPointF(1.5, 5)).lightness(), 80);
        }
        {
            auto* page = new OnboardingAgentsStep(OnboardingAgentPhase::caught);
            const QImage image = WidgetSnapshot::render(host(page, appearance, true), 2);
            keep(image, "onboarding-agents-" + name(appearance));
            EXPECT_EQ(image.size(), QSize(1720, 1004));
            EXPECT_FALSE(page->timeline().isRunning());
            const QRectF stage = page->stageFrame();
            // The terminal's near-black (dimmed over the paper), the node's ring, the card.
            const QColor terminal = pixelAt(image, stage.topLeft() + QPointF(140, 300));
            EXPECT_LT(terminal.lightness(), 60);
            const QPointF node(stage.center().x(), stage.top() + OnboardingAgentsScene::wireY);
            EXPECT_GT(pixelAt(image, node + QPointF(0, -26)).blue(),
                      pixelAt(image, node + QPointF(0, -26)).red());
            const QColor card = Theme::card().resolved(appearance);
            EXPECT_TRUE(near(pixelAt(image, QPointF(stage.center().x() - 200, stage.top() + 120)), card, 6));
        }
        {
            auto* page = new OnboardingBeforeAfterStep(1, OnboardingEditProgress{1, false, 0, false, false});
            const QImage image = WidgetSnapshot::render(host(page, appearance, true), 2);
            keep(image, "onboarding-before-after-" + name(appearance));
            EXPECT_EQ(image.size(), QSize(1720, 1004));
            EXPECT_FALSE(page->timeline().isRunning());
            const QPointF origin = page->sceneFrame().topLeft();
            // The selected tab ("AI draft") on the accent, the card, an active principle's outline.
            const QRectF tab = page->scene().tabFrame(1).translated(origin);
            EXPECT_TRUE(near(pixelAt(image, QPointF(tab.left() + 3, tab.center().y())), accent, 10));
            const QRectF card = page->scene().cardFrame(page->now()).translated(origin);
            EXPECT_TRUE(near(pixelAt(image, card.bottomRight() - QPointF(30, 12)),
                             Theme::card().resolved(appearance), 3));
        }
    }
}

// The page's timeline runs while it is shown; hidden, it stops and leaves no timer.
TEST_F(DemoStepTest, ShownPagesPlayAndHiddenPagesStop) {
    auto* live = new OnboardingLiveDemoStep;
    QWidget* w = host(live, Appearance::light, false);
    w->show();
    EXPECT_TRUE(live->timeline().isRunning());
    advance(1.0);
    EXPECT_EQ(live->timeline().phase(), OnboardingDemoPhase::typing);
    EXPECT_FALSE(live->timeline().typed().isEmpty());
    w->hide();
    EXPECT_FALSE(live->timeline().isRunning());
    EXPECT_EQ(platform.clock().pendingCount(), 0u); // neither the timeline nor the caret's repaint
    const QString typed = live->timeline().typed();
    advance(5);
    EXPECT_EQ(live->timeline().typed(), typed);

    auto* agents = new OnboardingAgentsStep;
    QWidget* w2 = host(agents, Appearance::dark, false);
    w2->show();
    advance(1.0);
    EXPECT_EQ(agents->timeline().phase(), OnboardingAgentPhase::prompting);
    w2->hide();
    EXPECT_EQ(platform.clock().pendingCount(), 0u);

    auto* beforeAfter = new OnboardingBeforeAfterStep;
    QWidget* w3 = host(beforeAfter, Appearance::light, false);
    w3->show();
    advance(1.2);
    EXPECT_EQ(beforeAfter->timeline().progress().beat, 0);
    w3->hide();
    EXPECT_EQ(platform.clock().pendingCount(), 0u);
}

// Replay and the tabs, by screen reader and by keyboard.
TEST_F(DemoStepTest, ControlsWorkByKeyboardAndScreenReader) {
    auto* live = new OnboardingLiveDemoStep;
    host(live, Appearance::light, false)->show();
    QAccessibleInterface* replay = QAccessible::queryAccessibleInterface(live->replayButton());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->role(), QAccessible::Button);
    EXPECT_EQ(replay->text(QAccessible::Name), "Replay");
    EXPECT_TRUE(replay->state().focusable);
    // The page is named by its drawn title and described by the rest of its header.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(live);
    EXPECT_EQ(page->text(QAccessible::Name), "It happens right where you type");
    EXPECT_TRUE(
        page->text(QAccessible::Description).startsWith("Where you write. Keep writing in your usual apps."))
        << page->text(QAccessible::Description).toStdString();
    replay->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(live->timeline().replay(), 1);
    live->replayButton()->setFocus(Qt::TabFocusReason);
    press(live->replayButton(), Qt::Key_Space);
    EXPECT_EQ(live->timeline().replay(), 2);
    // The control sits on the glyph the caption row draws.
    EXPECT_EQ(QRectF(live->replayButton()->geometry()),
              OnboardingCaptionRow::replayFrame(live->captionRowFrame()));

    auto* beforeAfter = new OnboardingBeforeAfterStep;
    host(beforeAfter, Appearance::light, false)->show();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(beforeAfter->tab(0));
    QAccessibleInterface* client = QAccessible::queryAccessibleInterface(beforeAfter->tab(2));
    EXPECT_EQ(client->role(), QAccessible::PageTab);
    EXPECT_EQ(client->text(QAccessible::Name), "Client");
    EXPECT_TRUE(first->state().selected);
    EXPECT_FALSE(client->state().selected);
    client->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(beforeAfter->timeline().exampleIndex(), 2);
    EXPECT_TRUE(client->state().selected);
    EXPECT_FALSE(first->state().selected);
    beforeAfter->tab(4)->setFocus(Qt::TabFocusReason);
    press(beforeAfter->tab(4), Qt::Key_Return);
    EXPECT_EQ(beforeAfter->timeline().exampleIndex(), 4);
    press(beforeAfter->replayButton(), Qt::Key_Space);
    EXPECT_EQ(beforeAfter->timeline().replayCount(), 1);
    // Tab moves from the last example to Replay.
    QWidget* next = beforeAfter->tab(4)->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, beforeAfter->replayButton());
}

// Counts the repaints of part of a widget, as the window paints it.
class PartialRepaints : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QRegion whole(static_cast<QWidget*>(watched)->rect());
            count += !(whole - static_cast<QPaintEvent*>(event)->region()).isEmpty();
        }
        return false;
    }
};

// A shown page's frames repaint only what its animations change, over what the window shows;
// after every frame the window must look as the whole page drawn anew at that instant. The story
// is played on frames a thirtieth of a second apart (what a frame repaints does not depend on
// the rate), the window's own pixels compared every few frames.
TEST_F(DemoStepTest, FramesRepaintWhatMovesAndTheWindowLooksAsTheWholePageRepainted) {
    const struct {
        const char* name;
        std::function<PaintedView*()> make;
        double seconds;
    } stories[] = {
        {"before/after", [] { return new OnboardingBeforeAfterStep; }, 11},
        {"live demo", [] { return new OnboardingLiveDemoStep; }, 27},
        {"agents", [] { return new OnboardingAgentsStep; }, 13},
    };
    for (const auto& story : stories) {
        SCOPED_TRACE(story.name);
        PaintedView* page = story.make();
        QWidget* w = host(page, Appearance::light, false);
        PartialRepaints partial;
        page->installEventFilter(&partial);
        w->show();
        QCoreApplication::processEvents();
        int compared = 0;
        bool hidden = false;
        for (int frame = 1; frame <= story.seconds * 30; ++frame) {
            const Clock::TimePoint before = page->now();
            advance(1.0 / 30);
            FrameDriver::of(page).frame();
            // Once, late in the story: hidden before a frame of a part is painted and shown again a
            // second later, the page shows that second, not the frame it never painted.
            const bool hideNow =
                !hidden && frame > story.seconds * 27 &&
                !(QRegion(page->rect()) - page->changedRegion(before, page->now())).isEmpty();
            if (hideNow) {
                hidden = true;
                w->hide();
                advance(1);
                w->show();
            }
            QCoreApplication::processEvents();
            if (frame % 6 != 0 && !hideNow)
                continue;
            ++compared;
            const QImage shown =
                w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), drawn.size());
            // A stretched picture blended under a clip of several rectangles takes the raster
            // engine's other road, a level or two apart; anything left behind is far more.
            ASSERT_LE(testing::largestChannelDifference(shown, drawn), 3) << "at " << frame / 30.0 << " s";
        }
        EXPECT_TRUE(hidden);
        EXPECT_GT(compared, 20);
        // Many frames repaint a part of the page (a new state, typed text say, repaints it whole).
        EXPECT_GT(partial.count, int(story.seconds * 30 / 10));
        w->hide();
    }
}

// While a page comes in, a scene that stands still is drawn from one picture of it, moved and
// faded: once the reveal's blur is under a point, each frame looks like the page drawn straight at
// that instant. (Blurred, the picture is drawn small, where drawing straight is no reference.)
TEST_F(DemoStepTest, RevealedScenesLookLikeTheScenesDrawnStraight) {
    const struct {
        const char* name;
        std::function<PaintedView*()> make;
    } pages[] = {
        {"before/after", [] { return new OnboardingBeforeAfterStep; }},
        {"agents", [] { return new OnboardingAgentsStep; }},
    };
    for (const auto& each : pages) {
        SCOPED_TRACE(each.name);
        PaintedView* page = each.make();
        QWidget* w = host(page, Appearance::light, false);
        w->show();
        QCoreApplication::processEvents();
        int compared = 0;
        for (int frame = 1; frame <= 36; ++frame) {
            advance(1.0 / 30);
            FrameDriver::of(page).frame();
            QCoreApplication::processEvents();
            if (frame < 16 || frame % 2 != 0)
                continue;
            const QImage layered = w->grab().toImage();
            OnboardingLayerCache::setDirect(true);
            const QImage straight = w->grab().toImage();
            OnboardingLayerCache::setDirect(false);
            ASSERT_EQ(layered.size(), straight.size());
            EXPECT_LT(testing::largestTileDifference(layered, straight, 16), 16)
                << "at " << frame / 30.0 << " s";
            ++compared;
        }
        EXPECT_EQ(compared, 11);
        w->hide();
    }
}

} // namespace
} // namespace corvelle
