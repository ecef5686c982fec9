#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <QStringList>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace corvelle {

// Secret items in memory, for tests and scripted runs. Every operation completes at once. It
// keeps a log of the operations it was asked for, can be told to fail every operation with a
// given status, and can be locked as a keyring waiting for its password: then only exists()
// answers and everything that touches data fails.
class ScriptedSecretStore final : public SecretStore {
public:
    struct Entry {
        QByteArray data;
        bool accessibleAfterFirstUnlock = false;
        bool operator==(const Entry&) const = default;
    };

    QCoro::Task<ReadResult> copyMatching(QString service, QString account) override;
    QCoro::Task<Status> exists(QString service, QString account) override;
    QCoro::Task<Status> update(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> add(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

    // Every later operation answers this status (as a refused store would).
    void failEveryOperation(std::optional<Status> status);
    void setLocked(bool locked);
    // Puts an item in place directly, with any data and accessibility.
    void put(const QString& service, const QString& account, Entry entry);
    std::optional<Entry> entry(const QString& service, const QString& account) const;
    // "copy", "exists", "update", "add" and "remove", in the order asked.
    QStringList operations() const;

private:
    using Key = std::pair<QString, QString>;
    ReadResult copyNow(const QString& service, const QString& account);
    Status existsNow(const QString& service, const QString& account);
    Status updateNow(const QString& service, const QString& account, const QByteArray& data);
    Status addNow(const QString& service, const QString& account, const QByteArray& data);
    Status removeNow(const QString& service, const QString& account);

    mutable std::mutex mutex_;
    std::map<Key, Entry> items_;
    std::optional<Status> failure_;
    bool locked_ = false;
    QStringList operations_;
};

} // namespace corvelle
