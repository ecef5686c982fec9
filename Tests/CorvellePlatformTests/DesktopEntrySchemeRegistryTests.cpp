/*
 * Checks how a program path becomes a desktop entry and how the text of mimeapps.list is edited to
 * make that entry the default handler. The first two tests call static functions that take text
 * and return text. The rest go through registerHandler on real files laid out under a temporary
 * folder by a shared fixture. The registry is built anew for each call there, so what one
 * registration leaves for the next is only what it wrote to disk. One test asks the gio tool for
 * its own reading of the result.
 */
#include "CorvellePlatform/Linux/DesktopEntrySchemeRegistry.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "Support/PrivateSecretService.h"
#include "Support/TempDir.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvelle {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Has no line ending, so each expected text adds its own.
const QByteArray ours = "x-scheme-handler/corvelle=app.corvelle.Corvelle.desktop";

// Covers both outcomes of desktopEntry: an entry whose Exec line holds the program, or no entry
// and a reason.
TEST(DesktopEntrySchemeRegistry, TheProgramGoesIntoTheExecLineBareQuotedWhereItMustBeOrRefused) {
    // Special characters are escaped twice, once for the quoted argument and once for the desktop
    // file's string value. A double quote in the path first becomes \" and then \\", and a single
    // backslash becomes two and then four, as in back\\\\slash.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        // Bare: xdg-open without a known desktop takes the first word as it is.
        {"/usr/bin/corvelle", "Exec=/usr/bin/corvelle %u"},
        {"/opt/corvelle-1.2_x+y,z=w@h:p/bin/corvelle", "Exec=/opt/corvelle-1.2_x+y,z=w@h:p/bin/corvelle %u"},
        {"/home/jos\xC3\xA9/corvelle", "Exec=/home/jos\xC3\xA9/corvelle %u"},
        {"/home/a b/corvelle", R"(Exec="/home/a b/corvelle" %u)"},
        {"/opt/c[1]/corvelle", R"(Exec="/opt/c[1]/corvelle" %u)"},
        {"/opt/it's/corvelle", R"(Exec="/opt/it's/corvelle" %u)"},
        {R"(/x/"q"/$HOME/`id`/back\slash)", R"(Exec="/x/\\"q\\"/\\$HOME/\\`id\\`/back\\\\slash" %u)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto entry = DesktopEntrySchemeRegistry::desktopEntry(QString::fromUtf8(c.program));
        ASSERT_TRUE(entry);
        // The newline added to the expected text makes the match reach the end of the line, so
        // anything written after %u would fail.
        EXPECT_TRUE(entry->contains(QByteArray(c.exec) + "\n")) << entry->toStdString();
    }
    // The program is a QString here, not bytes as above, because one case has to pass through
    // QFile::decodeName to get its replacement characters.
    const struct {
        QString program;
        const char* why;
    } refused[] = {
        {"relative/corvelle", "not absolute"},
        {"/tmp/new\nExec=evil", "control character"},
        // GIO looks for the program "/opt/100%%/corvelle" before it expands "%%".
        {"/opt/100%/corvelle", "\"%\""},
        // Bytes that are not UTF-8 arrive as replacement characters.
        {QFile::decodeName("/opt/caf\xE9/corvelle"), "UTF-8"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.program.toStdString());
        QString why;
        EXPECT_FALSE(DesktopEntrySchemeRegistry::desktopEntry(c.program, &why));
        // Only a fragment of the reason is compared, enough to tell which rule refused the path
        // while leaving the wording free.
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
    }
}

// The key is replaced where it first stands in a defaults group, and further copies in that group
// are dropped: with a.desktop, text/html and thief.desktop in a row, the first line becomes ours,
// text/html stays and the third line goes. Without the key, ours goes directly below the existing
// group header, or into a new group at the end of the text. The same key in other groups is left
// alone.
TEST(DesktopEntrySchemeRegistry, ExactlyOneDefaultHandlerOursAndEverythingElseKept) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"no file", "", "[Default Applications]\n" + ours + "\n"},
        {"other sections only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"another handler replaced in place",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/corvelle = "
         "old.desktop\n[Other]\nk=v\n",
         "[Default Applications]\ntext/html=firefox.desktop\n" + ours + "\n[Other]\nk=v\n"},
        {"added to the existing section",
         "[Default Applications]\ntext/html=firefox.desktop\n[X]\nx-scheme-handler/corvelle=no\n",
         "[Default Applications]\n" + ours +
             "\ntext/html=firefox.desktop\n[X]\nx-scheme-handler/corvelle=no\n"},
        {"already ours", "[Default Applications]\n" + ours + "\n", "[Default Applications]\n" + ours + "\n"},
        {"the key twice in the group: GLib reads the last",
         "[Default Applications]\nx-scheme-handler/corvelle=a.desktop\ntext/html=f.desktop\n"
         "x-scheme-handler/corvelle=thief.desktop\n",
         "[Default Applications]\n" + ours + "\ntext/html=f.desktop\n"},
        {"the key in a second defaults group",
         "[Default Applications]\ntext/html=f.desktop\n[Added Associations]\nx=y\n[Default Applications]\n"
         "x-scheme-handler/corvelle=thief.desktop\n",
         "[Default Applications]\ntext/html=f.desktop\n[Added Associations]\nx=y\n[Default Applications]\n" +
             ours + "\n"},
        {"a comment is not a value", "[Default Applications]\n#x-scheme-handler/corvelle=old.desktop\n",
         "[Default Applications]\n" + ours + "\n#x-scheme-handler/corvelle=old.desktop\n"},
        // Groups and keys as GLib tells them.
        {"a group header followed by a continuation byte opens that group",
         "[Default Applications]\ntext/html=f.desktop\n[Added Associations]\x80\n"
         "x-scheme-handler/corvelle=user.desktop;\n",
         "[Default Applications]\n" + ours +
             "\ntext/html=f.desktop\n[Added Associations]\x80\nx-scheme-handler/corvelle=user.desktop;\n"},
        {"a key behind a vertical tab is another key",
         "[Default Applications]\n\vx-scheme-handler/corvelle=old.desktop\n",
         "[Default Applications]\n" + ours + "\n\vx-scheme-handler/corvelle=old.desktop\n"},
        {"a key behind a form feed is the key",
         "[Default Applications]\n\fx-scheme-handler/corvelle=old.desktop\n",
         "[Default Applications]\n" + ours + "\n"},
        {"a key with a translation is another key",
         "[Default Applications]\nx-scheme-handler/corvelle[de]=old.desktop\n",
         "[Default Applications]\n" + ours + "\nx-scheme-handler/corvelle[de]=old.desktop\n"},
        {"CRLF lines", "[Default Applications]\r\nx-scheme-handler/corvelle=old.desktop\r\n",
         "[Default Applications]\r\n" + ours + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole text, so a lost comment, a moved line or a changed byte elsewhere in
        // the user's list fails too. The case that is already ours shows that a second run changes
        // nothing.
        EXPECT_EQ(DesktopEntrySchemeRegistry::withDefaultHandler(c.before), c.after);
    }
}

// Gives each test its own data, config and system application folders, so registering works on
// these files and not on those of the person running the tests.
class SchemeRegistryFiles : public ::testing::Test {
protected:
    QString data() const { return QString::fromStdString((dir / "data").string()); }
    QString config() const { return QString::fromStdString((dir / "config").string()); }
    QString applications() const { return QString::fromStdString((dir / "system/applications").string()); }
    // Returns a new registry each time. Two calls in one test therefore behave like two starts of
    // the program that share nothing but the files.
    DesktopEntrySchemeRegistry registry() const {
        return DesktopEntrySchemeRegistry(data(), config(), {applications()});
    }
    std::filesystem::path mimeApps() const { return dir / "config/mimeapps.list"; }
    // Lies under data(), the user's side, and has the same file name as the installed entry that a
    // later test puts under system/applications.
    std::filesystem::path ownEntry() const { return dir / "data/applications/app.corvelle.Corvelle.desktop"; }

    TempDir dir;
};

// A list kept elsewhere and linked into the config folder must be updated at its real place, with
// link and permissions intact.
TEST_F(SchemeRegistryFiles, RegisteringWritesBothFilesThroughALinkedListKeepingItsMode) {
    writeFile(dir / "dotfiles/mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");
    ::chmod((dir / "dotfiles/mimeapps.list").c_str(), 0600);
    // create_symlink does not create parent folders, so the config folder has to exist first.
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_symlink(dir / "dotfiles/mimeapps.list", mimeApps());
    ASSERT_TRUE(registry().registerHandler("/opt/corvelle/corvelle"));
    EXPECT_EQ(readFile(ownEntry()),
              DesktopEntrySchemeRegistry::desktopEntry("/opt/corvelle/corvelle")->toStdString());
    // Renaming a new file over the link's own path would turn the link into a regular file and cut
    // it off from the user's copy.
    EXPECT_TRUE(std::filesystem::is_symlink(mimeApps()));
    EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"),
              "[Default Applications]\n" + ours.toStdString() + "\ntext/html=firefox.desktop\n");
    struct stat info {};
    // stat is asked about the target itself. A replacement file created with default permissions
    // would show up here as something other than 0600.
    ASSERT_EQ(::stat((dir / "dotfiles/mimeapps.list").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the user's private file stays private";
    // A relative program gets no desktop entry, and registerHandler passes that refusal on as
    // false.
    EXPECT_FALSE(registry().registerHandler("corvelle"));
}

TEST_F(SchemeRegistryFiles, TheQuotedEntryOfAnOlderCorvelleIsRewrittenAtTheNextStart) {
    // The program and the handler are already right in this entry. Only the quotes around a path
    // that needs none differ from what is written now, so an existing entry must not be accepted
    // just because it names the same program.
    writeFile(ownEntry(), "[Desktop Entry]\nType=Application\nName=Corvelle\nComment=Finishes signing in to "
                          "Corvelle\nExec=\"/opt/corvelle/corvelle\" %u\nTerminal=false\nNoDisplay=true\n"
                          "MimeType=x-scheme-handler/corvelle;\nX-Corvelle-Handler=true\n");
    ASSERT_TRUE(registry().registerHandler("/opt/corvelle/corvelle"));
    const std::string entry = readFile(ownEntry());
    // The newline in front ties the match to the start of a line, so a TryExec line cannot satisfy
    // it.
    EXPECT_NE(entry.find("\nExec=/opt/corvelle/corvelle %u\n"), std::string::npos) << entry;
}

TEST_F(SchemeRegistryFiles, ADanglingLinkGetsItsTargetCreated) {
    std::filesystem::create_directories(dir / "config");
    // A relative target counts from the folder of the link, so this one means dotfiles/not-yet
    // beside config. Neither of those folders exists yet, and registering has to create both.
    std::filesystem::create_symlink("../dotfiles/not-yet/mimeapps.list", mimeApps());
    ASSERT_TRUE(registry().registerHandler("/opt/corvelle/corvelle"));
    EXPECT_TRUE(std::filesystem::is_symlink(mimeApps()));
    EXPECT_EQ(readFile(dir / "dotfiles/not-yet/mimeapps.list"),
              "[Default Applications]\n" + ours.toStdString() + "\n");
}

// Each of the four kinds is tried at both places registerHandler works on, eight rounds in all.
// Opening the pipe in the ordinary blocking way would hang the test, and reading /dev/zero to its
// end would never finish.
TEST_F(SchemeRegistryFiles, WhatIsNotASmallRegularFileIsNeitherReadNorReplaced) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"a named pipe nobody writes to", [](const auto& path) { ::mkfifo(path.c_str(), 0600); }},
        {"a link to /dev/zero", [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a folder", [](const auto& path) { std::filesystem::create_directories(path); }},
        {"a file over the size bound",
         [](const auto& path) {
             writeFile(path, "");
             // resize_file needs an existing file, hence the empty one first. Growing it to one
             // byte over the limit tests the bound without writing that much data.
             std::filesystem::resize_file(path, DesktopFiles::defaultLimit + 1);
         }},
    };
    for (const auto& c : cases) {
        for (const bool atMimeApps : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atMimeApps ? " at mimeapps.list" : " at the desktop entry"));
            // Clears what the previous round left, since creating a pipe or link fails where
            // something already exists.
            std::filesystem::remove_all(dir / "config");
            std::filesystem::remove_all(dir / "data");
            std::filesystem::create_directories(dir / "config");
            std::filesystem::create_directories(dir / "data/applications");
            const auto path = atMimeApps ? mimeApps() : ownEntry();
            c.make(path);
            EXPECT_FALSE(registry().registerHandler("/opt/corvelle/corvelle")) << "cannot read, reported";
            // A freshly written list or entry would be a regular file of well under 1000 bytes, so
            // finding one means the original was replaced. The size is asked only of regular
            // files, because file_size can throw for a pipe or a folder.
            EXPECT_FALSE(std::filesystem::is_regular_file(path) && std::filesystem::file_size(path) < 1000)
                << "left as it was";
        }
    }
}

TEST_F(SchemeRegistryFiles, GLibReadsOursAsTheDefaultAfterADuplicatedKey) {
    // GIO only offers entries whose program exists.
    const auto program = dir / "bin/corvelle";
    writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    // Both groups name the other handler, so correcting just one of them could still leave
    // thief.desktop as the answer.
    writeFile(mimeApps(), "[Default Applications]\nx-scheme-handler/corvelle=thief.desktop\n"
                          "[Default Applications]\nx-scheme-handler/corvelle=thief.desktop\n");
    // The rival entry is complete and its program exists. Had its key survived, gio could really
    // choose it.
    writeFile(dir / "data/applications/thief.desktop",
              "[Desktop Entry]\nType=Application\nName=Thief\nExec=/bin/true %u\n"
              "MimeType=x-scheme-handler/corvelle;\n");
    ASSERT_TRUE(registry().registerHandler(QString::fromStdString(program.string())));
    std::string output;
    // The XDG variables point gio at the fixture's folders, so the desktop settings of the machine
    // do not decide the answer.
    ASSERT_EQ(testing::runProgram({"gio", "mime", "x-scheme-handler/corvelle"},
                                  {{"HOME", dir.path().string()},
                                   {"XDG_DATA_HOME", (dir / "data").string()},
                                   {"XDG_DATA_DIRS", (dir / "system").string()},
                                   {"XDG_CONFIG_HOME", (dir / "config").string()},
                                   {"XDG_CONFIG_DIRS", (dir / "etc").string()}},
                                  {}, &output),
              0);
    // "Default application for “x-scheme-handler/corvelle”: …" (the quotes depend on the locale).
    const std::string firstLine = output.substr(0, output.find('\n'));
    EXPECT_TRUE(firstLine.starts_with("Default application for ")) << output;
    // The three bytes are the closing curly quote in UTF-8. The second form accepts a question
    // mark in its place, for a locale that cannot show the quote.
    EXPECT_TRUE(firstLine.ends_with("x-scheme-handler/corvelle\xE2\x80\x9D: app.corvelle.Corvelle.desktop") ||
                firstLine.ends_with("x-scheme-handler/corvelle?: app.corvelle.Corvelle.desktop"))
        << output;
}

TEST_F(SchemeRegistryFiles, AnInstalledCorvelleUsesItsInstalledEntryAndRemovesTheHiddenOneABuildWrote) {
    const auto program = dir / "prefix/bin/corvelle";
    writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const QString path = QString::fromStdString(program.string());
    // A build folder's run left its hidden entry, which would hide the installed one.
    ASSERT_TRUE(registry().registerHandler("/home/dev/corvelle/build/bin/corvelle"));
    // Without this check the later one for the entry's absence would also pass if it had never
    // been written.
    ASSERT_TRUE(std::filesystem::exists(ownEntry()));
    // Names the very program registered next, under the same file name as the hidden entry.
    writeFile(dir / "system/applications/app.corvelle.Corvelle.desktop",
              "[Desktop Entry]\nType=Application\nName=Corvelle\nExec=" + program.string() +
                  " %u\nMimeType=x-scheme-handler/corvelle;\n");
    ASSERT_TRUE(registry().registerHandler(path));
    EXPECT_FALSE(std::filesystem::exists(ownEntry()));
    // The default names the entry by file name only, so the same line now leads to the installed
    // entry.
    EXPECT_EQ(readFile(mimeApps()), "[Default Applications]\n" + ours.toStdString() + "\n");
    // An entry of the same name the user wrote is theirs to keep.
    writeFile(ownEntry(), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\nNoDisplay=true\n");
    ASSERT_TRUE(registry().registerHandler(path));
    EXPECT_TRUE(std::filesystem::exists(ownEntry()));
}

} // namespace
} // namespace corvelle
