#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"

namespace corvelle {

SecretStore::ReadResult ScriptedSecretStore::copyMatching(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("copy");
    if (failure_)
        return {*failure_, {}};
    auto it = items_.find({service, account});
    if (it == items_.end())
        return {Status::itemNotFound, {}};
    return {Status::success, it->second.data};
}

SecretStore::Status ScriptedSecretStore::update(const QString& service, const QString& account,
                                                const QByteArray& data) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("update");
    if (failure_)
        return *failure_;
    auto it = items_.find({service, account});
    if (it == items_.end())
        return Status::itemNotFound;
    it->second.data = data;
    return Status::success;
}

SecretStore::Status ScriptedSecretStore::add(const QString& service, const QString& account,
                                             const QByteArray& data) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("add");
    if (failure_)
        return *failure_;
    // Like the system's store, adding never replaces an item that is already there.
    if (items_.count({service, account}))
        return Status::failure;
    items_[{service, account}] = Entry{data, true};
    return Status::success;
}

SecretStore::Status ScriptedSecretStore::remove(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    operations_ << QStringLiteral("remove");
    if (failure_)
        return *failure_;
    return items_.erase({service, account}) ? Status::success : Status::itemNotFound;
}

void ScriptedSecretStore::failEveryOperation(std::optional<Status> status) {
    std::lock_guard lock(mutex_);
    failure_ = status;
}

void ScriptedSecretStore::put(const QString& service, const QString& account, Entry entry) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = std::move(entry);
}

std::optional<ScriptedSecretStore::Entry> ScriptedSecretStore::entry(const QString& service,
                                                                     const QString& account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({service, account});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

QStringList ScriptedSecretStore::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

} // namespace corvelle
