#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"
#include "Support/PrivateSecretService.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QEventLoop>
#include <QUuid>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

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
    return "?";
}

// One pass over the contract the token store relies on; every answer is recorded.
nlohmann::json exercise(SecretStore& store, const QString& service) {
    const QString account = QStringLiteral("session-token");
    const QByteArray data("\x00\xff binary", 9);
    nlohmann::json r;
    r["copyMissing"] = name(store.copyMatching(service, account).status);
    r["updateMissing"] = name(store.update(service, account, "x"));
    r["copyAfterUpdateMissing"] = name(store.copyMatching(service, account).status);
    r["removeMissing"] = name(store.remove(service, account));
    r["add"] = name(store.add(service, account, data));
    auto read = store.copyMatching(service, account);
    r["copyAdded"] = name(read.status);
    r["dataAdded"] = read.data == data;
    r["update"] = name(store.update(service, account, "replaced"));
    read = store.copyMatching(service, account);
    r["dataUpdated"] = read.data.toStdString();
    r["otherAccount"] = name(store.copyMatching(service, QStringLiteral("other")).status);
    r["remove"] = name(store.remove(service, account));
    r["copyRemoved"] = name(store.copyMatching(service, account).status);

    // A caller on another thread is served while this thread runs its event loop.
    store.add(service, account, "from a worker");
    SecretStore::ReadResult fromWorker;
    QEventLoop loop;
    std::thread worker([&] {
        fromWorker = store.copyMatching(service, account);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    r["dataFromWorker"] = fromWorker.data.toStdString();
    store.remove(service, account);
    return r;
}

void expectContract(const nlohmann::json& r) {
    EXPECT_EQ(r["copyMissing"], "itemNotFound");
    EXPECT_EQ(r["updateMissing"], "itemNotFound");
    EXPECT_EQ(r["copyAfterUpdateMissing"], "itemNotFound");
    EXPECT_NE(r["removeMissing"], "failure");
    EXPECT_EQ(r["add"], "success");
    EXPECT_EQ(r["copyAdded"], "success");
    EXPECT_EQ(r["dataAdded"], true);
    EXPECT_EQ(r["update"], "success");
    EXPECT_EQ(r["dataUpdated"], "replaced");
    EXPECT_EQ(r["otherAccount"], "itemNotFound");
    EXPECT_EQ(r["remove"], "success");
    EXPECT_EQ(r["copyRemoved"], "itemNotFound");
    EXPECT_EQ(r["dataFromWorker"], "from a worker");
}

QString uniqueService() {
    return QStringLiteral("corvelle.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(ScriptedSecretStore, KeepsTheContractOfTheRealStore) {
    testing::ensureGuiApp();
    ScriptedSecretStore store;
    expectContract(exercise(store, uniqueService()));
}

// The scenarios with QtKeychain run in a child process each: the D-Bus client libraries
// keep one session connection per process, and losing it when the private bus stops
// would end the process.
class QtKeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    [[noreturn]] static void finishChild(const std::filesystem::path& file, const nlohmann::json& report) {
        testing::writeFile(file, report.dump());
        std::_Exit(0);
    }

    TempDir dir;
    const std::filesystem::path report = dir / "report.json";
};

TEST_F(QtKeychainSecretStoreTest, KeepsTheContractOverARealSecretService) {
    testing::PrivateSecretService service(dir.path(), testing::PrivateSecretService::Keyring::running);
    if (!service.failure().empty())
        GTEST_SKIP() << "no private Secret Service here: " << service.failure();
    const QString serviceName = uniqueService();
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
            r["add"] = name(store.add("corvelle.tests", account, "secret-bytes"));
            r["update"] = name(store.update("corvelle.tests", account, "secret-bytes"));
            r["copy"] = name(store.copyMatching("corvelle.tests", account).status);
            r["remove"] = name(store.remove("corvelle.tests", account));
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");
    const auto r = nlohmann::json::parse(testing::readFile(report));
    for (const char* operation : {"add", "update", "copy", "remove"})
        EXPECT_EQ(r[operation], "failure") << operation;
    EXPECT_FALSE(testing::anyFileContains(dir.path(), "secret-bytes"));
}

TEST_F(QtKeychainSecretStoreTest, FailsWithoutAnApplicationObject) {
    // The jobs need an event loop; without one the store answers failure instead of hanging.
    EXPECT_EXIT(
        {
            QtKeychainSecretStore store;
            nlohmann::json r;
            r["copy"] = QCoreApplication::instance() ? "skipped" : name(store.copyMatching("x", "y").status);
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");
    const auto r = nlohmann::json::parse(testing::readFile(report));
    if (r["copy"] != "skipped") {
        EXPECT_EQ(r["copy"], "failure");
    }
}

} // namespace
} // namespace corvelle
