/*
 * Turns the signals of a rewrite stream into events that a coroutine awaits one at a time. The
 * signal handlers pass each event to a shared State, which buffers it and wakes the waiting
 * coroutine; the awaiter takes events from the front and gives the end once they are used up. The
 * handlers and the cancel callback hold that State weakly, so a late one finds nothing.
 */
#include "CorvelleEngine/Engine/AwaitableRewriteStream.h"

namespace corvelle {

AwaitableRewriteStream::AwaitableRewriteStream(std::unique_ptr<RewriteStream> stream)
    : stream_(std::move(stream)), state_(std::make_shared<State>()) {
    if (!stream_) {
        state_->end = Event{std::nullopt, RewriteError::badResponse(QStringLiteral("no stream"))};
        return;
    }
    std::weak_ptr<State> weak = state_;
    QObject::connect(stream_.get(), &RewriteStream::updated, stream_.get(),
                     [weak](const RewriteUpdate& update) {
                         if (auto state = weak.lock())
                             state->arrived(Event{update, std::nullopt});
                     });
    QObject::connect(stream_.get(), &RewriteStream::finished, stream_.get(),
                     [weak](const std::optional<RewriteError>& error) {
                         if (auto state = weak.lock())
                             state->arrived(Event{std::nullopt, error});
                     });
}

AwaitableRewriteStream::~AwaitableRewriteStream() {
    if (stream_) {
        // Disconnected first, so that nothing the stream emits while it is being cancelled is
        // delivered.
        QObject::disconnect(stream_.get(), nullptr, nullptr, nullptr);
        stream_->cancel();
    }
}

void AwaitableRewriteStream::State::arrived(Event event) {
    if (end)
        return;
    if (event.isEnd())
        end = std::move(event);
    else
        events.push_back(std::move(event));
    // The waiter is cleared before it is resumed, because the coroutine may call next() again
    // inside resume() and store a new handle.
    if (auto handle = std::exchange(waiter, {}))
        handle.resume();
}

AwaitableRewriteStream::NextAwaiter AwaitableRewriteStream::next(CancellationToken token) {
    return NextAwaiter(state_, std::move(token));
}

void AwaitableRewriteStream::NextAwaiter::await_suspend(std::coroutine_handle<> handle) {
    state_->waiter = handle;
    std::weak_ptr<State> weak = state_;
    callback_ = token_.onCancel([weak] {
        if (auto state = weak.lock())
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
    });
}

std::optional<AwaitableRewriteStream::Event> AwaitableRewriteStream::NextAwaiter::await_resume() {
    token_.removeCallback(callback_);
    if (token_.isCancelled())
        return std::nullopt;
    // Buffered updates go out before the end, even when the end has already arrived.
    if (!state_->events.empty()) {
        Event event = std::move(state_->events.front());
        state_->events.pop_front();
        return event;
    }
    return state_->end;
}

} // namespace corvelle
