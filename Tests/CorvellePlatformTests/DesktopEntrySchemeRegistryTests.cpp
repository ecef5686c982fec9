#include "CorvellePlatform/Linux/DesktopEntrySchemeRegistry.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(DesktopEntrySchemeRegistry, TheProgramIsQuotedIntoTheExecLine) {
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/bin/corvelle", R"(Exec="/usr/bin/corvelle" %u)"},
        {"/home/a b/corvelle", R"(Exec="/home/a b/corvelle" %u)"},
        {R"(/x/"q"/$HOME/`id`/100%/back\slash)",
         R"(Exec="/x/\\"q\\"/\\$HOME/\\`id\\`/100%%/back\\\\slash" %u)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto entry = DesktopEntrySchemeRegistry::desktopEntry(QString::fromUtf8(c.program));
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->contains(QByteArray(c.exec) + "\n")) << entry->toStdString();
    }
    EXPECT_FALSE(DesktopEntrySchemeRegistry::desktopEntry("relative/corvelle"));
    EXPECT_FALSE(DesktopEntrySchemeRegistry::desktopEntry("/tmp/new\nExec=evil"));
}

TEST(DesktopEntrySchemeRegistry, TheDefaultHandlerIsSetAndEverythingElseKept) {
    const QByteArray ours = "x-scheme-handler/corvelle=app.corvelle.Corvelle.desktop";
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"no file", "", "[Default Applications]\n" + ours + "\n"},
        {"other sections only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"another handler replaced",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/corvelle = "
         "old.desktop\n[Other]\nk=v\n",
         "[Default Applications]\ntext/html=firefox.desktop\n" + ours + "\n[Other]\nk=v\n"},
        {"added to the existing section",
         "[Default Applications]\ntext/html=firefox.desktop\n[X]\nx-scheme-handler/corvelle=no\n",
         "[Default Applications]\n" + ours +
             "\ntext/html=firefox.desktop\n[X]\nx-scheme-handler/corvelle=no\n"},
        {"already ours", "[Default Applications]\n" + ours + "\n", "[Default Applications]\n" + ours + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopEntrySchemeRegistry::withDefaultHandler(c.before), c.after);
    }
}

TEST(DesktopEntrySchemeRegistry, RegisteringWritesBothFilesThroughALinkedList) {
    TempDir dir;
    writeFile(dir / "dotfiles/mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_symlink(dir / "dotfiles/mimeapps.list", dir / "config/mimeapps.list");
    DesktopEntrySchemeRegistry registry(QString::fromStdString((dir / "data").string()),
                                        QString::fromStdString((dir / "config").string()));
    ASSERT_TRUE(registry.registerHandler("/opt/corvelle/corvelle"));
    EXPECT_EQ(readFile(dir / "data/applications/app.corvelle.Corvelle.desktop"),
              DesktopEntrySchemeRegistry::desktopEntry("/opt/corvelle/corvelle")->toStdString());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/mimeapps.list"));
    EXPECT_EQ(readFile(dir / "dotfiles/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/corvelle=app.corvelle.Corvelle.desktop\n"
              "text/html=firefox.desktop\n");
    EXPECT_FALSE(registry.registerHandler("corvelle"));
}

} // namespace
} // namespace corvelle
