#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopApplications.h"
#include "Support/DesktopEntryFixture.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using ApplicationIdentity::DesktopEntry;
using testing::DesktopEntryFixture;

TEST(DesktopEntryNames, TheUsersLanguageChoosesTheName) {
    const auto entry = ApplicationIdentity::parseDesktopEntry(
        "org.example.Notes", "[Desktop Entry]\nType=Application\nName=Notes\nName[de]=Notizen\n"
                             "Name[de_AT]=Notizen AT\nName[sr@latin]=Beleske\nName[sr]=\xD0\x91\xD0\xB5\n"
                             "Name[fr]=\nIcon=notes\n[Desktop Action New]\nName[it]=Nuova\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->icon, "notes");
    const struct {
        QStringList languages;
        QString name;
    } cases[] = {
        {{}, "Notes"},
        {{"de"}, "Notizen"},
        {{"de-DE", "de"}, "Notizen"},
        {{"de_AT.UTF-8"}, "Notizen AT"},
        {{"de_CH"}, "Notizen"},
        {{"sr_RS@latin"}, "Beleske"},
        {{"sr_RS"}, "\u0411\u0435"},
        {{"fr", "de"}, "Notizen"}, // an empty name is no name
        {{"it"}, "Notes"},         // another group's names are not the entry's
        {{"ja", "en"}, "Notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        EXPECT_EQ(ApplicationIdentity::localizedName(*entry, c.languages), c.name);
    }
}

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApp(); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // The colour in the middle of the icon drawn 30 points square at twice the density.
    static QColor middle(const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(30, 30), 2.0).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    DesktopEntryFixture fixture;
    DesktopApplications applications;
};

TEST_F(DesktopApplicationsTest, EntriesGiveNamesInTheUsersLanguageAndIconsFromTheTheme) {
    for (const auto& [locale, notes] :
         {std::pair{"en_US", "Notes"}, {"de_DE", "Notizen"}, {"pt_BR", "Anotações"}}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        const auto found = applications.application("org.example.Notes");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, QString::fromUtf8(notes));
    }
    const auto sketch = applications.application("org.example.Sketch");
    ASSERT_TRUE(sketch);
    EXPECT_EQ(sketch->name, "Sketch");
    ASSERT_FALSE(sketch->icon.isNull()) << "the SVG icon of the hicolor theme";
    EXPECT_EQ(middle(sketch->icon), DesktopEntryFixture::sketchColor);
    EXPECT_EQ(middle(applications.application("org.example.Notes")->icon), DesktopEntryFixture::notesColor);
    const auto tool = applications.application("vendor-tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->name, "") << "an entry without a name";
    EXPECT_EQ(middle(tool->icon), DesktopEntryFixture::toolColor) << "an icon by its path";
    EXPECT_TRUE(applications.application("org.example.Hidden")->icon.isNull());
    EXPECT_FALSE(applications.application("org.example.Missing"));
}

TEST_F(DesktopApplicationsTest, TheChoosableApplicationsAreThoseTheMenusShow) {
    QStringList identifiers;
    for (const auto& application : applications.all())
        identifiers << application.identifier;
    identifiers.sort();
    EXPECT_EQ(identifiers, (QStringList{"org.example.Notes", "org.example.Sketch", "vendor-tool"}));
    EXPECT_TRUE(applications.application("org.example.Hidden")) << "hidden from menus, still installed";
}

TEST_F(DesktopApplicationsTest, IconNamesResolveThroughTheThemeOrNotAtAll) {
    EXPECT_FALSE(DesktopApplications::icon("org.example.Sketch").isNull());
    EXPECT_FALSE(DesktopApplications::icon("org.example.Sketch.svg").isNull()) << "a name with its suffix";
    EXPECT_TRUE(DesktopApplications::icon("").isNull());
    EXPECT_TRUE(DesktopApplications::icon("no-such-icon-anywhere").isNull());
    EXPECT_TRUE(DesktopApplications::icon("/no/such/file.png").isNull());
}

} // namespace
} // namespace corvelle
