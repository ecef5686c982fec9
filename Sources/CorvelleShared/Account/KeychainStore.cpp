/*
 * Reads, checks, saves and removes text items through the platform's SecretStore. Each Item method
 * hands a copy of the item and the current store to a free coroutine, which awaits the store and
 * reduces its status to a bool or an optional. The session token functions apply those methods to
 * one fixed item.
 */
#include "CorvelleShared/Account/KeychainStore.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QStringDecoder>

namespace corvelle {

namespace {

// Each operation's frame owns its item and its store, so a temporary Item (or a platform that
// is replaced meanwhile) cannot go away under a suspended operation.
QCoro::Task<std::optional<QString>> readItem(KeychainStore::Item item, std::shared_ptr<SecretStore> store) {
    // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
    auto copy = store->copyMatching(item.service, item.account);
    const auto result = co_await copy;
    if (result.status != SecretStore::Status::success)
        co_return std::nullopt;
    // Stateless makes a UTF-8 sequence cut off at the end of the data an error, instead of holding
    // it back for a next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder returns a proxy, and converting it to QString is what runs the decoding, so
    // hasError() must come after this line.
    QString text = decoder(result.data);
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<bool> itemExists(KeychainStore::Item item, std::shared_ptr<SecretStore> store) {
    auto lookup = store->exists(item.service, item.account);
    co_return co_await lookup == SecretStore::Status::success;
}

QCoro::Task<bool> saveItem(KeychainStore::Item item, QString value, std::shared_ptr<SecretStore> store) {
    const QByteArray data = value.toUtf8();
    auto update = store->update(item.service, item.account, data);
    const auto updated = co_await update;
    // Only a missing item leads to an add; any other failure of the update is reported as false
    // without a second attempt.
    if (updated == SecretStore::Status::itemNotFound) {
        auto add = store->add(item.service, item.account, data);
        co_return co_await add == SecretStore::Status::success;
    }
    co_return updated == SecretStore::Status::success;
}

QCoro::Task<bool> removeItem(KeychainStore::Item item, std::shared_ptr<SecretStore> store) {
    auto removal = store->remove(item.service, item.account);
    const auto removed = co_await removal;
    co_return removed == SecretStore::Status::success || removed == SecretStore::Status::itemNotFound;
}

} // namespace

std::shared_ptr<SecretStore> KeychainStore::secretStore() {
    return Platform::current().secrets;
}

// A plain function, not a coroutine: *this is copied before it returns, so the temporary in
// sessionTokenItem().read() may end while the task still waits.
QCoro::Task<std::optional<QString>> KeychainStore::Item::read() const {
    return readItem(*this, secretStore());
}

QCoro::Task<bool> KeychainStore::Item::exists() const {
    return itemExists(*this, secretStore());
}

QCoro::Task<bool> KeychainStore::Item::save(QString value) const {
    return saveItem(*this, std::move(value), secretStore());
}

QCoro::Task<bool> KeychainStore::Item::remove() const {
    return removeItem(*this, secretStore());
}

QString KeychainStore::applicationIdentifier() {
    return AppInfo::bundleIdentifier;
}

// Service and account together are the key of the stored token; changing either text leaves tokens
// saved earlier out of reach.
KeychainStore::Item KeychainStore::sessionTokenItem() {
    return {applicationIdentifier(), QStringLiteral("session-token")};
}

QCoro::Task<std::optional<QString>> KeychainStore::sessionToken() {
    return sessionTokenItem().read();
}
QCoro::Task<bool> KeychainStore::hasSessionToken() {
    return sessionTokenItem().exists();
}
QCoro::Task<bool> KeychainStore::saveSessionToken(QString token) {
    return sessionTokenItem().save(std::move(token));
}
QCoro::Task<bool> KeychainStore::deleteSessionToken() {
    return sessionTokenItem().remove();
}

} // namespace corvelle
