#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <QStringList>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace corvelle {

// Secret items in memory, for tests and scripted runs. It keeps a log of the operations
// it was asked for and can be told to fail every operation with a given status.
class ScriptedSecretStore final : public SecretStore {
public:
    struct Entry {
        QByteArray data;
        bool accessibleAfterFirstUnlock = false;
        bool operator==(const Entry&) const = default;
    };

    ReadResult copyMatching(const QString& service, const QString& account) override;
    Status update(const QString& service, const QString& account, const QByteArray& data) override;
    Status add(const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(const QString& service, const QString& account) override;

    // Every later operation answers this status (as a locked or refused store would).
    void failEveryOperation(std::optional<Status> status);
    // Puts an item in place directly, with any data and accessibility.
    void put(const QString& service, const QString& account, Entry entry);
    std::optional<Entry> entry(const QString& service, const QString& account) const;
    // "copy", "update", "add" and "remove", in the order asked.
    QStringList operations() const;

private:
    using Key = std::pair<QString, QString>;
    mutable std::mutex mutex_;
    std::map<Key, Entry> items_;
    std::optional<Status> failure_;
    QStringList operations_;
};

} // namespace corvelle
