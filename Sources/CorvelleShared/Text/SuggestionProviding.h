#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class RewriteStream;

namespace detail {
struct RewriteChannel;
}

// The producer's end of a rewrite stream. Copyable and usable from any thread; every
// call after the stream ended, was cancelled or was destroyed does nothing.
class RewriteFeed {
public:
    // Sends the next update; updates reach the consumer in the order they were sent.
    void yield(RewriteUpdate update) const;
    // Ends the stream successfully, or with an error. Only the first end counts.
    void finish() const;
    void fail(RewriteError error) const;
    // Whether the consumer cancelled or dropped the stream.
    bool isCancelled() const;
    // Runs once, on the consumer's thread, when the consumer cancels or drops the stream
    // before the producer ended it; runs at once when that already happened.
    void onCancel(std::function<void()> handler) const;

private:
    friend class RewriteStream;
    explicit RewriteFeed(std::shared_ptr<detail::RewriteChannel> channel) : channel_(std::move(channel)) {}
    void end(std::optional<RewriteError> error) const;

    std::shared_ptr<detail::RewriteChannel> channel_;
};

// The consumer's end of a streamed rewrite: `updated` for every update, then one
// `finished` with no error on success or the failure. Signals are always queued, so a
// consumer may connect after receiving the stream. `cancel()` or destroying the stream
// stops delivery and asks the producer to abort.
class RewriteStream : public QObject {
    Q_OBJECT

public:
    explicit RewriteStream(QObject* parent = nullptr);
    ~RewriteStream() override;

    RewriteFeed feed() const { return RewriteFeed(channel_); }
    void cancel();
    bool isCancelled() const;
    // Whether `finished` was delivered.
    bool isFinished() const { return finished_; }

signals:
    void updated(const corvelle::RewriteUpdate& update);
    void finished(const std::optional<corvelle::RewriteError>& error);

private:
    friend class RewriteFeed;
    std::shared_ptr<detail::RewriteChannel> channel_;
    bool finished_ = false;
};

// Whatever produces rewrites. `rewrite` returns at once with the work already under
// way; every update carries the whole rewrite, rationale and tells so far, and the last
// one is complete.
class SuggestionProviding {
public:
    virtual ~SuggestionProviding() = default;
    virtual std::unique_ptr<RewriteStream> rewrite(const RewriteRequest& request) = 0;
};

} // namespace corvelle
