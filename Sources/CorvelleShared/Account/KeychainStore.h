#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <QString>
#include <memory>
#include <optional>

namespace corvelle {

// Keeps the signed-in user's session token in the user's secret store so that a session
// survives restarts. It only stores, reads and removes text; nothing is thrown or logged,
// every failure shows only in the result. Safe to call from any thread.
struct KeychainStore {
    // One generic-password item, named by its service and account.
    struct Item {
        QString service;
        QString account;

        // The stored text; none when there is no item, the store fails or the data is not UTF-8.
        std::optional<QString> read() const;
        bool exists() const;
        // Replaces the data of an existing item in place, else adds a new item.
        bool save(const QString& value) const;
        // True when no item is left afterwards, also when there was none.
        bool remove() const;

        bool operator==(const Item&) const = default;
    };

    // The application identifier the token item is filed under, fixed rather than read
    // from the running application.
    static QString applicationIdentifier();
    static Item sessionTokenItem();

    static std::optional<QString> sessionToken();
    static bool hasSessionToken();
    static bool saveSessionToken(const QString& token);
    static bool deleteSessionToken();

    // The store behind every item: the platform's.
    static std::shared_ptr<SecretStore> secretStore();
};

} // namespace corvelle
