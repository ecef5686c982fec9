/*
 * Exercises the channel between a producer, which holds a RewriteFeed, and a consumer, which
 * listens to a RewriteStream. The scripted provider keeps each feed it creates, so a test can send
 * updates itself and decide when they end. Delivery is queued: signals reach the Recorder only
 * when drain() runs the event loop. The tests cover order, the single end, cancelling and sending
 * from another thread.
 */
#include "CorvelleShared/Text/SuggestionProviding.h"
#include "Support/QtApp.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

namespace corvelle {
namespace {

// A provider that hands its feeds to the test, so the test plays the service.
class ScriptedProvider : public SuggestionProviding {
public:
    std::unique_ptr<RewriteStream> rewrite(const RewriteRequest& request) override {
        requests.push_back(request);
        auto stream = std::make_unique<RewriteStream>();
        // The feed is kept apart from the stream and stays usable after the stream is gone, which
        // the dropping test depends on.
        feeds.push_back(stream->feed());
        return stream;
    }
    std::vector<RewriteRequest> requests;
    std::vector<RewriteFeed> feeds;
};

// Both connections capture this without a context object, so a recorder has to stay where it was
// built and exist for as long as the stream can emit.
struct Recorder {
    explicit Recorder(RewriteStream& stream) {
        QObject::connect(&stream, &RewriteStream::updated,
                         [this](const RewriteUpdate& u) { updates.push_back(u); });
        QObject::connect(&stream, &RewriteStream::finished,
                         [this](const std::optional<RewriteError>& e) { ends.push_back(e); });
    }
    std::vector<RewriteUpdate> updates;
    std::vector<std::optional<RewriteError>> ends;
};

void drain() {
    // Handles the events already posted to this thread and returns, without waiting for new ones.
    QCoreApplication::processEvents();
}

class RewriteStreamTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApp(); }
    ScriptedProvider provider;
    RewriteRequest request{"Hi", "Mail", WritingKind::message, {}, RewriteSource::typing};
};

TEST_F(RewriteStreamTest, DeliversUpdatesInOrderThenOneEnd) {
    auto stream = provider.rewrite(request);
    RewriteFeed feed = provider.feeds.at(0);
    // Sent before anyone listened: delivery is queued, so nothing is lost.
    feed.yield({"", "", false, false, {{0, 2}}});
    Recorder recorder(*stream);
    feed.yield({"Hel", "", false, false, {{0, 2}}});
    feed.yield({"Hello", "Warmer", false, true, {{0, 2}}});
    feed.finish();
    // The feed closes at finish(), so this update and the failure after it are discarded. Three
    // updates and one end remain.
    feed.yield({"late", "", false, false, {}});
    feed.fail(RewriteError::overloaded());
    EXPECT_TRUE(recorder.updates.empty()) << "nothing is delivered synchronously";
    drain();
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_EQ(recorder.updates[1].revised, "Hel");
    EXPECT_TRUE(recorder.updates[2].isComplete);
    ASSERT_EQ(recorder.ends.size(), 1u);
    // An end without an error means success.
    EXPECT_EQ(recorder.ends[0], std::nullopt);
    EXPECT_TRUE(stream->isFinished());
}

TEST_F(RewriteStreamTest, FailureEndsWithTheTypedError) {
    auto stream = provider.rewrite(request);
    Recorder recorder(*stream);
    provider.feeds[0].fail(RewriteError::network("offline"));
    drain();
    ASSERT_EQ(recorder.ends.size(), 1u);
    EXPECT_EQ(recorder.ends[0], RewriteError::network("offline"));
}

TEST_F(RewriteStreamTest, CancellingOrDroppingStopsDeliveryAndAbortsOnce) {
    for (bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "cancelled");
        auto stream = provider.rewrite(request);
        // The provider keeps the feeds of earlier passes, so the current one is the last.
        RewriteFeed feed = provider.feeds.back();
        int aborts = 0;
        feed.onCancel([&] { ++aborts; });
        Recorder recorder(*stream);
        // This update is already queued when the stream is cancelled or destroyed, and must still
        // not arrive.
        feed.yield({"queued before cancel", "", false, false, {}});
        if (drop)
            stream.reset();
        else {
            stream->cancel();
            stream->cancel();
        }
        // Cancelling twice runs the handler once, and destroying an unfinished stream counts as a
        // cancel.
        EXPECT_EQ(aborts, 1);
        EXPECT_TRUE(feed.isCancelled());
        feed.yield({"after", "", false, false, {}});
        feed.finish();
        drain();
        EXPECT_TRUE(recorder.updates.empty());
        EXPECT_TRUE(recorder.ends.empty());
        int late = 0;
        feed.onCancel([&] { ++late; });
        EXPECT_EQ(late, 1) << "a handler installed after the cancel runs at once";
    }
}

TEST_F(RewriteStreamTest, FinishedWorkIsNotAborted) {
    auto stream = provider.rewrite(request);
    int aborts = 0;
    provider.feeds[0].onCancel([&] { ++aborts; });
    provider.feeds[0].finish();
    // The queue has not been drained, so the end is still undelivered here. Finishing the feed is
    // enough to keep the abort handler from running.
    stream.reset();
    EXPECT_EQ(aborts, 0);
}

TEST_F(RewriteStreamTest, UpdatesFromAnotherThreadArriveInOrder) {
    auto stream = provider.rewrite(request);
    Recorder recorder(*stream);
    RewriteFeed feed = provider.feeds[0];
    // The thread gets its own copy of the feed, which sends to the same stream.
    std::thread producer([feed] {
        QString text;
        for (int k = 0; k < 200; ++k) {
            text += QString::number(k % 10);
            feed.yield({text, "", false, false, {}});
        }
        feed.fail(RewriteError::lostSecret());
    });
    // All 200 updates and the failure are queued before the first is delivered, so the checks do
    // not depend on timing.
    producer.join();
    drain();
    ASSERT_EQ(recorder.updates.size(), 200u);
    // Each update is one digit longer than the one before, so the sizes must run from 1 to 200. A
    // lost or swapped update would break the sequence.
    for (size_t k = 0; k < recorder.updates.size(); ++k)
        EXPECT_EQ(recorder.updates[k].revised.size(), qsizetype(k + 1));
    ASSERT_EQ(recorder.ends.size(), 1u);
    EXPECT_EQ(recorder.ends[0], RewriteError::lostSecret());
}

} // namespace
} // namespace corvelle
