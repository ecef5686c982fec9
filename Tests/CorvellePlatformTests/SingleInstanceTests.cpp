#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QLocalSocket>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvelle {
namespace {

using testing::ChildProcess;
using testing::TempDir;
using testing::waitUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    }

    QString runtime() const { return QString::fromStdString((dir / "run").string()); }

    // A `corvelle` that sees only the test's folders.
    std::map<std::string, std::string> environment() const {
        return {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                {"HOME", (dir / "home").string()},
                {"XDG_DATA_HOME", (dir / "data").string()},
                {"XDG_CONFIG_HOME", (dir / "config").string()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    }
    static std::filesystem::path corvelle() { return testing::buildDir() / "Sources/Corvelle/corvelle"; }

    testing::GuiAppFirst app;
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(SingleInstanceTest, OneClaimPerUserUntilTheHolderEnds) {
    auto first = std::make_unique<LocalSocketSingleInstance>(runtime(), clock);
    LocalSocketSingleInstance second(runtime(), clock);
    EXPECT_TRUE(first->claim());
    EXPECT_FALSE(second.claim());
    struct stat info {};
    ASSERT_EQ(::stat(first->socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "only its user may open the socket";
    first.reset();
    EXPECT_TRUE(second.claim()) << "the lock goes with the instance";
}

TEST_F(SingleInstanceTest, ASecondCorvelleHandsItsCallbackToTheRunningOneAndExits) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    QList<QUrl> received;
    QObject::connect(&running, &SingleInstance::handedOver, [&](const QUrl& url) { received.append(url); });

    const std::string callback = "corvelle://auth/callback?code=Zx9%2Bq-1&state=s";
    ChildProcess second(corvelle(), {callback}, environment());
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); })) << second.errorOutput();
    EXPECT_EQ(received, QList<QUrl>{QUrl(QString::fromStdString(callback))});
    EXPECT_EQ(second.exitStatus(), 0);
    EXPECT_EQ(second.readRest(), "") << "the code is never printed";
}

TEST_F(SingleInstanceTest, TwoRealStarts) {
    ChildProcess first(corvelle(), {}, environment());
    std::string output;
    while (output.find("waiting for sign-in callbacks") == std::string::npos) {
        const auto line = first.readLine();
        ASSERT_TRUE(line) << "the first start did not come up: " << first.errorOutput();
        output += *line;
    }
    {
        ChildProcess second(corvelle(), {"corvelle://auth/callback?code=secret-code-1"}, environment());
        EXPECT_EQ(second.exitStatus(), 0) << second.errorOutput();
    }
    EXPECT_EQ(first.readLine(), "Corvelle: a sign-in callback arrived.\n");
    {
        ChildProcess plain(corvelle(), {}, environment());
        EXPECT_EQ(plain.readRest(), "Corvelle is already running.\n");
        EXPECT_EQ(plain.exitStatus(), 0);
    }
    EXPECT_EQ(first.errorOutput().find("secret-code-1"), std::string::npos);
    // The first start registered itself as the scheme's handler.
    const std::string entry = testing::readFile(dir / "data/applications/app.corvelle.Corvelle.desktop");
    EXPECT_NE(entry.find("Exec=\"" + corvelle().string() + "\" %u"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/corvelle;"), std::string::npos);
    EXPECT_EQ(testing::readFile(dir / "config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/corvelle=app.corvelle.Corvelle.desktop\n");
}

TEST_F(SingleInstanceTest, AHandOverThatIsNotOneLineIsDropped) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    int received = 0;
    QObject::connect(&running, &SingleInstance::handedOver, [&] { ++received; });
    const struct {
        const char* name;
        QByteArray bytes;
        bool finishes;
    } cases[] = {
        {"an endless line", QByteArray(LocalSocketSingleInstance::maximumLineLength + 10, 'a'), true},
        {"not an address", "::::\n", true},
        {"a line that never ends", "corvelle://auth/callback?code=1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket peer;
        peer.connectToServer(running.socketPath());
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }));
        peer.write(c.bytes);
        if (!c.finishes) {
            QCoreApplication::processEvents();
            clock->advance(std::chrono::seconds(5));
        }
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_FALSE(peer.readAll().startsWith("ok"));
    }
    EXPECT_EQ(received, 0);
}

} // namespace
} // namespace corvelle
