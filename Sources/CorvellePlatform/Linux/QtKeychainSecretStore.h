#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace corvelle {

// Secret items in the desktop's Secret Service through QtKeychain, never in a plain-text
// file: without a reachable service every operation fails. QtKeychain works
// asynchronously, so each operation runs its job in a local event loop on the
// application's thread (a call from another thread waits for it there) and gives up
// after `timeout`, for example while the keyring waits for the user to unlock it.
// Needs a QCoreApplication.
class QtKeychainSecretStore final : public SecretStore {
public:
    explicit QtKeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    ReadResult copyMatching(const QString& service, const QString& account) override;
    Status update(const QString& service, const QString& account, const QByteArray& data) override;
    Status add(const QString& service, const QString& account, const QByteArray& data) override;
    Status remove(const QString& service, const QString& account) override;

private:
    struct JobResult;
    JobResult run(QKeychain::Job* job) const;
    JobResult runOnAppThread(QKeychain::Job* (*make)(const QString&, const QString&, const QByteArray&),
                             const QString& service, const QString& account, const QByteArray& data) const;

    std::chrono::milliseconds timeout_;
};

} // namespace corvelle
