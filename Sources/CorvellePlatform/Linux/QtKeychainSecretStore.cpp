#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>

namespace corvelle {

namespace {

struct JobResult {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Lives on the one thread every QtKeychain job of the process runs on; never stopped, like
// QtKeychain's own job queue, which stays with the thread that first used it.
QObject* secretsThread() {
    static QObject* context = [] {
        auto* thread = new QThread();
        thread->setObjectName(QStringLiteral("corvelle.secrets"));
        auto* object = new QObject();
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

// On the secrets thread: operations run one at a time, in the order they were started, so a
// removal started after a read never overtakes it, and no operation slips between the steps of
// another (the look-up and the write of an update).
class SecretsQueue {
public:
    using Operation = std::function<void(std::function<void()> finished)>;

    static SecretsQueue& instance() {
        static auto* queue = new SecretsQueue();
        return *queue;
    }

    void enqueue(Operation operation) {
        waiting_.push_back(std::move(operation));
        if (!busy_)
            next();
    }

private:
    void next() {
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        busy_ = true;
        Operation operation = std::move(waiting_.front());
        waiting_.pop_front();
        // Posted: an operation that finishes at once does not nest the next one inside it.
        operation([this] {
            QMetaObject::invokeMethod(
                secretsThread(), [this] { next(); }, Qt::QueuedConnection);
        });
    }

    std::deque<Operation> waiting_;
    bool busy_ = false;
};

// Queues `work` on the secrets thread and resumes the awaiting coroutine on the main thread with
// the value `work` hands to its callback (exactly once).
template <class T> class OnSecretsThread {
public:
    using Work = std::function<void(std::function<void(T)>)>;

    explicit OnSecretsThread(Work work) : work_(std::move(work)), state_(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        state_->handle = handle;
        QMetaObject::invokeMethod(
            secretsThread(),
            [work = work_, state = state_] {
                SecretsQueue::instance().enqueue([work, state](std::function<void()> finished) {
                    work([state, finished](T value) {
                        state->value = std::move(value);
                        // The posted event orders the write above before the read in await_resume.
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [state] { std::exchange(state->handle, {}).resume(); }, Qt::QueuedConnection);
                        finished();
                    });
                });
            },
            Qt::QueuedConnection);
    }
    T await_resume() { return std::move(state_->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        T value{};
    };
    Work work_;
    std::shared_ptr<State> state_;
};

// Returned from a function and awaited as a named local: g++ 12 destroys temporaries of a co_await
// expression twice, so no call with class-type arguments may stand inside one.
template <class T> OnSecretsThread<T> onSecretsThread(typename OnSecretsThread<T>::Work work) {
    return OnSecretsThread<T>(std::move(work));
}

// On the secrets thread: starts the job and calls `done` once, with its outcome or, when the
// job is still running after `timeout`, unfinished.
void runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, std::function<void(JobResult)> done) {
    // The job deletes itself once finished, also when we stopped waiting for it earlier.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto pending = std::make_shared<std::function<void(JobResult)>>(std::move(done));
    // Stopped with the job's answer: a time-out left running would wake the thread for nothing.
    auto* timer = new QTimer(secretsThread());
    timer->setSingleShot(true);
    auto finish = [pending, timer = QPointer<QTimer>(timer)](JobResult result) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        if (auto callback = std::exchange(*pending, nullptr))
            callback(std::move(result));
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [finish](QKeychain::Job* finished) {
        JobResult result{true, finished->error(), {}};
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
            result.data = read->binaryData();
        finish(std::move(result));
    });
    QObject::connect(timer, &QTimer::timeout, timer, [finish] { finish({}); });
    timer->start(timeout);
    job->start();
}

QKeychain::Job* makeRead(const QString& service, const QString& account) {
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

QKeychain::Job* makeDelete(const QString& service, const QString& account) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return job;
}

SecretStore::Status statusOf(const JobResult& result) {
    if (!result.finished)
        return SecretStore::Status::failure;
    switch (result.error) {
    case QKeychain::NoError:
        return SecretStore::Status::success;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::itemNotFound;
    default:
        return SecretStore::Status::failure;
    }
}

using Attributes = QMap<QString, QString>;

// Whether the Secret Service holds an item QtKeychain filed under these names, locked or not,
// found from its attributes alone; nothing when the service cannot be asked. Blocks the secrets
// thread for at most `timeout`.
std::optional<bool> secretServiceHasItem(const QString& service, const QString& account,
                                         std::chrono::milliseconds timeout) {
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    (void)registered;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // QtKeychain's schema: the item's account under "user", its service under "server".
    search << QVariant::fromValue(
        Attributes{{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                   {QStringLiteral("user"), account},
                   {QStringLiteral("server"), service}});
    const QDBusMessage reply = bus.call(search, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !unlocked.isEmpty() || !locked.isEmpty();
}

using Done = std::function<void(SecretStore::Status)>;

// The steps below run on the secrets thread, inside one queued operation each.
void existsOnSecretsThread(const QString& service, const QString& account, std::chrono::milliseconds timeout,
                           Done done) {
    if (secretServiceHasItem(service, account, timeout) == true) {
        done(SecretStore::Status::success);
        return;
    }
    // Not there, or no Secret Service to ask: QtKeychain may keep its items in another wallet.
    runJob(makeRead(service, account), timeout, [done](JobResult result) { done(statusOf(result)); });
}

SecretStore::Status writeStatus(const JobResult& result) {
    return result.finished && result.error == QKeychain::NoError ? SecretStore::Status::success
                                                                 : SecretStore::Status::failure;
}

// One operation of the queue, awaited on the main thread; `withoutApplication` at once when there
// is no application to resume the caller.
template <class T> QCoro::Task<T> queued(typename OnSecretsThread<T>::Work work, T withoutApplication) {
    if (!QCoreApplication::instance())
        co_return withoutApplication;
    auto job = onSecretsThread<T>(std::move(work));
    co_return co_await job;
}

} // namespace

QtKeychainSecretStore::QtKeychainSecretStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

QCoro::Task<SecretStore::ReadResult> QtKeychainSecretStore::copyMatching(QString service, QString account) {
    auto job = queued<JobResult>([service, account, timeout = timeout_](
                                     auto done) { runJob(makeRead(service, account), timeout, done); },
                                 JobResult{});
    const JobResult result = co_await job;
    const Status status = statusOf(result);
    co_return ReadResult{status, status == Status::success ? result.data : QByteArray()};
}

QCoro::Task<SecretStore::Status> QtKeychainSecretStore::exists(QString service, QString account) {
    return queued<Status>([service, account, timeout = timeout_](
                              auto done) { existsOnSecretsThread(service, account, timeout, done); },
                          Status::failure);
}

QCoro::Task<SecretStore::Status> QtKeychainSecretStore::update(QString service, QString account,
                                                               QByteArray data) {
    // The Secret Service has no update of an existing item alone: look for it, then write, as one
    // operation of the queue.
    return queued<Status>(
        [service, account, data, timeout = timeout_](auto done) {
            existsOnSecretsThread(service, account, timeout, [=](Status existing) {
                if (existing != Status::success) {
                    done(existing);
                    return;
                }
                runJob(makeWrite(service, account, data), timeout,
                       [done](JobResult result) { done(writeStatus(result)); });
            });
        },
        Status::failure);
}

QCoro::Task<SecretStore::Status> QtKeychainSecretStore::add(QString service, QString account,
                                                            QByteArray data) {
    // The Secret Service keeps an item readable whenever its collection is unlocked, which
    // the login session does at the first unlock.
    return queued<Status>(
        [service, account, data, timeout = timeout_](auto done) {
            runJob(makeWrite(service, account, data), timeout,
                   [done](JobResult result) { done(writeStatus(result)); });
        },
        Status::failure);
}

QCoro::Task<SecretStore::Status> QtKeychainSecretStore::remove(QString service, QString account) {
    return queued<Status>(
        [service, account, timeout = timeout_](auto done) {
            runJob(makeDelete(service, account), timeout,
                   [done](JobResult result) { done(statusOf(result)); });
        },
        Status::failure);
}

} // namespace corvelle
