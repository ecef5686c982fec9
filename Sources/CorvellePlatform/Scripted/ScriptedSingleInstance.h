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

    bool claim() override { return !anotherRuns_; }
    bool handOver(const QUrl& url) override;

    void setAnotherRuns(bool runs) { anotherRuns_ = runs; }
    const QList<QUrl>& handedOverURLs() const { return handedOverURLs_; }
    // A hand-over arriving from another start.
    void deliver(const QUrl& url) { emit handedOver(url); }

private:
    bool anotherRuns_ = false;
    QList<QUrl> handedOverURLs_;
};

} // namespace corvelle
