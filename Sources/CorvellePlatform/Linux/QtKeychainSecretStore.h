#pragma once

#include "CorvellePlatform/SecretStore.h"

#include <chrono>

namespace corvelle {

// Secret items in the desktop's Secret Service through QtKeychain, never in a plain-text
// file: without a reachable service every operation fails. QtKeychain is asynchronous and keeps
// one job queue for the whole process, so all its jobs run on one worker thread of their own
// ("corvelle.secrets") with its own event loop; the main thread only starts an operation and is
// resumed when it ends, and never runs an event loop inside a call. There the operations run one
// after another in the order they were started, each step of an update included. An operation
// still unanswered after `timeout` (a keyring waiting for the user to unlock it) fails.
//
// exists() asks the Secret Service which items carry the item's attributes (SearchItems), which
// reads no secret and unlocks nothing, so it never prompts. Only when that finds nothing, or
// cannot ask, does it read the item through QtKeychain, whose backend may be another wallet.
// Needs a QCoreApplication; without one every operation fails at once.
class QtKeychainSecretStore final : public SecretStore {
public:
    explicit QtKeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    QCoro::Task<ReadResult> copyMatching(QString service, QString account) override;
    QCoro::Task<Status> exists(QString service, QString account) override;
    QCoro::Task<Status> update(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> add(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace corvelle
