/*
 * Runs AccessibilityFocusMonitor against a scripted desktop whose clock moves only when a test
 * advances it, so each timer fires at an exact, repeatable moment. A test changes the scripted
 * field or posts a notification, then advances the clock; the monitor reads through the shared
 * reader and hands what it passes on to the fixture's callback, which appends it to `updates`. Two
 * measures are kept apart: the messages the field received show how often it was read, and
 * `updates` shows which of those reads were passed on.
 */
#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"
#include "ScriptedDesk.h"

#include <gtest/gtest.h>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;

class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() {
        monitor.setOnUpdate([this](const FocusRead& read, FocusReadOrigin origin) {
            updates.push_back({read, origin});
        });
    }
    // Counts the reads the monitor makes by the messages the field receives.
    size_t valueReads() const {
        // This equals the number of reads because one read asks the field for its value once; a
        // read that fails before reaching the field is not counted.
        return size_t(std::count(desk.field->received.begin(), desk.field->received.end(), AXNames::value));
    }

    // Declared first, so the scripted platform exists before the reader and the monitor are built
    // and outlives both.
    ScriptedDesk desk;
    // Shared with the monitor, so a test can look at or set the reader's per-process state while
    // the monitor uses it.
    std::shared_ptr<FocusedTextReader> reader = std::make_shared<FocusedTextReader>();
    AccessibilityFocusMonitor monitor{reader};
    std::vector<std::pair<FocusRead, FocusReadOrigin>> updates;
};

TEST_F(MonitorTest, StartPassesTheFieldAndObservesIt) {
    monitor.start();
    // The first read happens inside start(), without the clock moving, and carries the
    // notification origin although nothing was posted.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].second, FocusReadOrigin::notification);
    EXPECT_EQ(monitor.observedPID(), 42);
    ASSERT_TRUE(monitor.observedField());
    EXPECT_EQ(*monitor.observedField(), desk.ax.element(desk.field));
    // A poll with nothing changed passes nothing on.
    desk.platform.clock().advance(750ms);
    EXPECT_EQ(updates.size(), 1u);
}

TEST_F(MonitorTest, ABurstOfChangesIsOneRead) {
    monitor.start();
    const size_t reads = valueReads();
    desk.setValue("Hello world!", AXRange{12, 0});
    // The posts fall at 0, 2, ... 18 ms and the loop ends at 20 ms. The delay counts from the
    // first post; if each post restarted it, the read would come at 48 ms instead of 30.
    for (int i = 0; i < 10; ++i) {
        desk.ax.post(desk.ax.element(desk.field), AXNames::valueChanged);
        desk.platform.clock().advance(2ms);
    }
    EXPECT_EQ(valueReads(), reads);
    desk.platform.clock().advance(10ms); // 30 ms after the first
    EXPECT_EQ(valueReads(), reads + 1);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].second, FocusReadOrigin::notification);
    EXPECT_EQ(updates[1].first.focusedField()->value, "Hello world!");
}

TEST_F(MonitorTest, FocusChangeReadsAtOnceWhileACoalescedReadIsPending) {
    monitor.start();
    desk.ax.post(desk.ax.element(desk.field), AXNames::selectedTextChanged);
    const size_t reads = valueReads();
    desk.ax.postToApplication(42, AXNames::focusedUIElementChanged, desk.ax.element(desk.field));
    EXPECT_EQ(valueReads(), reads + 1);
    // The immediate read does not cancel the pending one, which still runs when its 30 ms are
    // over.
    desk.platform.clock().advance(30ms);
    EXPECT_EQ(valueReads(), reads + 2);
}

// An application still laying out what changed answers no frame at first: the field is read once
// more shortly after, not only at the next poll, and only once while the frame stays missing.
TEST_F(MonitorTest, AFieldReadWithoutItsFrameIsReadOnceMoreShortlyAfter) {
    for (const bool frameComes : {true, false}) {
        SCOPED_TRACE(frameComes ? "the frame comes" : "no frame");
        ScriptedDesk fresh;
        auto freshReader = std::make_shared<FocusedTextReader>();
        AccessibilityFocusMonitor freshMonitor{freshReader};
        std::vector<FocusRead> passed;
        freshMonitor.setOnUpdate([&](const FocusRead& read, FocusReadOrigin) { passed.push_back(read); });
        const auto reads = [&] {
            return std::count(fresh.field->received.begin(), fresh.field->received.end(), AXNames::value);
        };
        // Without a position the reader can give no frame, though the value still reads normally.
        fresh.field->attributes.erase(AXNames::position);
        freshMonitor.start();
        ASSERT_EQ(passed.size(), 1u);
        EXPECT_FALSE(passed[0].focusedField()->context.elementFrame);
        if (frameComes)
            fresh.field->set(AXNames::position, QPointF(100, 100));
        const auto before = reads();
        fresh.platform.clock().advance(99ms);
        EXPECT_EQ(reads(), before);
        fresh.platform.clock().advance(1ms);
        EXPECT_EQ(reads(), before + 1);
        // Without the frame the second read equals the first, so it is made but not passed on.
        ASSERT_EQ(passed.size(), frameComes ? 2u : 1u);
        if (frameComes) {
            EXPECT_EQ(passed[1].focusedField()->context.elementFrame, QRectF(100, 600, 400, 200));
        }
        // The clock now stands at 740 ms, past the time a second retry would have run. The poll
        // comes at 750 ms, counted from the start and not from the retry at 100 ms.
        fresh.platform.clock().advance(640ms);
        EXPECT_EQ(reads(), before + 1) << "nothing more until the poll";
        fresh.platform.clock().advance(10ms);
        EXPECT_EQ(reads(), before + 2);
    }
}

TEST_F(MonitorTest, UnavailableReadsChangeNothing) {
    monitor.start();
    desk.app->fail(AXNames::focusedUIElement, AXError::cannotComplete);
    // Long enough for several polls, each of which would have had the chance to overwrite the last
    // good read.
    desk.platform.clock().advance(3s);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_TRUE(monitor.isRunning());
    ASSERT_TRUE(monitor.observedField());
    EXPECT_EQ(monitor.current().kind(), FocusRead::Case::field);
}

TEST_F(MonitorTest, ForcedRefreshAndRestart) {
    monitor.start();
    // Forcing passes on a read equal to the current one, with the origin given by the caller.
    monitor.refresh(true, FocusReadOrigin::poll);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].first, updates[0].first);
    EXPECT_EQ(updates[1].second, FocusReadOrigin::poll);

    monitor.stop();
    EXPECT_EQ(updates.size(), 2u);
    EXPECT_EQ(desk.ax.liveObserverCount(), 0);
    EXPECT_EQ(desk.ax.applicationSubscriberCount(), 0);
    desk.platform.clock().advance(2s);
    EXPECT_EQ(updates.size(), 2u);
    monitor.start();
    EXPECT_EQ(updates.size(), 3u) << "current was reset, so the same field is passed on again";
}

TEST_F(MonitorTest, OwnWindowsAndReactivation) {
    monitor.start();
    desk.ax.addApplication(
        {7, QStringLiteral("app.corvelle.Corvelle"), QStringLiteral("Corvelle"), std::nullopt});
    desk.ax.activate(7);
    EXPECT_FALSE(monitor.observedPID());
    EXPECT_EQ(desk.ax.liveObserverCount(), 0);
    ASSERT_EQ(updates.back().first.kind(), FocusRead::Case::ownApp);
    const size_t count = updates.size();
    desk.platform.clock().advance(750ms);
    EXPECT_EQ(updates.size(), count) << "ownApp is passed on once";

    desk.ax.activate(42);
    EXPECT_EQ(monitor.observedPID(), 42);
    const size_t observers = desk.ax.observers().size();
    desk.ax.activate(42);
    EXPECT_EQ(desk.ax.observers().size(), observers) << "the same application keeps its observer";
}

TEST_F(MonitorTest, TerminationForgetsTheApplication) {
    monitor.start();
    // Set by hand, as no read fails here; the entry in `manualAccessibilityPIDs` comes from the
    // monitor's own start. Both must go with the process, or a later one given the same identifier
    // would inherit them.
    reader->unresponsiveUntil[42] = desk.platform.clock().now() + 1s;
    ASSERT_TRUE(reader->manualAccessibilityPIDs.contains(42));
    desk.ax.terminate(42);
    EXPECT_FALSE(reader->manualAccessibilityPIDs.contains(42));
    EXPECT_FALSE(reader->unresponsiveUntil.contains(42));
    EXPECT_FALSE(monitor.observedPID());
    EXPECT_EQ(desk.ax.liveObserverCount(), 0);
}

TEST_F(MonitorTest, AnApplicationWithoutObserverIsPolled) {
    // Must come before start(), which is when the monitor tries to observe the application. The
    // change then arrives only with the poll at 750 ms.
    desk.ax.refuseObservers(42);
    monitor.start();
    EXPECT_FALSE(monitor.observedPID());
    desk.setValue("Changed", AXRange{7, 0});
    desk.platform.clock().advance(750ms);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].second, FocusReadOrigin::poll);
}

} // namespace
} // namespace corvelle::testing
