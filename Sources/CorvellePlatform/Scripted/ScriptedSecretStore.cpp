/*
 * Keeps secret items in a map behind a mutex. Each asynchronous method only wraps a private one
 * ending in Now, which takes the lock, logs the operation and then answers. A status set by
 * failEveryOperation() is checked first, then the lock state, then the items. The control methods
 * take the same mutex but bypass that order: they log nothing and work whatever failure or lock is
 * set.
 */
#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"

namespace corvelle {

// copyNow() has returned, and so released the mutex, before the task completes; code resumed by it
// can call the store again without deadlock.
QCoro::Task<SecretStore::ReadResult> ScriptedSecretStore::copyMatching(QString service, QString account) {
    co_return copyNow(service, account);
}

QCoro::Task<SecretStore::Status> ScriptedSecretStore::exists(QString service, QString account) {
    co_return existsNow(service, account);
}

QCoro::Task<SecretStore::Status> ScriptedSecretStore::update(QString service, QString account,
                                                             QByteArray data) {
    co_return updateNow(service, account, data);
}

QCoro::Task<SecretStore::Status> ScriptedSecretStore::add(QString service, QString account, QByteArray data) {
    co_return addNow(service, account, data);
}

QCoro::Task<SecretStore::Status> ScriptedSecretStore::remove(QString service, QString account) {
    co_return removeNow(service, account);
}

SecretStore::ReadResult ScriptedSecretStore::copyNow(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    // Logged before any check, so operations that fail are in the log too.
    operations_ << QStringLiteral("copy");
    if (failure_)
        return {*failure_, {}};
    // A locked store answers failure even for a missing item; itemNotFound would tell the caller
    // that there is nothing to read.
    if (locked_)
        return {Status::failure, {}};
    auto it = items_.find({service, account});
    if (it == items_.end())
        return {Status::itemNotFound, {}};
    return {Status::success, it->second.data};
}

SecretStore::Status ScriptedSecretStore::existsNow(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("exists");
    if (failure_)
        return *failure_;
    // locked_ is left out on purpose here: only the presence of the key is looked up, not its
    // data.
    return items_.count({service, account}) ? Status::success : Status::itemNotFound;
}

SecretStore::Status ScriptedSecretStore::updateNow(const QString& service, const QString& account,
                                                   const QByteArray& data) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("update");
    if (failure_)
        return *failure_;
    if (locked_)
        return Status::failure;
    auto it = items_.find({service, account});
    if (it == items_.end())
        return Status::itemNotFound;
    // Only the data changes; accessibleAfterFirstUnlock stays as add or put() left it.
    it->second.data = data;
    return Status::success;
}

SecretStore::Status ScriptedSecretStore::addNow(const QString& service, const QString& account,
                                                const QByteArray& data) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("add");
    if (failure_)
        return *failure_;
    if (locked_)
        return Status::failure;
    // Like the system's store, adding never replaces an item that is already there.
    if (items_.count({service, account}))
        return Status::failure;
    // The flag is true for each item added this way; put() can store one with false.
    items_[{service, account}] = Entry{data, true};
    return Status::success;
}

SecretStore::Status ScriptedSecretStore::removeNow(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("remove");
    if (failure_)
        return *failure_;
    if (locked_)
        return Status::failure;
    // erase() returns the number of items removed, 0 or 1 in a map, so removing the same item
    // twice gives success, then itemNotFound.
    return items_.erase({service, account}) ? Status::success : Status::itemNotFound;
}

void ScriptedSecretStore::failEveryOperation(std::optional<Status> status) {
    std::lock_guard lock(mutex_);
    // An empty optional ends the forced failure, and the items are as they were before it.
    failure_ = status;
}

void ScriptedSecretStore::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void ScriptedSecretStore::put(const QString& service, const QString& account, Entry entry) {
    std::lock_guard lock(mutex_);
    // Unlike addNow(), this replaces an item already there.
    items_[{service, account}] = std::move(entry);
}

std::optional<ScriptedSecretStore::Entry> ScriptedSecretStore::entry(const QString& service,
                                                                     const QString& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end())
        return std::nullopt;
    // A copy, so it stays valid after the mutex is released.
    return it->second;
}

QStringList ScriptedSecretStore::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

} // namespace corvelle
