/*
 * Builds a small set of desktop entries and icons in a temporary folder, then points this
 * process's XDG variables at it. The old values are saved before anything changes and put back by
 * the destructor, whose body runs before the folder member is destroyed.
 */
#include "Support/DesktopEntryFixture.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

namespace corvelle::testing {

namespace {

// Keeps unset (nullopt) apart from set but empty, so that restore() can remove a variable that was
// not there before.
std::optional<QByteArray> take(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

void writePng(const std::filesystem::path& path, const QColor& color) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(color);
    image.save(QString::fromStdString(path.string()), "PNG");
}

} // namespace

DesktopEntryFixture::DesktopEntryFixture()
    : dataDirs_(take("XDG_DATA_DIRS")), dataHome_(take("XDG_DATA_HOME")) {
    const auto share = root_ / "share";
    std::filesystem::create_directories(root_ / "home");
    writeFile(share / "icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n"
              "[48x48/apps]\nSize=48\nType=Threshold\n\n"
              "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    writeFile(share / "icons/hicolor/scalable/apps/org.example.Sketch.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">"
              "<rect x=\"0\" y=\"0\" width=\"48\" height=\"48\" rx=\"10\" fill=\"" +
                  sketchColor.name().toStdString() + "\"/></svg>\n");
    writePng(share / "icons/hicolor/48x48/apps/org.example.Notes.png", notesColor);
    writePng(root_ / "elsewhere/tool.png", toolColor);
    addEntry("org.example.Sketch.desktop",
             "[Desktop Entry]\nType=Application\nName=Sketch\nExec=sketch\nIcon=org.example.Sketch\n");
    // The bytes after Anota are UTF-8 for ç and õ. The literal is broken before "es" because a hex
    // escape takes every hex digit that follows, and the e would become part of \xB5.
    addEntry("org.example.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\nName[de]=Notizen\n"
                                          "Name[pt_BR]=Anota\xC3\xA7\xC3\xB5"
                                          "es\nExec=notes\nIcon=org.example.Notes\n");
    addEntry("org.example.Hidden.desktop",
             "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n");
    // The icon path is absolute and known only once the temporary folder exists, so this entry is
    // put together at run time.
    addEntry("vendor/tool.desktop", "[Desktop Entry]\nType=Application\nExec=tool\nIcon=" +
                                        (root_ / "elsewhere/tool.png").string() + "\n");
    // Set last, when the entries and icons are already on disk.
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(share.string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root_ / "home").string()));
}

DesktopEntryFixture::~DesktopEntryFixture() {
    restore("XDG_DATA_DIRS", dataDirs_);
    restore("XDG_DATA_HOME", dataHome_);
}

void DesktopEntryFixture::addEntry(const std::string& fileName, const std::string& contents) {
    writeFile(root_ / "share/applications" / fileName, contents);
}

} // namespace corvelle::testing
