#include "CorvelleShared/Account/KeychainStore.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QStringDecoder>

namespace corvelle {

std::shared_ptr<SecretStore> KeychainStore::secretStore() {
    return Platform::current().secrets;
}

std::optional<QString> KeychainStore::Item::read() const {
    const auto result = secretStore()->copyMatching(service, account);
    if (result.status != SecretStore::Status::success)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(result.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool KeychainStore::Item::exists() const {
    return secretStore()->copyMatching(service, account).status == SecretStore::Status::success;
}

bool KeychainStore::Item::save(const QString& value) const {
    const auto store = secretStore();
    const QByteArray data = value.toUtf8();
    const auto updated = store->update(service, account, data);
    if (updated == SecretStore::Status::itemNotFound)
        return store->add(service, account, data) == SecretStore::Status::success;
    return updated == SecretStore::Status::success;
}

bool KeychainStore::Item::remove() const {
    const auto removed = secretStore()->remove(service, account);
    return removed == SecretStore::Status::success || removed == SecretStore::Status::itemNotFound;
}

QString KeychainStore::applicationIdentifier() {
    return AppInfo::bundleIdentifier;
}

KeychainStore::Item KeychainStore::sessionTokenItem() {
    return {applicationIdentifier(), QStringLiteral("session-token")};
}

std::optional<QString> KeychainStore::sessionToken() {
    return sessionTokenItem().read();
}
bool KeychainStore::hasSessionToken() {
    return sessionTokenItem().exists();
}
bool KeychainStore::saveSessionToken(const QString& token) {
    return sessionTokenItem().save(token);
}
bool KeychainStore::deleteSessionToken() {
    return sessionTokenItem().remove();
}

} // namespace corvelle
