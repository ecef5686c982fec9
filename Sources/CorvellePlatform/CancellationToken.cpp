/*
 * Runs cancellation callbacks at most once, on state shared by all copies of a token.
 */
#include "CorvellePlatform/CancellationToken.h"

#include <algorithm>

namespace corvelle {

void CancellationToken::cancel() const {
    if (state_->cancelled)
        return;
    // Set before the callbacks run, so one that cancels again returns at once and one that
    // registers another has it run immediately.
    state_->cancelled = true;
    // Callbacks may resume coroutines that register or remove callbacks; run a detached list.
    auto callbacks = std::move(state_->callbacks);
    state_->callbacks.clear();
    for (auto& [id, fn] : callbacks)
        fn();
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> fn) const {
    if (state_->cancelled) {
        fn();
        return 0;
    }
    const CallbackId id = state_->nextId++;
    state_->callbacks.emplace_back(id, std::move(fn));
    return id;
}

// Id 0 matches no entry, as ids start at 1.
void CancellationToken::removeCallback(CallbackId id) const {
    std::erase_if(state_->callbacks, [id](const auto& entry) { return entry.first == id; });
}

} // namespace corvelle
