#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "Support/EventLoop.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QFile>
#include <QLocalSocket>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::waitUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        std::filesystem::create_directories(dir / "run");
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    }

    QString runtime() const { return QString::fromStdString((dir / "run").string()); }

    // Runs `handOver` on a thread of its own (it waits for the answer) while this thread serves.
    template <typename Deliver> auto handOverServed(Deliver deliver) {
        auto done = std::async(std::launch::async, deliver);
        EXPECT_TRUE(waitUntil([&] { return done.wait_for(0s) == std::future_status::ready; }));
        return done.get();
    }

    testing::GuiAppFirst app;
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(SingleInstanceTest, OneClaimPerUserUntilTheHolderEndsOrReleases) {
    auto first = std::make_unique<LocalSocketSingleInstance>(runtime(), clock);
    LocalSocketSingleInstance second(runtime(), clock);
    EXPECT_TRUE(first->claim());
    EXPECT_FALSE(second.claim());
    struct stat info {};
    ASSERT_EQ(::stat(first->socketPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "only its user may open the socket";
    first->release();
    EXPECT_FALSE(QFile::exists(first->socketPath())) << "the socket file goes on the way out";
    EXPECT_TRUE(second.claim()) << "the lock goes with the release";
    second.release();
    first.reset();
    LocalSocketSingleInstance third(runtime(), clock);
    EXPECT_TRUE(third.claim());
}

TEST_F(SingleInstanceTest, ALaterStartHandsOverItsRequestOrAddress) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    QList<QUrl> urls;
    QList<SingleInstance::Request> requests;
    running.setAddressTaker([](const QUrl&) { return true; });
    QObject::connect(&running, &SingleInstance::handedOver, [&](const QUrl& url) { urls.append(url); });
    QObject::connect(&running, &SingleInstance::requested,
                     [&](SingleInstance::Request request) { requests.append(request); });

    LocalSocketSingleInstance later(runtime(), clock);
    ASSERT_FALSE(later.claim());
    const QUrl callback("corvelle://auth/callback?code=Zx9%2Bq-1&state=s");
    EXPECT_EQ(handOverServed([&] { return later.handOver(callback); }), SingleInstance::Delivery::taken);
    EXPECT_TRUE(handOverServed([&] { return later.handOver(SingleInstance::Request::reopen); }));
    EXPECT_TRUE(handOverServed([&] { return later.handOver(SingleInstance::Request::showOnboarding); }));
    EXPECT_EQ(urls, QList<QUrl>{callback});
    EXPECT_EQ(requests, (QList<SingleInstance::Request>{SingleInstance::Request::reopen,
                                                        SingleInstance::Request::showOnboarding}));
}

TEST_F(SingleInstanceTest, WhatCorvelleWouldDropIsRefusedNotAcknowledged) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    int received = 0;
    QList<QUrl> asked;
    // The sign-in takes nothing here: it waits for another callback, or none waits.
    running.setAddressTaker([&](const QUrl& url) {
        asked.append(url);
        return false;
    });
    QObject::connect(&running, &SingleInstance::handedOver, [&] { ++received; });
    QObject::connect(&running, &SingleInstance::requested, [&] { ++received; });
    const struct {
        const char* name;
        QByteArray bytes;
        bool finishes;
        QByteArray answer;
    } cases[] = {
        {"another scheme", "https://example.com/x\n", true, "refused\n"},
        {"a file address", "file:///etc/passwd\n", true, "refused\n"},
        {"not an address", "::::\n", true, "refused\n"},
        {"an unknown request", "quit\n", true, "refused\n"},
        {"an address nothing waits for", "corvelle://auth/callback?state=other\n", true, "not-waiting\n"},
        {"an endless line", QByteArray(LocalSocketSingleInstance::maximumLineLength + 10, 'a'), true, ""},
        {"a line that never ends", "corvelle://auth/callback?code=1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket peer;
        peer.connectToServer(running.socketPath());
        ASSERT_TRUE(waitUntil([&] { return peer.state() == QLocalSocket::ConnectedState; }));
        peer.write(c.bytes);
        if (!c.finishes) {
            QCoreApplication::processEvents();
            clock->advance(LocalSocketSingleInstance::handOverLimit);
        }
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += peer.readAll();
            return peer.state() == QLocalSocket::UnconnectedState;
        }));
        EXPECT_EQ(answer + peer.readAll(), c.answer);
    }
    EXPECT_EQ(received, 0);
    EXPECT_EQ(asked, QList<QUrl>{QUrl("corvelle://auth/callback?state=other")});

    // A later start tells an address nothing waits for from one it could not deliver.
    LocalSocketSingleInstance later(runtime(), clock);
    EXPECT_EQ(handOverServed([&] { return later.handOver(QUrl("corvelle://auth/callback?code=c")); }),
              SingleInstance::Delivery::nobodyWaits);
    EXPECT_EQ(handOverServed([&] { return later.handOver(QUrl("https://example.com/x")); }),
              SingleInstance::Delivery::failed);
    EXPECT_EQ(received, 0);
}

// One process holding more silent connections than are served at once never keeps out a real
// start: the peer that has waited longest for its line makes room for the new one.
TEST_F(SingleInstanceTest, HeldSilentConnectionsNeverKeepOutARealStart) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    QList<QUrl> received;
    running.setAddressTaker([](const QUrl&) { return true; });
    QObject::connect(&running, &SingleInstance::handedOver, [&](const QUrl& url) { received.append(url); });
    const QByteArray path = QFile::encodeName(running.socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    constexpr int held = LocalSocketSingleInstance::connectionLimit + 8;
    std::vector<int> silent;
    for (int k = 0; k < held; ++k) {
        const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer, 0);
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << k;
        silent.push_back(peer);
    }
    const auto closedPeers = [&] {
        int closed = 0;
        for (const int peer : silent) {
            pollfd entry{peer, POLLIN, 0};
            closed += ::poll(&entry, 1, 0) == 1 ? 1 : 0;
        }
        return closed;
    };
    // The server has taken them all: as many as it serves, the older ones let go.
    ASSERT_TRUE(
        waitUntil([&] { return closedPeers() == held - LocalSocketSingleInstance::connectionLimit; }));
    EXPECT_EQ(running.openConnections(), LocalSocketSingleInstance::connectionLimit);

    // Time stands still: the silent peers are still held when the real starts come.
    for (int k = 0; k < 3; ++k) {
        LocalSocketSingleInstance later(runtime(), clock);
        const QUrl callback(QStringLiteral("corvelle://auth/callback?code=%1").arg(k));
        EXPECT_EQ(handOverServed([&] { return later.handOver(callback); }), SingleInstance::Delivery::taken)
            << k;
        EXPECT_TRUE(handOverServed([&] { return later.handOver(SingleInstance::Request::reopen); })) << k;
    }
    EXPECT_EQ(received.size(), 3);
    for (const int peer : silent)
        ::close(peer);
}

// The descriptor limit under which this process can open exactly `free` more: new descriptors
// fill the lowest free numbers, so holes below the highest open one count too.
rlim_t limitLeaving(int free) {
    std::set<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
                open.insert(std::atoi(entry->d_name));
        ::closedir(folder);
    }
    int number = 0;
    for (;; ++number)
        if (!open.contains(number) && --free == 0)
            return rlim_t(number + 1);
}

TEST_F(SingleInstanceTest, AFloodOfSilentPeersNeverStopsTheListener) {
    LocalSocketSingleInstance running(runtime(), clock);
    ASSERT_TRUE(running.claim());
    const QByteArray path = QFile::encodeName(running.socketPath());

    // The flood comes from another process, as from a misbehaving program: 2,000 connections that
    // say nothing. Meanwhile this process may open only a few more descriptors than it has, so
    // accepting runs out of them, as an application with many files open would.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives the test, whichever way it ends
        rlimit raised = limits;
        raised.rlim_cur = std::min<rlim_t>(limits.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &raised);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int connected = 0;
        for (int i = 0; i < 2000; ++i) {
            const int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (peer >= 0 && ::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                ++connected;
        }
        const char report = connected == 2000 ? 'y' : 'n';
        (void)!::write(ready[1], &report, 1);
        ::pause(); // holds every connection until killed
        ::_exit(0);
    }
    ::close(ready[1]);
    rlimit tight = limits;
    tight.rlim_cur = limitLeaving(8);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    char report = 0;
    const bool flooded = waitUntil([&] {
        clock->advance(100ms); // time goes on, for a listener that pauses when out of descriptors
        pollfd entry{ready[0], POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && ::read(ready[0], &report, 1) == 1;
    });
    ::setrlimit(RLIMIT_NOFILE, &limits);
    ::close(ready[0]);
    EXPECT_TRUE(flooded);
    EXPECT_EQ(report, 'y') << "every connection was accepted or closed, none left waiting";
    EXPECT_TRUE(running.isListening());
    EXPECT_TRUE(QFile::exists(running.socketPath()));
    EXPECT_LE(running.openConnections(), LocalSocketSingleInstance::connectionLimit);

    // The silent peers that were served time out, and those still queued are served and time out
    // in turn; then a real start hands over its address.
    EXPECT_TRUE(waitUntil([&] {
        clock->advance(LocalSocketSingleInstance::handOverLimit);
        return running.openConnections() == 0;
    }));
    QList<QUrl> received;
    running.setAddressTaker([](const QUrl&) { return true; });
    QObject::connect(&running, &SingleInstance::handedOver, [&](const QUrl& url) { received.append(url); });
    LocalSocketSingleInstance later(runtime(), clock);
    EXPECT_EQ(handOverServed([&] { return later.handOver(QUrl("corvelle://auth/callback?code=after")); }),
              SingleInstance::Delivery::taken);
    EXPECT_EQ(received.size(), 1);
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
}

} // namespace
} // namespace corvelle
