#pragma once

#include <QByteArray>
#include <QString>

namespace corvelle {

// The user's store of secret items (generic passwords named by a service and an account).
// Operations are synchronous and report every failure in their status; they may be
// called from any thread.
class SecretStore {
public:
    enum class Status { success, itemNotFound, failure };

    struct ReadResult {
        Status status = Status::failure;
        QByteArray data; // the item's data when the status is success
    };

    virtual ~SecretStore() = default;

    virtual ReadResult copyMatching(const QString& service, const QString& account) = 0;
    // Replaces the data of an existing item and nothing else; itemNotFound when there is none.
    virtual Status update(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Adds a new item that is readable from the first unlock after start-up.
    virtual Status add(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual Status remove(const QString& service, const QString& account) = 0;
};

} // namespace corvelle
