/*
 * Drives the token functions of KeychainStore against two kinds of storage. The first fixture
 * installs a scripted store through Platform, so a test can plant entries, lock the store or make
 * it fail, then read back the operations that reached it. The second fixture starts a private
 * Secret Service in the parent and runs the token calls in a forked child, which hands its results
 * back as a JSON file that the parent checks. In both, a Platform has to be installed before the
 * first token call, because that is where KeychainStore gets its storage.
 */
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"
#include "CorvelleShared/Account/KeychainStore.h"
#include "Support/PrivateSecretService.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QUuid>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

using testing::TempDir;

// The token operations are asynchronous; the tests wait for each answer.
template <class T> T wait(QCoro::Task<T> task) {
    // Blocks in a local event loop until the coroutine ends and returns its result. The task is
    // moved because a QCoro task cannot be copied.
    return QCoro::waitFor(std::move(task));
}

class KeychainStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object comes first, since waiting for a task may need to run an event
        // loop.
        testing::ensureGuiApp();
        Platform platform;
        // The fixture and the platform share one store, so what a test scripts here is what
        // KeychainStore meets.
        platform.secrets = store;
        Platform::install(platform);
    }
    // The installed platform is global to the process, so it is taken down before another test can
    // see this store.
    void TearDown() override { Platform::reset(); }

    std::shared_ptr<ScriptedSecretStore> store = std::make_shared<ScriptedSecretStore>();
    const KeychainStore::Item item = KeychainStore::sessionTokenItem();
};

TEST_F(KeychainStoreTest, TokenItemIsFiledUnderTheApplicationIdentifier) {
    EXPECT_EQ(item.service, KeychainStore::applicationIdentifier());
    EXPECT_EQ(item.account, "session-token");
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("abc")));
    EXPECT_EQ(store->entry(KeychainStore::applicationIdentifier(), "session-token")->data, "abc");
}

TEST_F(KeychainStoreTest, SavingAddsOnceThenReplacesInPlace) {
    EXPECT_FALSE(wait(KeychainStore::hasSessionToken()));
    // A missing item is an ordinary answer, told by an empty optional.
    EXPECT_EQ(wait(KeychainStore::sessionToken()), std::nullopt);

    ASSERT_TRUE(wait(KeychainStore::saveSessionToken(QStringLiteral(u"first-tök€n"))));
    // The two queries above each left one operation, so the save starts at index 2. It tries an
    // update first and adds only because that found no item.
    EXPECT_EQ(store->operations().mid(2), (QStringList{"update", "add"}));
    EXPECT_TRUE(store->entry(item.service, item.account)->accessibleAfterFirstUnlock);
    EXPECT_TRUE(wait(KeychainStore::hasSessionToken()));
    EXPECT_EQ(wait(KeychainStore::sessionToken()), QStringLiteral(u"first-tök€n"));

    // An item made elsewhere keeps its accessibility: only its data changes.
    store->put(item.service, item.account, {"old", false});
    // Taking the count here lets mid(before) show just what the next call did, whatever the log
    // already held.
    const auto before = store->operations().size();
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("second")));
    EXPECT_EQ(store->operations().mid(before), QStringList{"update"});
    EXPECT_EQ(store->entry(item.service, item.account), (ScriptedSecretStore::Entry{"second", false}));
}

TEST_F(KeychainStoreTest, RemovingSucceedsAlsoWhenNothingIsLeftToRemove) {
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("token")));
    EXPECT_TRUE(wait(KeychainStore::deleteSessionToken()));
    EXPECT_FALSE(wait(KeychainStore::hasSessionToken()));
    EXPECT_EQ(wait(KeychainStore::sessionToken()), std::nullopt);
    // Deleting can be repeated: a missing item counts as removed and the result is true, not an
    // error.
    EXPECT_TRUE(wait(KeychainStore::deleteSessionToken()));
}

TEST_F(KeychainStoreTest, EmptyTokenIsStoredAndReadBackEmpty) {
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("")));
    EXPECT_TRUE(wait(KeychainStore::hasSessionToken()));
    // An empty token differs from no token, so the optional must hold a value. The assertion also
    // guards the dereference on the next line.
    ASSERT_TRUE(wait(KeychainStore::sessionToken()).has_value());
    EXPECT_TRUE(wait(KeychainStore::sessionToken())->isEmpty());
}

TEST_F(KeychainStoreTest, DataThatIsNotUtf8ReadsAsNoTokenThoughTheItemExists) {
    // The bytes 0xff and 0xfe never occur in UTF-8 and 0x80 cannot start a character, so decoding
    // has to fail. The result is no token, not a string of replacement characters.
    store->put(item.service, item.account, {QByteArray("\xff\xfe\x80", 3), true});
    EXPECT_EQ(wait(KeychainStore::sessionToken()), std::nullopt);
    // The presence check does not look at the data, so it can be true while reading gives nothing.
    EXPECT_TRUE(wait(KeychainStore::hasSessionToken()));
}

TEST_F(KeychainStoreTest, TheTokenIsKnownToExistWithoutReadingIt) {
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("token")));
    // A keyring waiting for its password: the token cannot be read, but its presence is known.
    store->setLocked(true);
    const auto before = store->operations().size();
    EXPECT_TRUE(wait(KeychainStore::hasSessionToken()));
    EXPECT_EQ(store->operations().mid(before), QStringList{"exists"})
        << "the token itself was never asked for";
    // A locked store reads just like an absent token. Code that must tell the two apart has to ask
    // hasSessionToken as well.
    EXPECT_EQ(wait(KeychainStore::sessionToken()), std::nullopt);
    store->setLocked(false);
    EXPECT_EQ(wait(KeychainStore::sessionToken()), "token");
}

TEST_F(KeychainStoreTest, StoreFailuresShowOnlyInTheResults) {
    ASSERT_TRUE(wait(KeychainStore::saveSessionToken("kept")));
    // The failure stays in force for all operations until it is cleared with nullopt further down.
    store->failEveryOperation(SecretStore::Status::failure);
    const auto before = store->operations().size();
    EXPECT_FALSE(wait(KeychainStore::saveSessionToken("new")));
    // A failed update is final: adding is tried only when the item is missing.
    EXPECT_EQ(store->operations().mid(before), QStringList{"update"});
    EXPECT_EQ(wait(KeychainStore::sessionToken()), std::nullopt);
    EXPECT_FALSE(wait(KeychainStore::hasSessionToken()));
    // A delete that fails gives false, whereas a delete that finds nothing gives true.
    EXPECT_FALSE(wait(KeychainStore::deleteSessionToken()));

    store->failEveryOperation(std::nullopt);
    // Neither the failed save nor the failed delete touched the stored value.
    EXPECT_EQ(wait(KeychainStore::sessionToken()), "kept");
}

// The desktop's Secret Service, reached through QtKeychain. Each scenario runs in a child
// process: the D-Bus client libraries keep one session connection per process, and
// losing it when the private bus is stopped would end the process.
[[noreturn]] void finishChild(const std::filesystem::path& file, const nlohmann::json& report) {
    // The report has to be on disk before the exit, because it is the only way the results reach
    // the parent.
    testing::writeFile(file, report.dump());
    // _Exit runs no static destructors or exit handlers, so Qt and the D-Bus libraries are not
    // torn down in the child. Code 0 is what the parent expects.
    std::_Exit(0);
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

class KeychainStoreSecretServiceTest : public ::testing::Test {
protected:
    // In the fast style the child is a plain fork that continues with the parent's service and
    // tokens. The threadsafe style would run the test again from its start in the child, with a
    // new service and new random tokens.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    TempDir dir;
    TempDir reportDir; // apart from the folders searched for tokens
    // Members are initialised in order of declaration, so this must stay below reportDir.
    const std::filesystem::path report = reportDir / "report.json";
};

TEST_F(KeychainStoreSecretServiceTest, KeepsTheTokenInTheKeyringAndNeverInTheClear) {
    testing::PrivateSecretService service(dir.path(), testing::PrivateSecretService::Keyring::running);
    if (!service.failure().empty())
        GTEST_SKIP() << "no private Secret Service here: " << service.failure();

    // The random part ties a hit in the file search to this run, and the non-ASCII letters in the
    // first token exercise the UTF-8 conversion.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString first = QStringLiteral(u"first-tök€n-") + unique;
    const QString second = QStringLiteral("second-") + unique;
    const QString last = QStringLiteral("last-") + unique;
    // The environment is applied before the application and the platform exist, so that the D-Bus
    // connection is made to the private bus. The child only records results, and the parent does
    // the checking after it has exited.
    EXPECT_EXIT(
        {
            service.applyEnvironment();
            testing::ensureGuiApp();
            Platform::install(Platform::system());
            nlohmann::json r;
            r["initiallyThere"] = wait(KeychainStore::hasSessionToken());
            r["savedFirst"] = wait(KeychainStore::saveSessionToken(first));
            r["readFirst"] = wait(KeychainStore::sessionToken()) == first;
            r["savedSecond"] = wait(KeychainStore::saveSessionToken(second));
            r["readSecond"] = wait(KeychainStore::sessionToken()) == second;
            r["deleted"] = wait(KeychainStore::deleteSessionToken());
            r["thereAfterDelete"] = wait(KeychainStore::hasSessionToken());
            r["readAfterDelete"] = wait(KeychainStore::sessionToken()).has_value();
            r["deletedAgain"] = wait(KeychainStore::deleteSessionToken());
            r["savedLast"] = wait(KeychainStore::saveSessionToken(last));
            r["thereAtEnd"] = wait(KeychainStore::hasSessionToken());
            finishChild(report, r);
        },
        ::testing::ExitedWithCode(0), "");

    // The child compares the tokens itself and reports booleans, so the report holds no token
    // text.
    const auto r = nlohmann::json::parse(testing::readFile(report));
    EXPECT_EQ(r["initiallyThere"], false);
    EXPECT_EQ(r["savedFirst"], true);
    EXPECT_EQ(r["readFirst"], true);
    EXPECT_EQ(r["savedSecond"], true);
    EXPECT_EQ(r["readSecond"], true);
    EXPECT_EQ(r["deleted"], true);
    EXPECT_EQ(r["thereAfterDelete"], false);
    EXPECT_EQ(r["readAfterDelete"], false);
    EXPECT_EQ(r["deletedAgain"], true);
    // The last token is left in place on purpose: the search below then runs while the keyring
    // really holds one.
    EXPECT_EQ(r["savedLast"], true);
    EXPECT_EQ(r["thereAtEnd"], true);

    // The keyring wrote its file, and no file holds any of the tokens in the clear.
    EXPECT_TRUE(std::filesystem::exists(dir / "home/.local/share/keyrings/login.keyring"));
    for (const QString& token : {first, second, last}) {
        EXPECT_FALSE(testing::anyFileContains(dir.path(), utf8(token))) << utf8(token);
        // Base64 is searched too, since a token that is merely encoded would slip past the plain
        // search.
        EXPECT_FALSE(testing::anyFileContains(dir.path(), token.toUtf8().toBase64().toStdString()))
            << utf8(token);
    }
    // All three tokens end in this part, so it also catches a token stored without its prefix.
    EXPECT_FALSE(testing::anyFileContains(dir.path(), utf8(unique)));
}

TEST_F(KeychainStoreSecretServiceTest, WithoutASecretServiceNothingIsStoredAnywhere) {
    struct Case {
        const char* name;
        bool bus; // a session bus without a keyring, or no bus at all
    };
    for (const Case& c : {Case{"bus without keyring", true}, Case{"no bus", false}}) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps files left by one from counting in the other.
        TempDir caseDir;
        const auto caseReport = reportDir / "report.json";
        testing::PrivateSecretService service(caseDir.path(), testing::PrivateSecretService::Keyring::absent);
        // Skipping returns from the whole test, so a case that is still to come does not run
        // either.
        if (!service.failure().empty())
            GTEST_SKIP() << "no private bus here: " << service.failure();
        const std::string token = "never-written-" + utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The address for the case without a bus is set after applyEnvironment, so that it has the
        // last word. It names a socket path inside the case's own folder.
        EXPECT_EXIT(
            {
                service.applyEnvironment();
                if (!c.bus)
                    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (caseDir / "none").string()).c_str(),
                           1);
                testing::ensureGuiApp();
                Platform::install(Platform::system());
                nlohmann::json r;
                r["saved"] = wait(KeychainStore::saveSessionToken(QString::fromStdString(token)));
                r["there"] = wait(KeychainStore::hasSessionToken());
                r["read"] = wait(KeychainStore::sessionToken()).has_value();
                r["deleted"] = wait(KeychainStore::deleteSessionToken());
                finishChild(caseReport, r);
            },
            ::testing::ExitedWithCode(0), "");
        const auto r = nlohmann::json::parse(testing::readFile(caseReport));
        EXPECT_EQ(r["saved"], false);
        EXPECT_EQ(r["there"], false);
        EXPECT_EQ(r["read"], false);
        // With no service to ask, deleting reports failure, unlike deleting from a reachable store
        // that has no item.
        EXPECT_EQ(r["deleted"], false);
        // A save that fails must not fall back to writing the token to a file.
        EXPECT_FALSE(testing::anyFileContains(caseDir.path(), token));
    }
}

} // namespace
} // namespace corvelle
