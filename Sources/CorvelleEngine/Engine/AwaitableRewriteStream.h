#pragma once

#include "CorvellePlatform/CancellationToken.h"
#include "CorvelleShared/Text/SuggestionProviding.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace corvelle {

// Reads a rewrite stream from a coroutine on the main thread: `co_await next(token)` gives the
// next update or the stream's end. Updates are buffered without limit. Destroying the reader
// cancels the stream, which asks the producer to stop.
class AwaitableRewriteStream {
public:
    // One step of the stream: an update, or its end (with the error it failed with, if any).
    struct Event {
        std::optional<RewriteUpdate> update;
        std::optional<RewriteError> error;

        bool isEnd() const { return !update; }
    };

    explicit AwaitableRewriteStream(std::unique_ptr<RewriteStream> stream);
    ~AwaitableRewriteStream();
    AwaitableRewriteStream(const AwaitableRewriteStream&) = delete;
    AwaitableRewriteStream& operator=(const AwaitableRewriteStream&) = delete;

    class NextAwaiter;
    // The next event; nothing once `token` is cancelled (also while waiting, which resumes the
    // caller inside cancel()). After the end every call gives the end again.
    NextAwaiter next(CancellationToken token = {});

private:
    struct State {
        std::deque<Event> events;
        std::optional<Event> end;
        std::coroutine_handle<> waiter;

        void arrived(Event event);
    };

public:
    class NextAwaiter {
    public:
        bool await_ready() const noexcept {
            return token_.isCancelled() || !state_->events.empty() || state_->end;
        }
        void await_suspend(std::coroutine_handle<> handle);
        std::optional<Event> await_resume();

    private:
        friend class AwaitableRewriteStream;
        NextAwaiter(std::shared_ptr<State> state, CancellationToken token)
            : state_(std::move(state)), token_(std::move(token)) {}
        std::shared_ptr<State> state_;
        CancellationToken token_;
        CancellationToken::CallbackId callback_ = 0;
    };

private:
    std::unique_ptr<RewriteStream> stream_;
    std::shared_ptr<State> state_;
};

} // namespace corvelle
