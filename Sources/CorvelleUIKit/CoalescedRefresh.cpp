/*
 * Merges repeated requests into one queued call by means of a pending flag.
 */
#include "CorvelleUIKit/CoalescedRefresh.h"

#include <utility>

namespace corvelle {

CoalescedRefresh::CoalescedRefresh(QObject* parent, std::function<void()> refresh)
    : QObject(parent), refresh_(std::move(refresh)) {}

void CoalescedRefresh::request() {
    if (std::exchange(pending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, or a request made inside refresh_ would return early and be
            // lost.
            pending_ = false;
            refresh_();
        },
        Qt::QueuedConnection);
}

} // namespace corvelle
