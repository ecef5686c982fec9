/*
 * Drives secret stores through their operations and compares the answers, reduced to status names
 * in a JSON report, with what is expected. The scripted store is exercised in the test process
 * itself. The QtKeychain store runs in a forked child, which shares no memory with its parent, so
 * the child writes the report to a file in the fixture's folder and the parent parses it once the
 * child has ended. Beyond the common contract, the child scenarios cover a locked keyring, a bus
 * without a keyring and a process without an application object.
 */
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"
#include "Support/PrivateSecretService.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QCoreApplication>
#include <QUuid>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace corvelle {
namespace {

using testing::TempDir;

const char* name(SecretStore::Status status) {
    switch (status) {
    case SecretStore::Status::success:
        return "success";
    case SecretStore::Status::itemNotFound:
        return "itemNotFound";
    case SecretStore::Status::failure:
        return "failure";
    }
    // Reached only by a value that has no case above; leaving out a default lets the compiler warn
    // about a new enumerator.
    return "?";
}

// Runs one operation to its end and notes whether starting it ran anything else the
// application had queued: an operation must never spin an event loop inside the call.
template <class Start> auto run(Start start, int& reentries) {
    // Shared with the queued lambda, which may still be waiting in the event queue when this
    // function has returned.
    auto posted = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [posted] { *posted = true; }, Qt::QueuedConnection);
    auto task = start();
    // Must be looked at before waitFor, which may run the event loop itself and would then set the
    // flag legitimately.
    if (*posted)
        ++reentries;
    return QCoro::waitFor(std::move(task));
}

// One pass over the contract the token store relies on; every answer is recorded.
nlohmann::json exercise(SecretStore& store, const QString& service) {
    const QString account = QStringLiteral("session-token");
    // The length is spelled out because the first byte is zero: 1 + 1 + 7 = 9 bytes, where a plain
    // C string would end at length 0.
    const QByteArray data("\x00\xff binary", 9);
    int reentries = 0;
    // Hands back the whole result, since callers need the data as well as the status; the other
    // helpers keep only the status name.
    const auto copy = [&](const QString& which) {
        return run([&] { return store.copyMatching(service, which); }, reentries);
    };
    const auto exists = [&] { return name(run([&] { return store.exists(service, account); }, reentries)); };
    const auto update = [&](const QByteArray& bytes) {
        return name(run([&] { return store.update(service, account, bytes); }, reentries));
    };
    const auto add = [&](const QByteArray& bytes) {
        return name(run([&] { return store.add(service, account, bytes); }, reentries));
    };
    const auto remove = [&] { return name(run([&] { return store.remove(service, account); }, reentries)); };

    nlohmann::json r;
    r["copyMissing"] = name(copy(account).status);
    r["existsMissing"] = exists();
    // Updating comes before anything was added, and the copy after it shows whether the update
    // created the item by mistake.
    r["updateMissing"] = update("x");
    r["copyAfterUpdateMissing"] = name(copy(account).status);
    r["removeMissing"] = remove();
    r["add"] = add(data);
    auto read = copy(account);
    r["copyAdded"] = name(read.status);
    // Compared here and recorded as a bool, because the 0xff byte is not valid UTF-8 and dumping
    // it as a JSON string would throw.
    r["dataAdded"] = read.data == data;
    r["existsAdded"] = exists();
    r["update"] = update("replaced");
    read = copy(account);
    r["dataUpdated"] = read.data.toStdString();
    // Asked while the first account's item still exists, so itemNotFound proves that the account
    // is part of the key and not just the service.
    r["otherAccount"] = name(copy(QStringLiteral("other")).status);
    r["remove"] = remove();
    r["copyRemoved"] = name(copy(account).status);
    r["existsRemoved"] = exists();
    // Recorded last so that it covers every operation above.
    r["reentries"] = reentries;
    return r;
}

// Takes the report and not the store, because a store that ran in a child process is gone by the
// time its answers are checked.
void expectContract(const nlohmann::json& r) {
    EXPECT_EQ(r["copyMissing"], "itemNotFound");
    EXPECT_EQ(r["existsMissing"], "itemNotFound");
    EXPECT_EQ(r["existsAdded"], "success");
    EXPECT_EQ(r["existsRemoved"], "itemNotFound");
    EXPECT_EQ(r["reentries"], 0) << "an operation ran the application's events inside its call";
    EXPECT_EQ(r["updateMissing"], "itemNotFound");
    EXPECT_EQ(r["copyAfterUpdateMissing"], "itemNotFound");
    // Removing an absent item may answer success or itemNotFound; only failure breaks the
    // contract.
    EXPECT_NE(r["removeMissing"], "failure");
    EXPECT_EQ(r["add"], "success");
    EXPECT_EQ(r["copyAdded"], "success");
    EXPECT_EQ(r["dataAdded"], true);
    EXPECT_EQ(r["update"], "success");
    EXPECT_EQ(r["dataUpdated"], "replaced");
    EXPECT_EQ(r["otherAccount"], "itemNotFound");
    EXPECT_EQ(r["remove"], "success");
    EXPECT_EQ(r["copyRemoved"], "itemNotFound");
}

// A fresh UUID in the name keeps the "missing" checks from meeting an item left by another run.
QString uniqueService() {
    return QStringLiteral("corvelle.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(ScriptedSecretStore, KeepsTheContractOfTheRealStore) {
    // The run helper posts its marker to the application object, so one has to exist before
    // exercise starts.
    testing::ensureGuiApp();
    ScriptedSecretStore store;
    expectContract(exercise(store, uniqueService()));
}

// The scenarios with QtKeychain run in a child process each: the D-Bus client libraries
// keep one session connection per process, and losing it when the private bus stops
// would end the process.
class QtKeychainSecretStoreTest : public ::testing::Test {
protected:
    // The fast style forks and goes straight on with the statement, so the child uses the service
    // and report path already set up. The threadsafe style would run the test body again in a new
    // process, with a service of its own.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    [[noreturn]] static void finishChild(const std::filesystem::path& file, const nlohmann::json& report) {
        testing::writeFile(file, report.dump());
        // Skips destructors and exit handlers, so the child's copies of the parent's objects are
        // never torn down there. Code 0 is what ExitedWithCode(0) expects.
        std::_Exit(0);
    }

    TempDir dir;
    // Built from dir, and members are initialised in declaration order, so it has to stay below
    // it.
    const std::filesystem::path report = dir / "report.json";
};

TEST_F(QtKeychainSecretStoreTest, KeepsTheContractOverARealSecretService) {
    testing::PrivateSecretService service(dir.path(), testing::PrivateSecretService::Keyring::running);
    if (!service.failure().empty())
        GTEST_SKIP() << "no private Secret Service here: " << service.failure();
    const QString serviceName = uniqueService();
    // The environment comes first in the child: the session bus address is taken from it when a
    // connection is opened.
    EXPECT_EXIT(
        {
            service.applyEnvironment();
            testing::ensureGuiApp();
            QtKeychainSecretStore store;
            finishChild(report, exercise(store, serviceName));
        },
        ::testing::ExitedWithCode(0), "");
    expectContract(nlohmann::json::parse(testing::readFile(report)));
}

// Asks the Secret Service on the private bus directly, as any other client would.
std::string secretServiceCall(const testing::PrivateSecretService& service, const std::string& objectPath,
                              const std::string& method, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{
        "gdbus",         "call",     "--session", "--dest", "org.freedesktop.secrets",
        "--object-path", objectPath, "--method",  method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    // The text "failed" contains no "true", so a call that did not work never counts as a locked
    // collection.
    if (testing::runProgram(argv, service.environment(), "", &output) != 0)
        return "failed";
    return output;
}

// Serves both as the object to query and, quoted inside brackets, as the one-element array that
// Lock takes.
const std::string loginCollection = "/org/freedesktop/secrets/collection/login";

// gdbus prints the property as a variant, such as (<true>,), so searching for the word is enough.
bool loginCollectionIsLocked(const testing::PrivateSecretService& service) {
    return secretServiceCall(service, loginCollection, "org.freedesktop.DBus.Properties.Get",
                             {"org.freedesktop.Secret.Collection", "Locked"})
               .find("true") != std::string::npos;
}

TEST_F(QtKeychainSecretStoreTest, ExistsAnswersFromALockedKeyringWithoutUnlockingIt) {
    testing::PrivateSecretService service(dir.path(), testing::PrivateSecretService::Keyring::running);
    if (!service.failure().empty())
        GTEST_SKIP() << "no private Secret Service here: " << service.failure();
    const QString serviceName = uniqueService();
    const QString account = QStringLiteral("session-token");
    // The item is added while the keyring is open, then the collection is locked, and the lock
    // state is read on both sides of exists.
    EXPECT_EXIT(
        {
            service.applyEnvironment();
            testing::ensureGuiApp();
            QtKeychainSecretStore store(std::chrono::seconds(5));
            nlohmann::json r;
            r["add"] = name(QCoro::waitFor(store.add(serviceName, account, "secret")));
            // The keyring locks, as it does when the screen locks or the session starts locked.
            secretServiceCall(service, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                              {"['" + loginCollection + "']"});
            r["lockedBefore"] = loginCollectionIsLocked(service);
            r["exists"] = name(QCoro::waitFor(store.exists(serviceName, account)));
            r["lockedAfter"] = loginCollectionIsLocked(service);
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");
    const auto r = nlohmann::json::parse(testing::readFile(report));
    EXPECT_EQ(r["add"], "success");
    // Without this, a Lock call that had no effect would let the exists check pass on an open
    // keyring.
    EXPECT_EQ(r["lockedBefore"], true);
    EXPECT_EQ(r["exists"], "success");
    EXPECT_EQ(r["lockedAfter"], true) << "nothing was unlocked to answer";
}

TEST_F(QtKeychainSecretStoreTest, FailsEveryOperationWithoutASecretService) {
    testing::PrivateSecretService service(dir.path(), testing::PrivateSecretService::Keyring::absent);
    if (!service.failure().empty())
        GTEST_SKIP() << "no private bus here: " << service.failure();
    EXPECT_EXIT(
        {
            service.applyEnvironment();
            testing::ensureGuiApp();
            QtKeychainSecretStore store;
            const QString account = QStringLiteral("session-token");
            nlohmann::json r;
            r["add"] = name(QCoro::waitFor(store.add("corvelle.tests", account, "secret-bytes")));
            r["update"] = name(QCoro::waitFor(store.update("corvelle.tests", account, "secret-bytes")));
            r["copy"] = name(QCoro::waitFor(store.copyMatching("corvelle.tests", account)).status);
            r["exists"] = name(QCoro::waitFor(store.exists("corvelle.tests", account)));
            r["remove"] = name(QCoro::waitFor(store.remove("corvelle.tests", account)));
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");
    const auto r = nlohmann::json::parse(testing::readFile(report));
    // Each operation must report failure; itemNotFound would wrongly tell the caller that the
    // store had been searched.
    for (const char* operation : {"add", "update", "copy", "exists", "remove"})
        EXPECT_EQ(r[operation], "failure") << operation;
    // Rules out a plain-text fallback on disk. The search covers the report too, which holds only
    // status names.
    EXPECT_FALSE(testing::anyFileContains(dir.path(), "secret-bytes"));
}

TEST_F(QtKeychainSecretStoreTest, FailsWithoutAnApplicationObject) {
    // The jobs need an event loop; without one the store answers failure instead of hanging.
    EXPECT_EXIT(
        {
            QtKeychainSecretStore store;
            nlohmann::json r;
            // Answered at once: nothing here could ever resume a waiting caller.
            auto task = store.copyMatching("x", "y");
            r["copy"] = QCoreApplication::instance() ? "skipped"
                        : task.isReady()             ? name(QCoro::waitFor(std::move(task)).status)
                                                     : "waiting";
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");
    const auto r = nlohmann::json::parse(testing::readFile(report));
    // The forked child inherits an application object if an earlier test in this process created
    // one, and then records "skipped" because the case cannot be set up. A task still pending is
    // recorded as "waiting" and fails the check below.
    if (r["copy"] != "skipped") {
        EXPECT_EQ(r["copy"], "failure");
    }
}

} // namespace
} // namespace corvelle
