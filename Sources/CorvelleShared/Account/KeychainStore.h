#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace corvelle {

// Keeps the signed-in user's session token in the user's secret store so that a session
// survives restarts. It only stores, reads and removes text; nothing is thrown or logged,
// every failure shows only in the result. The operations are asynchronous (the secret store
// may wait for the user to unlock it): start them on the main thread, which they never block;
// they complete there.
struct KeychainStore {
    // One generic-password item, named by its service and account.
    struct Item {
        QString service;
        QString account;

        // The stored text; none when there is no item, the store fails or the data is not UTF-8.
        QCoro::Task<std::optional<QString>> read() const;
        // Whether the item is there, without reading its data (so without asking the user to
        // unlock anything where the store allows).
        QCoro::Task<bool> exists() const;
        // Replaces the data of an existing item in place, else adds a new item.
        QCoro::Task<bool> save(QString value) const;
        // True when no item is left afterwards, also when there was none.
        QCoro::Task<bool> remove() const;

        bool operator==(const Item&) const = default;
    };

    // The application identifier the token item is filed under, fixed rather than read
    // from the running application.
    static QString applicationIdentifier();
    static Item sessionTokenItem();

    static QCoro::Task<std::optional<QString>> sessionToken();
    static QCoro::Task<bool> hasSessionToken();
    static QCoro::Task<bool> saveSessionToken(QString token);
    static QCoro::Task<bool> deleteSessionToken();

    // The store behind every item: the platform's.
    static std::shared_ptr<SecretStore> secretStore();
};

} // namespace corvelle
