#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

namespace corvelle {

// The user's store of secret items (generic passwords named by a service and an account).
// Every operation is asynchronous: it is started on the application's main thread, never blocks
// it nor runs an event loop of its own inside the call, and its task completes on the main
// thread. Operations take effect in the order they were started, so a removal started after a
// read never overtakes it. Every failure is reported in the status; nothing is thrown.
class SecretStore {
public:
    enum class Status { success, itemNotFound, failure };

    struct ReadResult {
        Status status = Status::failure;
        QByteArray data; // the item's data when the status is success
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<ReadResult> copyMatching(QString service, QString account) = 0;
    // success when the item exists, itemNotFound when it does not. Where the store allows, this
    // reads neither the data nor unlocks anything, so it never asks the user for a password.
    virtual QCoro::Task<Status> exists(QString service, QString account) = 0;
    // Replaces the data of an existing item and nothing else; itemNotFound when there is none.
    virtual QCoro::Task<Status> update(QString service, QString account, QByteArray data) = 0;
    // Adds a new item that is readable from the first unlock after start-up.
    virtual QCoro::Task<Status> add(QString service, QString account, QByteArray data) = 0;
    virtual QCoro::Task<Status> remove(QString service, QString account) = 0;
};

} // namespace corvelle
