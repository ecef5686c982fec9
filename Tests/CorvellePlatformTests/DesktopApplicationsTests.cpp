/*
 * Follows an installed application from the text of its desktop entry to the name, identifier and
 * icon shown for it. The first tests feed text or window facts straight to the parsing and
 * matching functions; the fixture tests write entries and icons into a temporary tree and wait
 * until DesktopApplications has read them. Entries and pictures load in the background, so a test
 * that changes the tree waits for the entries again, and asks for a pixmap before it judges an
 * icon. Many cases use named pipes, endless files or oversized input to show that reading neither
 * stalls nor follows references out of an icon.
 */
#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/BackgroundWork.h"
#include "CorvellePlatform/Linux/DesktopApplications.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/DesktopIcons.h"
#include "Support/BusyPool.h"
#include "Support/DesktopEntryFixture.h"
#include "Support/EventLoop.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // A language is tried from its most specific form to its least: "de_AT.UTF-8" drops the
    // encoding and finds de_AT, "de_CH" has no name of its own and falls back to de, and
    // "sr_RS@latin" drops the country but keeps the modifier. The plain Name counts only when none
    // of the listed languages has one, as with "ja" and "en".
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

// Desktop entries read as GLib reads them (GIO decides what the desktop shows).
TEST(DesktopEntryReading, ValuesAreWhatGLibReads) {
    const QByteArray head = "[Desktop Entry]\nType=Application\n";
    // The NUL case passes its length, 9 bytes, because a plain C string would end at the NUL and
    // lose the "B". In the case of the [Other] header, the stray byte after the bracket does not
    // stop the group from opening, so "B" belongs to that group and the entry's Name stays "A".
    const struct {
        const char* name;
        QByteArray text;
        std::optional<QString> value; // Name as read; nothing when GLib has none
    } cases[] = {
        {"plain", head + "Name=A\n", "A"},
        {"the last of a repeated key", head + "Name=A\nName = B\n", "B"},
        {"text after a NUL", head + QByteArray("Name=A\0B\n", 9), "A"},
        {"a vertical tab makes another key", head + "\vName=A\n", std::nullopt},
        {"a form feed is skipped", head + "\fName=A\n", "A"},
        {"trailing blanks stay", head + "Name=A  \t\n", "A  \t"},
        {"blanks around the equals sign go", head + "Name \t= \t A\n", "A"},
        {"an unknown escape stays", head + "Name=A\\qB\n", "A\\qB"},
        {"known escapes", head + "Name=\\sA\\tB\\\\C\n", " A\tB\\C"},
        {"CRLF", head + "Name=A\r\n", "A"},
        {"not UTF-8", head + "Name=A\xff\n", std::nullopt},
        {"a header followed by a continuation byte opens its group", head + "Name=A\n[Other]\x80\nName=B\n",
         "A"},
        {"the main group's header followed by a continuation byte",
         "[Desktop Entry]\x80\nType=Application\nName=A\n", "A"},
        {"a line GLib refuses: no value at all", head + "Name=A\njunk\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopFiles::entryValue(c.text, "Name"), c.value);
        const auto entry = ApplicationIdentity::parseDesktopEntry("org.example.A", c.text);
        // A Name that cannot be read does not refuse the entry: the vertical tab and the invalid
        // UTF-8 still give one, with an empty name. Only the junk line makes the whole parse fail.
        if (c.text.contains("junk")) {
            EXPECT_FALSE(entry) << "GIO ignores a file GLib refuses";
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.value.value_or(QString()));
    }
    // Each of these texts holds Name=A, so a missing name cannot be what refuses it; the group
    // order, the type, the hidden flag, the encoding or the stray key is.
    const struct {
        const char* name;
        QByteArray text;
    } refused[] = {
        {"another group first", "[Other]\nk=v\n[Desktop Entry]\nType=Application\nName=A\n"},
        {"no type", "[Desktop Entry]\nName=A\n"},
        {"a link", "[Desktop Entry]\nType=Link\nName=A\n"},
        {"hidden", head + "Name=A\nHidden=true\n"},
        {"hidden, as a number", head + "Name=A\nHidden=1\n"},
        {"another encoding", head + "Encoding=ISO-8859-1\nName=A\n"},
        {"a key before any group", "Name=Z\n" + head + "Name=A\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ApplicationIdentity::parseDesktopEntry("org.example.A", c.text));
    }
    // Names long enough to stall a layout are cut.
    const QString letters(10000, u'a');
    // One letter with 20,000 combining accents shows as a single character, so a limit on visible
    // characters would let it through. The cut counts UTF-16 units instead: 128 of them leave the
    // letter and 127 accents. It applies to the plain name and the translated one alike.
    QString marks = "a";
    marks += QString(20000, QChar(0x0301));
    for (const QString& name : {letters, marks}) {
        const auto entry = ApplicationIdentity::parseDesktopEntry(
            "org.example.A", head + "Name=" + name.toUtf8() + "\nName[de]=" + name.toUtf8() + "\n");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, name.left(128));
        EXPECT_EQ(entry->localizedNames.value("de"), name.left(128));
    }
}

// A window's GTK application id names its entry only when there is such an entry; LibreOffice
// calls all its windows "org.libreoffice" and is told apart by WM_CLASS.
TEST(ApplicationIdentityOfWindows, TheGtkIdFallsBackToTheWindowClassWhenNoEntryHasIt) {
    // Without a second argument the entry has an empty window class, so org.gnome.TextEditor can
    // be matched by its id alone.
    auto entry = [](const char* id, const char* wmClass = "") {
        DesktopEntry made;
        made.id = id;
        made.startupWMClass = wmClass;
        return made;
    };
    const QList<DesktopEntry> installed{entry("libreoffice-writer", "libreoffice-writer"),
                                        entry("libreoffice-calc", "libreoffice-calc"),
                                        entry("org.gnome.TextEditor"), entry("firefox-esr", "firefox-esr")};
    using Facts = ApplicationIdentity::ProcessFacts;
    // The facts are, in order, the GTK id, the two strings of WM_CLASS, the launcher's file and
    // the program's name. A GTK id with an entry wins, then a window class with an entry, then the
    // launcher, then the unmatched GTK id, and the program comes last. "own-launcher" is the
    // launcher's file name without folder and suffix, and is accepted although no installed entry
    // has that id.
    const struct {
        const char* name;
        Facts facts;
        std::optional<QString> identifier;
    } cases[] = {
        {"a GTK id with its entry",
         {"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", {}, "x"},
         "org.gnome.TextEditor"},
        {"LibreOffice Writer",
         {"org.libreoffice", "libreoffice", "libreoffice-writer", {}, "soffice.bin"},
         "libreoffice-writer"},
        {"LibreOffice Calc",
         {"org.libreoffice", "libreoffice", "libreoffice-calc", {}, "soffice.bin"},
         "libreoffice-calc"},
        {"a GTK id, a window class that matches nothing, a launcher",
         {"org.example.Own", "own", "Own", "/usr/share/applications/own-launcher.desktop", "own"},
         "own-launcher"},
        {"a GTK id that matches nothing else",
         {"org.example.Own", "own", "Own", {}, "own"},
         "org.example.Own"},
        {"a window class alone", {{}, "Navigator", "firefox-esr", {}, "firefox-esr"}, "firefox-esr"},
        {"the program alone", {{}, {}, {}, {}, "tool"}, "tool"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplicationIdentity::identifier(c.facts, installed), c.identifier);
    }
}

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureGuiApp();
        ASSERT_TRUE(loaded());
    }
    // The default locale belongs to the whole process, so a test that changes it would otherwise
    // alter the names seen by the tests after it.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Waits until the entries as they are now have been read.
    bool loaded() {
        return testing::waitUntil([&] { return applications.isLoaded(); });
    }
    // Asks for the icon's picture and waits until it has loaded (or failed to).
    static bool load(const QIcon& icon) {
        // The pixmap is thrown away: asking for it is what starts the loading. A failed load also
        // counts as loaded, so a true result does not mean that there is a picture.
        icon.pixmap(QSize(30, 30), 2.0);
        return testing::waitUntil([&] { return DesktopIcons::isLoaded(icon); });
    }
    // The colour in the middle of the icon drawn 30 points square at twice the density.
    static QColor middle(const QIcon& icon) {
        // The first request only starts the loading, so the picture is fetched again once that is
        // over. The position comes from the image's own width and height because those count
        // pixels, not points: 30 points at density 2 ask for 60 pixels.
        EXPECT_TRUE(load(icon));
        const QImage image = icon.pixmap(QSize(30, 30), 2.0).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Declared before applications, so the folders exist when that object is built and are removed
    // only after it is gone.
    DesktopEntryFixture fixture;
    DesktopApplications applications;
};

TEST_F(DesktopApplicationsTest, EntriesGiveNamesInTheUsersLanguageAndIconsFromTheTheme) {
    for (const auto& [locale, notes] :
         {std::pair{"en_US", "Notes"}, {"de_DE", "Notizen"}, {"pt_BR", "Anotações"}}) {
        SCOPED_TRACE(locale);
        // The same loaded object answers for each locale in turn, with no wait in between, so the
        // language has to be applied when an application is asked for and not fixed when its entry
        // is read.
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
    // An installed entry without a picture still gives an application, with a null icon; an
    // identifier without an entry gives no application at all. Callers have to tell the two apart.
    EXPECT_TRUE(applications.application("org.example.Hidden")->icon.isNull());
    EXPECT_FALSE(applications.application("org.example.Missing"));
}

TEST_F(DesktopApplicationsTest, TheChoosableApplicationsAreThoseTheMenusShow) {
    QStringList identifiers;
    for (const auto& application : applications.all())
        identifiers << application.identifier;
    // Sorting keeps the comparison independent of the order in which the applications are listed.
    identifiers.sort();
    EXPECT_EQ(identifiers, (QStringList{"org.example.Notes", "org.example.Sketch", "vendor-tool"}));
    EXPECT_TRUE(applications.application("org.example.Hidden")) << "hidden from menus, still installed";
}

TEST_F(DesktopApplicationsTest, IconNamesResolveThroughTheThemeOrNotAtAll) {
    const std::string share = (fixture.root() / "share").string();
    // A name may carry its file suffix, which does not have to be part of the lookup. The last
    // name, followed from the hicolor folder, would lead back to the Notes picture, which exists;
    // it still finds nothing, because a name must not walk through folders.
    const struct {
        const char* name;
        std::optional<std::string> file;
    } cases[] = {
        {"org.example.Sketch", share + "/icons/hicolor/scalable/apps/org.example.Sketch.svg"},
        {"org.example.Sketch.svg", share + "/icons/hicolor/scalable/apps/org.example.Sketch.svg"},
        {"org.example.Notes", share + "/icons/hicolor/48x48/apps/org.example.Notes.png"},
        {"", std::nullopt},
        {"no-such-icon-anywhere", std::nullopt},
        {"/no/such/file.png", std::nullopt},
        {"../hicolor/48x48/apps/org.example.Notes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = DesktopIcons::find(c.name, "hicolor");
        EXPECT_EQ(found ? std::optional(found->toStdString()) : std::nullopt, c.file);
    }
    EXPECT_TRUE(DesktopIcons::icon("").isNull());
}

// Icons that would stall the reader: a named pipe where the theme has the picture, an SVG that
// points at one (an image and a stylesheet), an SVG of 300 MB. None is waited for; the SVG's own
// drawing still shows.
TEST_F(DesktopApplicationsTest, IconsAreReadOnlyFromSmallRegularFilesAndNeverReachOutside) {
    const auto share = fixture.root() / "share";
    const auto pipe = fixture.root() / "pipe";
    // Opening a named pipe for reading normally blocks until something opens it for writing, and
    // nothing here does. A reader that opened one of these pipes that way would hang and the waits
    // below would run out.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((share / "icons/hicolor/48x48/apps/org.example.Pipe.png").c_str(), 0600), 0);
    fixture.addEntry("org.example.Pipe.desktop",
                     "[Desktop Entry]\nType=Application\nName=Pipe\nIcon=org.example.Pipe\n");
    const auto outside = fixture.root() / "outside.svg";
    // The pipe is named three ways: by the stylesheet, by an absolute image reference and by a
    // relative one, which works as a path because the SVG lies in the same folder. The rectangle
    // covers the full 48 by 48, so its colour in the middle shows that the drawing survived.
    testing::writeFile(
        outside, "<?xml version=\"1.0\"?>\n"
                 "<?xml-stylesheet type=\"text/css\" href=\"" +
                     pipe.string() +
                     "\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "width=\"48\" height=\"48\"><rect width=\"48\" height=\"48\" fill=\"" +
                     DesktopEntryFixture::sketchColor.name().toStdString() +
                     "\"/>"
                     "<image xlink:href=\"" +
                     pipe.string() +
                     "\" width=\"48\" height=\"48\"/>"
                     "<image href=\"pipe\" width=\"48\" height=\"48\"/></svg>\n");
    fixture.addEntry("org.example.Outside.desktop",
                     "[Desktop Entry]\nType=Application\nName=Outside\nIcon=" + outside.string() + "\n");
    const auto huge = fixture.root() / "huge.svg";
    testing::writeFile(huge, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
                             "<rect width=\"48\" height=\"48\" fill=\"red\"/>");
    // The file now claims 300 MB although almost none of it is on disk, so a reader that took it
    // whole would need that much memory.
    std::filesystem::resize_file(huge, 300 * 1024 * 1024); // sparse: nothing is written
    fixture.addEntry("org.example.Huge.desktop",
                     "[Desktop Entry]\nType=Application\nName=Huge\nIcon=" + huge.string() + "\n");
    ASSERT_TRUE(loaded());

    const auto piped = applications.application("org.example.Pipe");
    ASSERT_TRUE(piped);
    EXPECT_TRUE(piped->icon.pixmap(QSize(30, 30)).isNull()) << "nothing before it has loaded";
    ASSERT_TRUE(load(piped->icon));
    // The load has ended by failing, and the null icon is how a caller learns of it.
    EXPECT_TRUE(piped->icon.isNull()) << "a pipe is no picture";
    EXPECT_EQ(middle(applications.application("org.example.Outside")->icon),
              DesktopEntryFixture::sketchColor);
    // The icon itself only turns out null; decoding directly gives the reason, which shows that
    // the size refused the file and not its missing end tag.
    EXPECT_EQ(DesktopIcons::decode(QString::fromStdString(huge.string())).refusal,
              DesktopIcons::Refusal::tooLarge);
    const auto big = applications.application("org.example.Huge");
    ASSERT_TRUE(load(big->icon));
    EXPECT_TRUE(big->icon.isNull());
}

TEST(DesktopIconPictures, AnSvgKeepsOnlyWhatIsInsideIt) {
    const QByteArray head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    // In UTF-16, little-endian as QString holds it.
    const auto utf16 = [](const QByteArray& latin1) {
        const QString text = QString::fromLatin1(latin1);
        // Each QString unit takes two bytes, hence the doubled size. No byte order mark is added,
        // so the encoding has to be recognised from the text itself. The byte array copies the
        // data and does not depend on the local string.
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    // An empty kept means that the document stands with nothing left inside it, while nullopt
    // means that the whole document is refused. An outside reference costs only its element,
    // children included, so the group around the relative image ends up as an empty "<g/>". The
    // case with another prefix shows that the link attribute is known by its namespace and not by
    // the spelling "xlink". A document type that merely points at a DTD is dropped; one with
    // declarations of its own refuses the document.
    const struct {
        const char* name;
        QByteArray svg;
        std::optional<QByteArray> kept; // the elements left, as written back
    } cases[] = {
        {"a drawing", head + "<rect id=\"a\"/></svg>", "<rect id=\"a\"/>"},
        {"a reference inside", head + "<rect id=\"a\"/><use xlink:href=\"#a\"/></svg>",
         "<rect id=\"a\"/><use xlink:href=\"#a\"/>"},
        {"a file", head + "<image xlink:href=\"/etc/passwd\"/><rect/></svg>", "<rect/>"},
        {"a relative file, SVG 2 spelling", head + "<g><image href=\"x.png\"><title/></image></g></svg>",
         "<g/>"},
        {"another prefix",
         head + "<image xmlns:l=\"http://www.w3.org/1999/xlink\" l:href=\"file:///x\"/></svg>", ""},
        {"a document type",
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\">" + head + "<rect/></svg>",
         "<rect/>"},
        // Declarations the reader would expand, however many times over: none is read.
        {"an entity",
         "<!DOCTYPE svg [<!ENTITY p \"/etc/passwd\">]>" + head + "<image xlink:href=\"&p;\"/><rect/></svg>",
         std::nullopt},
        {"a parameter entity",
         "<!DOCTYPE svg [<!ENTITY % p \"<!-- x -->\"> %p;%p;]>" + head + "<rect/></svg>", std::nullopt},
        {"a drawing in UTF-16", utf16(head + "<rect/></svg>"), "<rect/>"},
        {"an entity in UTF-16", utf16("<!DOCTYPE svg [<!ENTITY r \"<rect/>\">]>" + head + "&r;</svg>"),
         std::nullopt},
        {"attribute defaults", "<!DOCTYPE svg [<!ATTLIST rect class CDATA \"x\">]>" + head + "<rect/></svg>",
         std::nullopt},
        {"a stylesheet", "<?xml-stylesheet type=\"text/css\" href=\"/x.css\"?>" + head + "<rect/></svg>",
         "<rect/>"},
        {"not XML", "<svg><rect></svg>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = DesktopIcons::selfContained(c.svg);
        // Stopping on a mismatch matters here, because kept is dereferenced below and must hold a
        // value whenever the document does.
        ASSERT_EQ(document.has_value(), c.kept.has_value());
        if (!document)
            continue;
        // The outer tag may be written back differently from the input, so only what lies between
        // its closing bracket and the last end tag is compared.
        const auto open = document->indexOf('>', document->indexOf("<svg")) + 1;
        const auto close = document->lastIndexOf("</svg>");
        EXPECT_EQ(document->mid(open, close - open), *c.kept) << document->toStdString();
        EXPECT_FALSE(document->contains("<!") || document->contains("<?xml-"));
    }
}

// An SVG icon drawn in the sketch colour, with an image of that reference over it.
std::string svgWithImage(const std::string& reference) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"48\" height=\"48\"><rect width=\"48\" height=\"48\" fill=\"" +
           DesktopEntryFixture::sketchColor.name().toStdString() + "\"/><image xlink:href=\"" + reference +
           "\" width=\"48\" height=\"48\"/></svg>";
}

// A data address holding that SVG.
std::string embeddedSvg(const std::string& svg) {
    // Base64 contains no quotes or angle brackets, so the result can be placed in an attribute as
    // it is. That lets svgWithImage and this function be applied in turn to nest one SVG inside
    // another.
    return "data:image/svg+xml;base64," + QByteArray::fromStdString(svg).toBase64().toStdString();
}

// The PNG file of a picture of one colour.
QByteArray pngOf(const QColor& color) {
    // The sides differ, 6 by 4, so a picture that comes back turned or scaled to a square would be
    // noticed by its size.
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    // The buffer writes straight into the byte array, which is declared first and so outlives it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// An SVG image is kept only when it embeds a raster picture, handed on as a PNG of the same
// pixels; a nested SVG (with references of its own), a name in the working folder and anything
// the decoder would open as a file are left out.
TEST(DesktopIconPictures, AnSvgKeepsOnlyTheRasterPicturesItEmbeds) {
    const QByteArray head =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    const QByteArray png = pngOf(QColor(0x12, 0x34, 0x56)).toBase64();
    const QByteArray nested = (head + "<image xlink:href=\"/tmp/pipe\"/></svg>").toBase64();
    QByteArray wrapped = png;
    // Breaks the text into lines of 60 characters. The step is 61 because each inserted line break
    // moves the rest along by one: the breaks land at 60, 121 and 182, with 60 characters between
    // them.
    for (qsizetype at = 60; at < wrapped.size(); at += 61)
        wrapped.insert(at, '\n');
    // What the data holds decides, not what its address says: an SVG labelled as a PNG is left
    // out, while a PNG behind capitals, a leading blank and line breaks is kept. Two references on
    // one image are not sorted out; if one of them names a file the whole image goes, even though
    // the other is a good PNG.
    const struct {
        const char* name;
        QByteArray attributes;
        bool kept;
    } cases[] = {
        {"a PNG", "xlink:href=\"data:image/png;base64," + png + "\"", true},
        {"a PNG, SVG 2 spelling, capitals, wrapped", "href=\" DATA:image/png;BASE64," + wrapped + "\"", true},
        {"an SVG", "xlink:href=\"data:image/svg+xml;base64," + nested + "\"", false},
        {"an SVG said to be a PNG", "xlink:href=\"data:image/png;base64," + nested + "\"", false},
        {"an SVG in capitals", "xlink:href=\"DATA:image/svg+xml;base64," + nested + "\"", false},
        {"not base64", "xlink:href=\"data:image/svg+xml,%3Csvg%2F%3E\"", false},
        {"no picture", "xlink:href=\"data:image/png;base64,AA\"", false},
        {"a name in the working folder", "xlink:href=\" #pipe\"", false},
        {"a PNG beside a file", "href=\"data:image/png;base64," + png + "\" xlink:href=\"/tmp/pipe\"", false},
        {"no reference", "width=\"4\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document =
            DesktopIcons::selfContained(head + "<image " + c.attributes + "/><rect/></svg>");
        // Only the image element is at stake in these cases. The document is accepted every time
        // and the rectangle after the image has to be there still.
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->contains("<rect/>"));
        EXPECT_FALSE(document->contains("pipe")) << document->toStdString();
        const qsizetype image = document->indexOf("<image");
        ASSERT_EQ(image >= 0, c.kept) << document->toStdString();
        if (!c.kept)
            continue;
        // The prefix matches both spellings of the attribute, since "xlink:href" ends in "href".
        // The search starts at the image element and the data runs up to the next quote.
        const QByteArray prefix = "href=\"data:image/png;base64,";
        const qsizetype from = document->indexOf(prefix, image) + prefix.size();
        const QImage picture = QImage::fromData(
            QByteArray::fromBase64(document->mid(from, document->indexOf('"', from) - from)));
        // The picture is compared by size and pixel because it has been encoded again, and the new
        // PNG need not have the bytes of the one put in.
        ASSERT_EQ(picture.size(), QSize(6, 4));
        EXPECT_EQ(picture.pixelColor(3, 2), QColor(0x12, 0x34, 0x56));
    }
}

// SVG icons whose images would reach a named pipe: through an SVG embedded in the icon, or
// through names Qt takes for files in the working folder. Decoding never opens a pipe and returns
// with the icon's own drawing.
TEST(DesktopIconPictures, NoImageInsideAnSvgReachesAPipe) {
    testing::TempDir folder;
    const auto pipe = folder / "pipe";
    const auto working = folder / "working";
    // The address in capitals contains a slash, so as a relative path it names a file in a folder
    // called "DATA:image". That folder has to exist before the pipe can be made in it.
    std::filesystem::create_directories(working / "DATA:image");
    const std::string capitals = "DATA:image/svg+xml;base64,PHN2Zy8+";
    std::vector<std::filesystem::path> pipes{pipe, working / "#pipe", working / capitals};
    for (const auto& path : pipes)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    const struct {
        const char* name;
        std::string href;
    } cases[] = {
        {"an SVG inside", embeddedSvg(svgWithImage(pipe.string()))},
        {"an SVG inside an SVG inside, reaching the working folder",
         embeddedSvg(svgWithImage(embeddedSvg(svgWithImage("#pipe"))))},
        {"an SVG inside, said to be a PNG",
         "data:image/png;base64," +
             QByteArray::fromStdString(svgWithImage(pipe.string())).toBase64().toStdString()},
        {"an id that names a file", "#pipe"},
        {"an address in capitals", capitals},
    };
    const QString before = QDir::currentPath();
    // Relative names resolve against the process's working folder, so "#pipe" and the address in
    // capitals can only reach their pipes from here.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(working.string())));
    // Whether a reader had the pipe open (and so was let go).
    auto release = [](const std::filesystem::path& path) {
        // Opening a pipe for writing without blocking fails when nobody has it open for reading,
        // so success means that a reader is there. The open also frees a reader stuck in its own
        // open, and closing again gives it the end of the file.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        return writer >= 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto icon = folder / "icon.svg";
        testing::writeFile(icon, svgWithImage(c.href));
        // Decoding runs on a thread of its own so that a blocked one cannot hang the test. The
        // flag is atomic because this thread polls it while the other sets it.
        std::atomic<bool> done = false;
        DesktopIcons::Decoded decoded;
        std::thread decoding([&] {
            decoded = DesktopIcons::decode(QString::fromStdString(icon.string()));
            done = true;
        });
        EXPECT_TRUE(testing::waitUntil([&] { return done.load(); }));
        // Looks at every pipe whether or not the wait succeeded, and before the join, which would
        // never return if the thread were still blocked.
        for (const auto& path : pipes)
            EXPECT_FALSE(release(path)) << "opened " << path;
        // A decoding that did open a pipe was let go above and ends.
        decoding.join();
        // The result is read only after the join, when the decoding thread can no longer be
        // writing it.
        ASSERT_EQ(decoded.refusal, DesktopIcons::Refusal::none);
        EXPECT_EQ(decoded.image.pixelColor(48, 48), DesktopEntryFixture::sketchColor);
    }
    QDir::setCurrent(before);
}

// Two dozen entries whose icons embed an SVG reaching a named pipe, beside the others: every
// icon loads, and every application is listed, then and later.
TEST_F(DesktopApplicationsTest, IconsEmbeddingAPipeLeaveEveryApplicationListed) {
    const auto pipe = fixture.root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The pipe is referenced by the inner SVG, one level down, so a check of the outer image's
    // address alone would not see it.
    const std::string icon = svgWithImage(embeddedSvg(svgWithImage(pipe.string())));
    constexpr int hostile = 24;
    for (int i = 0; i < hostile; ++i) {
        const auto file = fixture.root() / ("nested" + std::to_string(i) + ".svg");
        testing::writeFile(file, icon);
        fixture.addEntry("org.example.Nested" + std::to_string(i) + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=Nested\nIcon=" + file.string() + "\n");
    }
    ASSERT_TRUE(loaded());
    const auto listed = applications.all();
    // The 3 are Notes, Sketch and vendor-tool; the entry hidden from menus is not listed. With the
    // 24 added here that makes 27, and the later entry makes it 28.
    EXPECT_EQ(listed.size(), 3 + hostile);
    for (const auto& application : listed)
        EXPECT_TRUE(load(application.icon)) << application.identifier.toStdString();
    // Adding an entry now shows that the list is still being read after all those icons have been
    // decoded.
    fixture.addEntry("org.example.Later.desktop", "[Desktop Entry]\nType=Application\nName=Later\n");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(applications.all().size(), 3 + hostile + 1);
    EXPECT_EQ(middle(applications.application("org.example.Notes")->icon), DesktopEntryFixture::notesColor);
    // Despite the variable's name this opens the pipe for writing. The open fails while nobody
    // reads the pipe, so a negative result is the good one.
    const int reader = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(reader, 0) << "something waits on the pipe";
    if (reader >= 0)
        ::close(reader);
}

// Pictures stuck in decoding hold up neither the reading of entries nor other background work.
TEST_F(DesktopApplicationsTest, PicturesStuckInDecodingHoldUpNoOtherWork) {
    // Occupies the pool that decodes pictures, and keeps it occupied until the release at the end,
    // so everything checked in between happens while no picture can be decoded there.
    testing::BusyPool stuck(BackgroundWork::pool(BackgroundWork::Lane::pictures));
    ASSERT_TRUE(stuck.busy());
    fixture.addEntry("org.example.Later.desktop", "[Desktop Entry]\nType=Application\nName=Later\n");
    EXPECT_TRUE(loaded());
    EXPECT_TRUE(applications.application("org.example.Later"));
    std::atomic<bool> ran = false;
    // No lane is named here, and the work has to run although the pictures lane is full.
    BackgroundWork::start([&] { ran = true; });
    EXPECT_TRUE(testing::waitUntil([&] { return ran.load(); }));
    EXPECT_TRUE(stuck.release());
}

// A theme whose index lists 37,000 folders and inherits a chain of themes like it. However many
// icons are looked up, each index is read once, hicolor is still searched, and what one index
// makes the scan look at is bounded.
TEST_F(DesktopApplicationsTest, AHostileThemeIndexCostsABoundedScanOnce) {
    const auto icons = fixture.root() / "share/icons";
    // The one folder that exists comes first in the list, so it is found within the limit on
    // folders per index; the numbered ones are never created.
    std::string directories = "apps";
    for (int i = 0; i < 37000; ++i)
        directories += "," + std::to_string(i);
    // The chain is longer than the number of themes a scan will follow, so the limit is what ends
    // the search. Each theme inherits the next by number.
    constexpr int chain = 20;
    for (int t = 0; t < chain; ++t)
        testing::writeFile(icons / ("Hostile" + std::to_string(t)) / "index.theme",
                           "[Icon Theme]\nName=Hostile\nInherits=Hostile" + std::to_string(t + 1) +
                               "\nDirectories=" + directories + "\n\n[apps]\nSize=48\nType=Fixed\n");
    std::filesystem::create_directories(icons / "Hostile0/apps");
    std::filesystem::copy_file(icons / "hicolor/48x48/apps/org.example.Notes.png",
                               icons / "Hostile0/apps/org.example.Own.png");
    // One scan serves all the lookups below, because what it has read is kept between them and its
    // counters add up over its life. A new scan for each lookup would read the indexes again and
    // prove nothing.
    DesktopIcons::IconScan scan;
    constexpr int lookups = 300;
    // A name that exists nowhere makes the search go through each theme it is willing to visit,
    // the costliest case.
    for (int i = 0; i < lookups; ++i)
        EXPECT_FALSE(scan.find("missing" + QString::number(i), "Hostile0"));
    EXPECT_EQ(scan.find("org.example.Own", "Hostile0"),
              QString::fromStdString((icons / "Hostile0/apps/org.example.Own.png").string()));
    // This picture is only in hicolor, so finding it shows that a place is kept for that theme
    // even when the chain alone would use up the limit of themes.
    EXPECT_EQ(scan.find("org.example.Notes", "Hostile0"),
              QString::fromStdString((icons / "hicolor/48x48/apps/org.example.Notes.png").string()));
    const auto work = scan.work();
    using DesktopIcons::IconScan;
    EXPECT_EQ(work.indexReads, IconScan::themeLimit) << "Hostile0 to Hostile6, then hicolor";
    const int bases = int(DesktopIcons::themeFolders().size());
    // The bound does not contain the number of lookups: folders are checked once per theme and the
    // answers reused. File checks do grow with the lookups, to at most 302 times 3 folders times 3
    // names, or 2718.
    EXPECT_LE(work.folderChecks, IconScan::themeLimit * (bases + IconScan::directoryLimit));
    // Only folders that exist are looked in: Hostile0/apps and hicolor's two, three names each.
    EXPECT_LE(work.fileChecks, (lookups + 2) * 3 * 3);
}

// An entry that is a link to a kernel file that never ends (as root) or to a named pipe is
// passed over; the others are read.
TEST_F(DesktopApplicationsTest, EntriesThatWouldStallTheReaderArePassedOver) {
    const auto applicationsFolder = fixture.root() / "share/applications";
    // Opening this file takes privileges. Where it cannot be opened the link is left out, since a
    // reader would then be stopped by the refusal and not by the endless content.
    const int kmsg = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
    if (kmsg >= 0) {
        ::close(kmsg);
        std::filesystem::create_symlink("/proc/kmsg", applicationsFolder / "kmsg.desktop");
    }
    ASSERT_EQ(::mkfifo((fixture.root() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(fixture.root() / "pipe", applicationsFolder / "pipe.desktop");
    // This device delivers bytes without end to any user, so the endless case is covered without
    // root as well.
    std::filesystem::create_symlink("/dev/zero", applicationsFolder / "zero.desktop");
    QStringList ids;
    // The entries are read directly on the test's own thread, so a link that stalled the reader
    // would stall the test here.
    for (const auto& entry :
         ApplicationIdentity::readEntries(ApplicationIdentity::applicationFolders()).entries)
        ids << entry.id;
    ids.sort();
    // The hidden entry is included because this reads what is installed; leaving it out is a
    // matter for the list of choosable applications.
    EXPECT_EQ(ids,
              (QStringList{"org.example.Hidden", "org.example.Notes", "org.example.Sketch", "vendor-tool"}));
}

} // namespace
} // namespace corvelle
