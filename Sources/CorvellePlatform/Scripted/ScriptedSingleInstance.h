#pragma once

#include "CorvellePlatform/SingleInstance.h"

#include <QList>

namespace corvelle {

// The one-instance rule as the test sets it: whether another instance runs, and the hand-overs
// this process made or receives (deliver()).
class ScriptedSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    using SingleInstance::SingleInstance;

    bool claim() override;
    Delivery handOver(const QUrl& url) override;
    bool handOver(Request request) override;
    void release() override { isReleased_ = true; }

    void setAnotherRuns(bool runs) { anotherRuns_ = runs; }
    // Whether the other instance waits for the addresses handed over to it (it does at first).
    void setAnotherWaits(bool waits) { anotherWaits_ = waits; }
    const QList<QUrl>& handedOverURLs() const { return handedOverURLs_; }
    const QList<Request>& handedOverRequests() const { return handedOverRequests_; }
    bool hasClaimed() const { return claimed_; }
    bool isReleased() const { return isReleased_; }
    // A hand-over arriving from another start; true when it was taken ("ok" to the later start).
    bool deliver(const QUrl& url) {
        const bool taken = takeAddress(url);
        if (taken)
            emit handedOver(url);
        return taken;
    }
    void deliver(Request request) { emit requested(request); }

private:
    bool anotherRuns_ = false;
    bool anotherWaits_ = true;
    bool claimed_ = false;
    bool isReleased_ = false;
    QList<QUrl> handedOverURLs_;
    QList<Request> handedOverRequests_;
};

} // namespace corvelle
