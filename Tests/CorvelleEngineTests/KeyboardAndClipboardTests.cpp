/*
 * Checks two time-driven helpers against scripted keyboard, clipboard and clock objects, so no
 * real time passes. The modifier tests start a coroutine that polls the modifier flags and then
 * move the clock by hand to the edge of a poll. The clipboard tests follow one order: another
 * application writes, a snapshot is taken, the private text is written, and a restore is scheduled
 * with the change count read after that write. Whether the restore then happens depends on that
 * count still being current when the delay runs out.
 */
#include "CorvelleEngine/Text/PrivateClipboard.h"
#include "CorvelleEngine/Text/SyntheticKeyboard.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

// Stays empty while the wait is still running, so a test can tell "not finished" from "finished
// with false".
struct Waiter {
    std::optional<bool> released;
};

// The shared pointers are taken by value so that the suspended coroutine keeps them alive, but the
// waiter is a reference and must outlive the wait.
QCoro::Task<> waitForRelease(std::shared_ptr<Keyboard> keyboard, std::shared_ptr<Clock> clock,
                             Waiter& waiter) {
    waiter.released =
        co_await SyntheticKeyboard::waitForModifierRelease(std::move(keyboard), std::move(clock));
}

class ModifierWaitTest : public ::testing::Test {
protected:
    ScriptedPlatform scripted;
    Platform platform = scripted.services();
    Waiter waiter;

    // The returned task is dropped on purpose: the coroutine runs at once up to its first
    // suspension, and later steps come from advancing the scripted clock.
    void start() { waitForRelease(platform.keyboard, platform.monotonic, waiter); }
};

TEST_F(ModifierWaitTest, NothingOrOnlyCapsLockHeldGoesOnAtOnce) {
    for (std::uint64_t flags : {std::uint64_t{0}, std::uint64_t{Keyboard::capsLock}}) {
        scripted.keyboard().setModifierFlags(flags);
        waiter = {};
        start();
        EXPECT_EQ(waiter.released, true) << flags;
        // Nothing pending on the clock shows that no poll was scheduled. The reading count after
        // the loop is 2, one for each pass.
        EXPECT_EQ(scripted.clock().pendingCount(), 0u);
    }
    EXPECT_EQ(scripted.keyboard().modifierReadings(), 2);
}

TEST_F(ModifierWaitTest, AKeyLetGoOfWithinTheWaitIsSeenAtTheNextReading) {
    scripted.keyboard().setModifierFlags(Keyboard::shift | Keyboard::capsLock);
    start();
    // Polls are 20 ms apart and the first reading is immediate, so 100 ms gives 1 + 5 = 6
    // readings.
    scripted.clock().advance(100ms);
    EXPECT_FALSE(waiter.released);
    EXPECT_EQ(scripted.keyboard().modifierReadings(), 6);

    scripted.keyboard().setModifierFlags(Keyboard::capsLock);
    // The release falls just after the reading at 100 ms, so it goes unseen until 120 ms: 19 ms
    // more is too early, and the next millisecond brings reading 7.
    scripted.clock().advance(19ms);
    EXPECT_FALSE(waiter.released);
    scripted.clock().advance(1ms);
    EXPECT_EQ(waiter.released, true);
    EXPECT_EQ(scripted.keyboard().modifierReadings(), 7);
}

TEST_F(ModifierWaitTest, AKeyHeldThroughoutGivesUpAfterThirtyPolls) {
    scripted.keyboard().setModifierFlags(Keyboard::option);
    start();
    // Thirty polls of 20 ms make 600 ms, and with the immediate reading that is 31 readings. The
    // result is then false, not empty.
    scripted.clock().advance(599ms);
    EXPECT_FALSE(waiter.released);
    scripted.clock().advance(1ms);
    EXPECT_EQ(waiter.released, false);
    EXPECT_EQ(scripted.keyboard().modifierReadings(), 31);
    EXPECT_EQ(scripted.clock().pendingCount(), 0u);
}

TEST_F(ModifierWaitTest, EachModifierOfTheMaskIsWaitedFor) {
    for (std::uint64_t flag : {Keyboard::shift, Keyboard::control, Keyboard::option, Keyboard::command}) {
        scripted.keyboard().setModifierFlags(flag);
        waiter = {};
        start();
        scripted.clock().advance(1s);
        EXPECT_EQ(waiter.released, false) << flag;
    }
}

class PrivateClipboardTest : public ::testing::Test {
protected:
    ScriptedPlatform scripted;
    Platform platform = scripted.services();
    ScriptedClipboard& clipboard = scripted.clipboard();

    // The lengths are given explicitly because both binary values contain a zero byte, where
    // construction from a plain C string would stop.
    const QList<ClipboardItem> userItems{
        ClipboardItem{{{"text/plain", "user text"}, {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\1", 10)}}},
        ClipboardItem{{{"application/x-custom", QByteArray("\0\xff", 2)}}}};

    void restore(QList<ClipboardItem> saved, std::int64_t count) {
        PrivateClipboard::restore(std::move(saved), 600ms, count, platform.clipboard, platform.monotonic);
    }
};

TEST_F(PrivateClipboardTest, WriteLeavesOneConcealedItem) {
    clipboard.writeAsAnotherApplication(userItems);
    PrivateClipboard::write("rewrite", clipboard);
    EXPECT_EQ(clipboard.concealedText(), "rewrite");
    EXPECT_EQ(clipboard.items().size(), 1);
}

TEST_F(PrivateClipboardTest, TheUserItemsComeBackAfterTheDelayWhenNobodyWrote) {
    clipboard.writeAsAnotherApplication(userItems);
    const auto saved = PrivateClipboard::snapshot(clipboard);
    ScriptedClipboard empty;
    EXPECT_TRUE(PrivateClipboard::snapshot(empty).isEmpty());
    PrivateClipboard::write("rewrite", clipboard);
    // The count must be read after the private write, since that write is the state the restore
    // expects to find.
    restore(saved, clipboard.changeCount());

    scripted.clock().advance(599ms);
    EXPECT_EQ(clipboard.concealedText(), "rewrite");
    scripted.clock().advance(1ms);
    EXPECT_EQ(clipboard.items(), userItems);
    EXPECT_FALSE(clipboard.isConcealed());
}

TEST_F(PrivateClipboardTest, AClipboardWrittenBySomeoneElseMeanwhileIsLeftAlone) {
    clipboard.writeAsAnotherApplication(userItems);
    const auto saved = PrivateClipboard::snapshot(clipboard);
    PrivateClipboard::write("rewrite", clipboard);
    restore(saved, clipboard.changeCount());

    const QList<ClipboardItem> copiedMeanwhile{ScriptedClipboard::textItem("copied meanwhile")};
    scripted.clock().advance(300ms);
    clipboard.writeAsAnotherApplication(copiedMeanwhile);
    scripted.clock().advance(1s);
    EXPECT_EQ(clipboard.items(), copiedMeanwhile);
    // One own write is the private text itself, which proves the restore wrote nothing, not even
    // the same items again.
    EXPECT_EQ(clipboard.ownWrites(), 1);
}

TEST_F(PrivateClipboardTest, AnEmptySnapshotLeavesTheClipboardEmpty) {
    const auto saved = PrivateClipboard::snapshot(clipboard);
    PrivateClipboard::write("rewrite", clipboard);
    restore(saved, clipboard.changeCount());
    scripted.clock().advance(600ms);
    EXPECT_TRUE(clipboard.items().isEmpty());
    // The second own write is the restore: an empty snapshot still has to remove the private text,
    // so it isn't skipped.
    EXPECT_EQ(clipboard.ownWrites(), 2);
}

} // namespace
} // namespace corvelle
