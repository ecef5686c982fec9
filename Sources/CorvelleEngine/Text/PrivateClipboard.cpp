/*
 * Wraps the clipboard for a temporary paste. The restore runs as a detached coroutine that sleeps
 * first and then decides by the change count.
 */
#include "CorvelleEngine/Text/PrivateClipboard.h"

#include <QCoro/QCoroTask>

namespace corvelle::PrivateClipboard {

namespace {
// Everything is taken by value: the coroutine owns the items and shares the clipboard and clock
// while it sleeps, after the caller has returned.
QCoro::Task<> restoreLater(QList<ClipboardItem> saved, Clock::Duration delay, std::int64_t ifUnchangedSince,
                           std::shared_ptr<Clipboard> clipboard, std::shared_ptr<Clock> clock) {
    co_await clock->sleep(delay);
    // With 7 as the expected count, a count of 8 means a newer write, which stays.
    if (clipboard->changeCount() != ifUnchangedSince)
        co_return;
    clipboard->setItems(saved);
}
} // namespace

QList<ClipboardItem> snapshot(Clipboard& clipboard) {
    return clipboard.items();
}

void write(const QString& text, Clipboard& clipboard) {
    clipboard.setConcealedText(text);
}

void restore(QList<ClipboardItem> saved, Clock::Duration delay, std::int64_t ifUnchangedSince,
             std::shared_ptr<Clipboard> clipboard, std::shared_ptr<Clock> clock) {
    // Detached: it runs on after this returns and ends after its one check.
    restoreLater(std::move(saved), delay, ifUnchangedSince, std::move(clipboard), std::move(clock));
}

} // namespace corvelle::PrivateClipboard
