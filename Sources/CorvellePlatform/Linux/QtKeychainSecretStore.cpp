#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace corvelle {

struct QtKeychainSecretStore::JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

namespace {
QKeychain::Job* makeRead(const QString& service, const QString& account, const QByteArray&) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return job;
}

QKeychain::Job* makeWrite(const QString& service, const QString& account, const QByteArray& data) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    return job;
}

QKeychain::Job* makeDelete(const QString& service, const QString& account, const QByteArray&) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return job;
}

SecretStore::Status statusOf(const QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::success;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::itemNotFound;
    default:
        return SecretStore::Status::failure;
    }
}
} // namespace

QtKeychainSecretStore::QtKeychainSecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

QtKeychainSecretStore::JobResult QtKeychainSecretStore::run(QKeychain::Job* job) const {
    // The job deletes itself once finished, also when we stopped waiting for it earlier.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    JobResult result;
    QEventLoop loop;
    QObject waiting; // ends our connections when we return
    QObject::connect(job, &QKeychain::Job::finished, &waiting, [&](QKeychain::Job* finished) {
        result.finished = true;
        result.error = finished->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
            result.data = read->binaryData();
        loop.quit();
    });
    QTimer::singleShot(timeout_, &waiting, [&] { loop.quit(); });
    job->start();
    if (!result.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

QtKeychainSecretStore::JobResult QtKeychainSecretStore::runOnAppThread(
    QKeychain::Job* (*make)(const QString&, const QString&, const QByteArray&), const QString& service,
    const QString& account, const QByteArray& data) const {
    auto* app = QCoreApplication::instance();
    if (!app)
        return {};
    // QtKeychain queues its jobs process-wide on one thread: run them all on the app's.
    if (QThread::currentThread() == app->thread())
        return run(make(service, account, data));
    JobResult result;
    QMetaObject::invokeMethod(
        app, [&] { result = run(make(service, account, data)); }, Qt::BlockingQueuedConnection);
    return result;
}

SecretStore::ReadResult QtKeychainSecretStore::copyMatching(const QString& service, const QString& account) {
    auto result = runOnAppThread(&makeRead, service, account, {});
    if (!result.finished)
        return {Status::failure, {}};
    return {statusOf(result.error), result.error == QKeychain::NoError ? result.data : QByteArray()};
}

SecretStore::Status QtKeychainSecretStore::update(const QString& service, const QString& account,
                                                  const QByteArray& data) {
    // The Secret Service has no update of an existing item alone: look for it, then write.
    const auto existing = copyMatching(service, account);
    if (existing.status != Status::success)
        return existing.status;
    return add(service, account, data);
}

SecretStore::Status QtKeychainSecretStore::add(const QString& service, const QString& account,
                                               const QByteArray& data) {
    // The Secret Service keeps an item readable whenever its collection is unlocked, which
    // the login session does at the first unlock.
    auto result = runOnAppThread(&makeWrite, service, account, data);
    return result.finished && result.error == QKeychain::NoError ? Status::success : Status::failure;
}

SecretStore::Status QtKeychainSecretStore::remove(const QString& service, const QString& account) {
    auto result = runOnAppThread(&makeDelete, service, account, {});
    return result.finished ? statusOf(result.error) : Status::failure;
}

} // namespace corvelle
