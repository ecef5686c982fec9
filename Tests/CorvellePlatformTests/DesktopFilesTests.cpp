/*
 * Checks the reading and quoting of desktop entry values, the choice of settings program for each
 * desktop, and the switching on and off of the start at login. The autostart tests share a fixture
 * that installs a small script as the program. DesktopInstallation::find looks it up among the
 * application entries, and XdgAutostart takes the result together with a user and a system-wide
 * config folder. Most of these tests then change entry files, by hand or through XdgAutostart, and
 * compare the reported status or the text on disk.
 */
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/DesktopInstallation.h"
#include "CorvellePlatform/Linux/DesktopSettings.h"
#include "CorvellePlatform/Linux/XdgAutostart.h"
#include "Support/EventLoop.h"
#include "Support/PrivateSecretService.h"
#include "Support/TempDir.h"

#include <QString>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A round trip: execArgument quotes the path, entryValue picks the Exec line out of the entry, and
// execProgram has to return the path unchanged. The third path holds each character that needs
// escaping inside quotes.
TEST(DesktopFiles, TheProgramOfAnExecLineComesBackFromItsQuotedForm) {
    for (const QString& program : {QStringLiteral("/usr/bin/corvelle"), QStringLiteral("/home/a b/corvelle"),
                                   QStringLiteral(R"(/x/"q"/$H/`id`/back\slash)")}) {
        SCOPED_TRACE(program.toStdString());
        const auto exec = DesktopFiles::execArgument(program);
        ASSERT_TRUE(exec);
        // The %u behind the program makes execProgram find where the argument ends, also when the
        // path itself contains a space.
        const QByteArray entry = "[Desktop Entry]\nExec=" + exec->toUtf8() + " %u\n";
        EXPECT_EQ(DesktopFiles::execProgram(*DesktopFiles::entryValue(entry, "Exec")), program);
    }
    EXPECT_EQ(DesktopFiles::execProgram("corvelle %u"), "corvelle");
    // Only the [Desktop Entry] group is searched, so the later Name=B in another group does not
    // win.
    EXPECT_EQ(DesktopFiles::entryValue("[Desktop Entry]\nName=A\n[Other]\nName=B\n", "Name"), "A");
    EXPECT_EQ(DesktopFiles::entryValue("[Desktop Entry]\nName=A\nName = B\n", "Name"), "B")
        << "the last wins";
    // A missing key gives nullopt, which callers can tell apart from a key with no value.
    EXPECT_EQ(DesktopFiles::entryValue("[Desktop Entry]\n", "Name"), std::nullopt);
}

TEST(DesktopFiles, TheSettingsOfEachDesktopOpenWithItsOwnProgram) {
    using DesktopSettings::Command;
    using DesktopSettings::Panel;
    // The desktop name is a list separated by colons, and here its second part decides.
    EXPECT_EQ(DesktopSettings::commands(Panel::accessibility, "ubuntu:GNOME"),
              (QList<Command>{{"gnome-control-center", {"universal-access"}}}));
    // Two candidates in order of preference, since the program's name differs between systems. The
    // lists are compared in order, so swapping them fails.
    EXPECT_EQ(DesktopSettings::commands(Panel::accessibility, "KDE"),
              (QList<Command>{{"systemsettings", {"kcm_access"}}, {"systemsettings5", {"kcm_access"}}}));
    EXPECT_EQ(DesktopSettings::commands(Panel::accessibility, "XFCE"),
              (QList<Command>{{"xfce4-accessibility-settings", {}}}));
    EXPECT_EQ(DesktopSettings::commands(Panel::autostart, "MATE"),
              (QList<Command>{{"mate-session-properties", {}}}));
    EXPECT_EQ(DesktopSettings::commands(Panel::autostart, "x-cinnamon"),
              (QList<Command>{{"cinnamon-settings", {"startup"}}}));
    // A desktop without a known settings program gets an empty list, not a guess, and open then
    // reports false, as the next test shows.
    EXPECT_TRUE(DesktopSettings::commands(Panel::accessibility, "LXQt").isEmpty());
    EXPECT_TRUE(DesktopSettings::commands(Panel::accessibility, "").isEmpty());
}

TEST(DesktopFiles, TheSettingsProgramIsStartedWhenInstalled) {
    TempDir dir;
    const auto marker = dir / "opened";
    // Stands in for the real settings program and leaves a file behind as proof that it ran. It
    // calls the shell by its full path and uses only echo, so it works with the reduced PATH set
    // below.
    writeFile(dir / "bin/xfce4-accessibility-settings",
              "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n");
    std::filesystem::permissions(dir / "bin/xfce4-accessibility-settings", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    // PATH holds nothing but this folder, so no settings program of the machine can be started by
    // accident.
    qputenv("PATH", QByteArray::fromStdString((dir / "bin").string()));
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_TRUE(DesktopSettings::open(DesktopSettings::Panel::accessibility));
    qputenv("XDG_CURRENT_DESKTOP", "LXQt");
    EXPECT_FALSE(DesktopSettings::open(DesktopSettings::Panel::accessibility));
    // The environment belongs to the whole test process and has to be put back for later tests.
    // The checks before this line are EXPECT, since a failing ASSERT would return and skip it.
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    // The script runs as a separate process and may still be starting when open returns, so its
    // file is waited for.
    EXPECT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(marker); }));
}

// Starts each test with an installed program and no autostart entry, neither the user's nor a
// system-wide one.
class XdgAutostartTest : public ::testing::Test {
protected:
    XdgAutostartTest() {
        writeFile(program, "#!/bin/sh\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        writeFile(dir / "share/applications/app.corvelle.Corvelle.desktop",
                  "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=\"" + program.string() + "\" %u\n");
    }
    // Searches again at each call, so a test can change the installed entry and see the effect by
    // calling it once more.
    DesktopInstallation installation() const {
        return DesktopInstallation::find(QString::fromStdString(program.string()),
                                         {QString::fromStdString((dir / "share/applications").string())});
    }
    XdgAutostart autostart(DesktopInstallation from) const {
        return XdgAutostart(from, QString::fromStdString((dir / "config").string()),
                            {QString::fromStdString((dir / "etc/xdg").string())});
    }
    // Has the same file name as the system-wide entry. By the autostart rules the user's file then
    // takes the place of the other.
    std::filesystem::path userEntry() const { return dir / "config/autostart/app.corvelle.Corvelle.desktop"; }
    std::filesystem::path systemEntry() const {
        return dir / "etc/xdg/autostart/app.corvelle.Corvelle.desktop";
    }

    // desktop-file-validate's verdict on a file: empty when it is valid.
    static std::string validate(const std::filesystem::path& file) {
        std::string output;
        const int status = testing::runProgram({"desktop-file-validate", file.string()}, {}, {}, &output);
        // A failure always gives some text, even if the tool printed nothing. Output is also
        // returned on success, so a mere warning fails a test that expects none.
        return status == 0 ? output : "status " + std::to_string(status) + ": " + output;
    }

    TempDir dir;
    // Must stay below dir, because members are initialised in the order of their declaration and
    // this one uses it. The space in the folder name forces quotes in each Exec line written for
    // the program.
    std::filesystem::path program = dir / "a b/bin/corvelle";
};

TEST_F(XdgAutostartTest, OnlyAnInstalledCorvelleIsAvailable) {
    EXPECT_TRUE(installation().isInstalled());
    const struct {
        const char* name;
        std::string entry;
    } notInstalled[] = {
        {"another program", "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=/usr/bin/other\n"},
        {"a hidden entry",
         "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" + program.string() + "\nNoDisplay=true\n"},
        {"no entry", ""},
    };
    for (const auto& c : notInstalled) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "share/applications/app.corvelle.Corvelle.desktop");
        // A case without text leaves the file removed, which is how a missing entry is tested.
        if (!c.entry.empty())
            writeFile(dir / "share/applications/app.corvelle.Corvelle.desktop", c.entry);
        EXPECT_FALSE(installation().isInstalled());
        auto items = autostart(installation());
        EXPECT_FALSE(items.isAvailable());
        // notFound means there is no installed program to start. An installed one that is merely
        // switched off reports notRegistered.
        EXPECT_EQ(items.status(), LoginItems::Status::notFound);
    }
}

TEST_F(XdgAutostartTest, OnWritesAValidEntryWithTheAbsoluteProgramAndOffDeletesIt) {
    auto items = autostart(installation());
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    items.registerApp();
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    const std::string entry = readFile(userEntry());
    // The line ends directly behind the closing quote: unlike the handler's entry, this one passes
    // no %u, as a login has no address to open.
    EXPECT_NE(entry.find("Exec=\"" + program.string() + "\"\n"), std::string::npos) << entry;
    EXPECT_EQ(validate(userEntry()), "");
    items.unregisterApp();
    EXPECT_FALSE(std::filesystem::exists(userEntry()));
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    items.unregisterApp(); // nothing there: nothing to do
}

// The desktop skips an entry whose TryExec program is gone, so a removed Corvelle is not started;
// each start points an entry that starts Corvelle at this program again.
TEST_F(XdgAutostartTest, TheEntryNamesTheProgramForTryExecAndFollowsItAtEachStart) {
    const QString path = QString::fromStdString(program.string());
    // The expected text comes from the same function that builds the entry, so the cases below
    // test when an entry is rewritten, not its wording.
    const QByteArray current = XdgAutostart::startEntry(*DesktopFiles::execArgument(path), path);
    auto items = autostart(installation());
    items.registerApp();
    EXPECT_EQ(DesktopFiles::entryValue(QByteArray::fromStdString(readFile(userEntry())), "TryExec"), path);
    // A backslash has to survive being written to TryExec and read back.
    const QString backslash = QStringLiteral("/opt/a\\b/corvelle");
    EXPECT_EQ(DesktopFiles::entryValue(
                  XdgAutostart::startEntry(*DesktopFiles::execArgument(backslash), backslash), "TryExec"),
              backslash);

    const std::string start = "[Desktop Entry]\nType=Application\nName=Corvelle\n";
    // Exec and TryExec must both name the current program, or the whole entry is replaced. An
    // entry that is switched off or hidden is the user's choice and stays as it is, even with an
    // old path in it.
    const struct {
        const char* name;
        std::string entry;
        bool rewritten;
    } cases[] = {
        {"written before TryExec", start + "Exec=\"" + program.string() + "\"\n", true},
        {"from an older place", start + "Exec=/usr/bin/corvelle\nTryExec=/usr/bin/corvelle\n", true},
        {"with a stale TryExec", start + "Exec=\"" + program.string() + "\"\nTryExec=/usr/bin/corvelle\n",
         true},
        {"switched off", start + "Exec=/usr/bin/corvelle\nX-GNOME-Autostart-enabled=false\n", false},
        {"hiding a system-wide one", start + "Exec=/usr/bin/corvelle\nHidden=true\n", false},
        {"current, with a line of the user's", current.toStdString() + "X-GNOME-Autostart-Delay=5\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(userEntry(), c.entry);
        items.refresh();
        // Compares every byte, so an entry that is to be kept may not even be written in another
        // form.
        EXPECT_EQ(readFile(userEntry()), c.rewritten ? current.toStdString() : c.entry);
    }

    // Run from elsewhere (a build folder), Corvelle leaves the installed one's entry alone.
    const std::string stale = start + "Exec=/usr/bin/corvelle\n";
    writeFile(userEntry(), stale);
    // The program path is the same as before. With no application folders to search, no entry
    // vouches for it and it does not count as installed.
    auto elsewhere = autostart(DesktopInstallation::find(path, {}));
    ASSERT_FALSE(elsewhere.isAvailable());
    elsewhere.refresh();
    EXPECT_EQ(readFile(userEntry()), stale);
}

TEST_F(XdgAutostartTest, OffWithASystemWideEntryHidesIt) {
    writeFile(systemEntry(), "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=corvelle\n");
    auto items = autostart(installation());
    EXPECT_EQ(items.status(), LoginItems::Status::enabled) << "the administrator's entry starts it";
    // Deleting the user's file would not be enough here, because the system-wide entry would still
    // start the program. Off therefore writes a user entry that hides it.
    items.unregisterApp();
    EXPECT_NE(readFile(userEntry()).find("Hidden=true\n"), std::string::npos);
    EXPECT_EQ(validate(userEntry()), "");
    EXPECT_EQ(items.status(), LoginItems::Status::notRegistered);
    EXPECT_TRUE(std::filesystem::exists(systemEntry())) << "never touched";
    items.registerApp();
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);
    // Switching on again has to remove the Hidden line, or the entry would go on suppressing the
    // start.
    EXPECT_EQ(readFile(userEntry()).find("Hidden"), std::string::npos);
}

TEST_F(XdgAutostartTest, AnEntrySwitchedOffTheGnomeWayCountsAsOff) {
    // The entry exists and names a program, so its presence alone must not be taken for on.
    writeFile(userEntry(), "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=corvelle\n"
                           "X-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(autostart(installation()).status(), LoginItems::Status::notRegistered);
}

TEST_F(XdgAutostartTest, AFailedWriteIsReportedWithItsPath) {
    std::filesystem::create_directories(dir / "config");
    // A regular file in place of the folder makes the write fail even for root, which missing
    // permissions would not.
    writeFile(dir / "config/autostart", "a file where the folder belongs");
    auto items = autostart(installation());
    try {
        items.registerApp();
        // FAIL records the failure and returns without throwing, so the handler below cannot
        // swallow it.
        FAIL() << "no error";
    } catch (const LoginItemError& error) {
        EXPECT_TRUE(error.description().contains("autostart")) << error.description().toStdString();
    }
}

} // namespace
} // namespace corvelle
