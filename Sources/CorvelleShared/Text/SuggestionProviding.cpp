/*
 * Carries a rewrite from a producer, on any thread, to the consumer's stream. Feeds and stream
 * share one channel whose mutex guards its state; yield and end post calls to the stream's event
 * queue, and those calls emit the signals. Ending and cancelling both stop later sends, but a
 * cancel also suppresses calls already queued.
 */
#include "CorvelleShared/Text/SuggestionProviding.h"

#include <mutex>

namespace corvelle {

namespace detail {
struct RewriteChannel {
    std::mutex mutex;
    RewriteStream* stream = nullptr; // cleared when the stream is destroyed
    bool cancelled = false;
    bool ended = false; // the producer finished or failed
    // Taken out by cancel() and cleared by end(), both under the lock, so a stored handler runs at
    // most once.
    std::function<void()> onCancel;
};
} // namespace detail

void RewriteFeed::yield(RewriteUpdate update) const {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->stream || channel_->cancelled || channel_->ended)
        return;
    // Posted while the stream is alive (its destructor waits for the lock); Qt drops the
    // call if the stream is destroyed before it runs.
    RewriteStream* stream = channel_->stream;
    QMetaObject::invokeMethod(
        stream,
        [channel = channel_, stream, update = std::move(update)] {
            // Checked again on delivery, since cancel() may have come after the call was queued.
            if (channel->cancelled)
                return;
            emit stream->updated(update);
        },
        Qt::QueuedConnection);
}

void RewriteFeed::finish() const {
    end(std::nullopt);
}

void RewriteFeed::fail(RewriteError error) const {
    end(std::move(error));
}

void RewriteFeed::end(std::optional<RewriteError> error) const {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->stream || channel_->cancelled || channel_->ended)
        return;
    channel_->ended = true;
    channel_->onCancel = nullptr;
    RewriteStream* stream = channel_->stream;
    QMetaObject::invokeMethod(
        stream,
        [channel = channel_, stream, error = std::move(error)] {
            if (channel->cancelled)
                return;
            // Set before the signal, so a cancel() from a connected slot does nothing.
            stream->finished_ = true;
            emit stream->finished(error);
        },
        Qt::QueuedConnection);
}

bool RewriteFeed::isCancelled() const {
    std::lock_guard lock(channel_->mutex);
    return channel_->cancelled;
}

void RewriteFeed::onCancel(std::function<void()> handler) const {
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->ended)
            return;
        if (!channel_->cancelled) {
            channel_->onCancel = std::move(handler);
            return;
        }
    }
    // Already cancelled: runs on the calling thread, after the lock is released, because a handler
    // that calls isCancelled() would otherwise deadlock.
    if (handler)
        handler();
}

RewriteStream::RewriteStream(QObject* parent)
    : QObject(parent), channel_(std::make_shared<detail::RewriteChannel>()) {
    channel_->stream = this;
}

RewriteStream::~RewriteStream() {
    // Must come before the lock, as cancel() takes the same non-recursive mutex.
    cancel();
    std::lock_guard lock(channel_->mutex);
    channel_->stream = nullptr;
}

void RewriteStream::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->cancelled || finished_)
            return;
        channel_->cancelled = true;
        handler = std::move(channel_->onCancel);
        channel_->onCancel = nullptr;
    }
    if (handler)
        handler();
}

bool RewriteStream::isCancelled() const {
    std::lock_guard lock(channel_->mutex);
    return channel_->cancelled;
}

} // namespace corvelle
