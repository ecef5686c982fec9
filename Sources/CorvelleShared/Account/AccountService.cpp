#include "CorvelleShared/Account/AccountService.h"

#include <QMetaMethod>

namespace corvelle {

bool AccountEventStream::isHeard(void (AccountEventStream::*signal)()) {
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

bool AccountEventStream::isHeard(void (AccountEventStream::*signal)(const AccountEvent&)) {
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

void AccountEventStream::yield(const AccountEvent& event) {
    {
        const std::lock_guard lock(mutex_);
        if (finished_)
            return;
        // A session that expires before the account model listens must still reach it.
        if (!isHeard(&AccountEventStream::received)) {
            kept_.push_back(event);
            return;
        }
    }
    emit received(event);
}

void AccountEventStream::finish() {
    {
        const std::lock_guard lock(mutex_);
        if (finished_.exchange(true))
            return;
        if (!isHeard(&AccountEventStream::ended)) {
            endKept_ = true;
            return;
        }
    }
    emit ended();
}

AccountEventStream::Listening AccountEventStream::listen(QObject* context,
                                                         std::function<void(const AccountEvent&)> onEvent,
                                                         std::function<void()> onEnd) {
    Listening listening;
    std::deque<AccountEvent> kept;
    bool ended = false;
    {
        // Connected and emptied in one step: an event yielded meanwhile on another thread is
        // either kept here or queued behind the ones handed over below.
        const std::lock_guard lock(mutex_);
        kept = std::exchange(kept_, {});
        ended = std::exchange(endKept_, false);
        if (!finished_) {
            listening.events = connect(this, &AccountEventStream::received, context, onEvent);
            listening.end = connect(this, &AccountEventStream::ended, context, onEnd);
        }
    }
    for (const AccountEvent& event : kept)
        onEvent(event);
    if (ended)
        onEnd();
    return listening;
}

} // namespace corvelle
