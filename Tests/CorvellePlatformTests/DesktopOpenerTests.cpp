// The desktop opener against the desktop's own machinery: the MIME associations of a temporary
// data and configuration folder, and a file manager of the test's on the private session bus.
#include "CorvellePlatform/Linux/FreedesktopOpener.h"
#include "PlatformDesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvelle {
namespace {

auto* const desktopApp = testing::platformDesktopApp();

// Sets an environment variable for the length of a test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Answers ShowItems as a file manager does, and remembers what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        (void)startupId;
        shown += uris;
    }
};

class DesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
    }

    // Whether the opener said an application took the address.
    std::optional<bool> open(const QUrl& url) {
        std::optional<bool> answer;
        opener.openURL(url, [&](bool accepted) { answer = accepted; });
        EXPECT_FALSE(answer) << "the answer must come later";
        testing::waitUntil([&] { return answer.has_value(); });
        return answer;
    }

    FreedesktopOpener opener;
};

TEST_F(DesktopOpenerTest, AnAddressGoesToItsSchemesApplicationAndNowhereElse) {
    // The desktop's associations are read from these folders alone (before anything reads them).
    testing::TempDir dir;
    const ScopedVariable data("XDG_DATA_HOME", dir / "data"), config("XDG_CONFIG_HOME", dir / "config"),
        dataDirs("XDG_DATA_DIRS", dir / "nothing"), configDirs("XDG_CONFIG_DIRS", dir / "nothing");
    const std::filesystem::path mailer = dir / "mailer.sh";
    testing::writeFile(mailer, "#!/bin/sh\nprintf '%s' \"$1\" > " + (dir / "opened.part").string() +
                                   " && mv " + (dir / "opened.part").string() + " " +
                                   (dir / "opened").string() + "\n");
    std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    testing::writeFile(dir / "data/applications/test-mailer.desktop",
                       "[Desktop Entry]\nType=Application\nName=Test Mailer\nExec=" + mailer.string() +
                           " %u\nMimeType=x-scheme-handler/mailto;\n");
    testing::writeFile(dir / "config/mimeapps.list",
                       "[Default Applications]\nx-scheme-handler/mailto=test-mailer.desktop\n");

    const QUrl mail = QUrl::fromEncoded("mailto:support@corvelle.app?subject=Hi%20there&body=1.0%2Bb");
    EXPECT_EQ(open(mail), true);
    ASSERT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(dir / "opened"); }));
    EXPECT_EQ(testing::readFile(dir / "opened"), mail.toEncoded().toStdString());

    // A scheme the desktop has no application for is not taken (no browser stands in for it).
    EXPECT_EQ(open(QUrl("corvelle-test-nothing:hello")), false);
    EXPECT_EQ(open(QUrl()), false);
}

TEST_F(DesktopOpenerTest, AFileIsShownByTheFileManagerOnTheSessionBus) {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    ASSERT_TRUE(bus.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));

    opener.revealFile("/home/ann/.config/Claude/claude desktop.json");
    ASSERT_TRUE(testing::waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList{"file:///home/ann/.config/Claude/claude%20desktop.json"});
    bus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

} // namespace
} // namespace corvelle

#include "DesktopOpenerTests.moc"
