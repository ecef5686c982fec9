/*
 * Plays the scripted overlay demo against a scripted platform and checks the phases it takes the
 * store through, the field geometry it reports, and what happens when a user dismisses or restarts
 * it. Demo wires a store, settings and controller together and records each phase and badge change
 * through signals. Time moves only through Demo::advance, so the tests step the platform
 * themselves and compare the recorded lists afterwards.
 */
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvelleOverlay/OverlaySamples.h"
#include "OverlayTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::OverlayPlatform;

struct Demo {
    OverlayPlatform platform;
    SuggestionStore store;
    AppSettings settings{platform.scripted().defaults()};
    OverlayController overlay{store, settings, platform.scripted().services()};
    QStringList phases;
    QList<IndicatorState::Case> badges;
    bool finished = false;
    double elapsed = 0;

    // The overlay starts before the recorders connect, so nothing that start() emits enters the
    // lists.
    Demo() {
        overlay.start();
        QObject::connect(&store, &SuggestionStore::phaseChanged, [this](const SuggestionPhase& phase) {
            // Only a change from the last entry is kept: streaming, streaming, ready is recorded
            // as streaming, ready, while a later return to streaming would count again.
            if (phases.isEmpty() || phases.back() != logName(phase))
                phases.append(logName(phase));
        });
        QObject::connect(&overlay.indicator(), &IndicatorModel::changed, [this] {
            if (badges.isEmpty() || badges.back() != overlay.indicator().state().which())
                badges.append(overlay.indicator().state().which());
        });
    }
    // The script holds a callback that captures this, so it is cancelled before the members it
    // uses are destroyed.
    ~Demo() { OverlayDemo::cancel(); }
    void run() {
        OverlayDemo::run(store, platform.clock(), platform.scripted().screens(), [this] { finished = true; });
    }
    void advance(double seconds) {
        // Small steps let timers fire in order, with queued events delivered after each. Rounding
        // in t can add a step, so elapsed sums the steps really taken.
        for (double t = 0; t < seconds; t += 0.05) {
            platform.advance(0.05);
            elapsed += 0.05;
            QCoreApplication::processEvents();
        }
    }
};

TEST(OverlayDemoScript, PlaysEveryPhaseToItsEnd) {
    Demo demo;
    demo.run();
    EXPECT_TRUE(OverlayDemo::isRunning());
    // The limit of 80 turns a script that never ends into a failed assertion rather than an
    // endless loop.
    while (!demo.finished && demo.elapsed < 80)
        demo.advance(0.5);
    ASSERT_TRUE(demo.finished);
    EXPECT_FALSE(OverlayDemo::isRunning());
    EXPECT_NEAR(demo.elapsed, 46, 3);
    EXPECT_EQ(demo.phases, QStringList({"watching", "analyzing", "streaming", "ready", "applying", "applied",
                                        "watching", "analyzing", "ready", "copiedToClipboard", "analyzing",
                                        "polished", "analyzing", "failed", "watching", "tooLong", "idle"}));
    EXPECT_FALSE(demo.store.isCardOpen());
    EXPECT_EQ(demo.store.phase(), SuggestionPhase::idle());
    // The overlay showed each of them and is gone at the end.
    for (auto state :
         {IndicatorState::Case::watching, IndicatorState::Case::analyzing, IndicatorState::Case::streaming,
          IndicatorState::Case::ready, IndicatorState::Case::applying, IndicatorState::Case::applied,
          IndicatorState::Case::copied, IndicatorState::Case::polished, IndicatorState::Case::failed,
          IndicatorState::Case::tooLong})
        EXPECT_TRUE(demo.badges.contains(state)) << int(state);
    demo.advance(0.5);
    EXPECT_FALSE(demo.overlay.isIndicatorShown());
    EXPECT_FALSE(demo.overlay.indicatorPanel()->isOnScreen());
}

TEST(OverlayDemoScript, FieldIsInTheMiddleOfTheMainScreen) {
    OverlayPlatform platform;
    const TextContext c = OverlayDemo::context("x", 340, platform.scripted().screens());
    // The scripted screen's visible frame is (0, 0, 1440, 875).
    EXPECT_EQ(c.anchorRect, QRectF(460, 527.5, 340, 17));
    EXPECT_EQ(c.caretRect, QRectF(800, 527.5, 0, 17));
    // The frame starts 12 left of the anchor and shares its vertical centre: 467.5 + 137 / 2 = 536
    // = 527.5 + 17 / 2.
    EXPECT_EQ(c.elementFrame, QRectF(448, 467.5, 560, 137));
    platform.scripted().screens().setScreens({}, std::nullopt);
    EXPECT_EQ(OverlayDemo::context("x", 10, platform.scripted().screens()).anchorRect,
              QRectF(460, 540, 10, 17));
}

TEST(OverlayDemoScript, DismissingTheReadySuggestionEndsTheScript) {
    Demo demo;
    demo.run();
    // Steps of 0.1 stop the loop soon after ready appears, before the script goes on to applying.
    while (demo.store.phase().kind() != SuggestionPhase::Case::ready && demo.elapsed < 30)
        demo.advance(0.1);
    ASSERT_EQ(demo.store.phase().kind(), SuggestionPhase::Case::ready);
    demo.store.dismiss();
    EXPECT_EQ(demo.store.phase().kind(), SuggestionPhase::Case::watching);
    demo.advance(6);
    EXPECT_TRUE(demo.finished);
    EXPECT_EQ(demo.store.phase(), SuggestionPhase::idle());
    EXPECT_FALSE(demo.phases.contains("applying"));
}

TEST(OverlayDemoScript, RequestNowAndRestart) {
    Demo demo;
    demo.run();
    demo.advance(1);
    demo.store.requestNow(); // the badge's click: analyzing without tells
    EXPECT_EQ(demo.store.phase().kind(), SuggestionPhase::Case::analyzing);
    demo.run(); // restarts from the first step
    // Cleared after the restart, so value(0) is the first phase that the new run reports while
    // time advances.
    demo.phases.clear();
    demo.advance(0.3);
    EXPECT_EQ(demo.phases.value(0), "watching");
    EXPECT_FALSE(demo.finished);
}

} // namespace
} // namespace corvelle
