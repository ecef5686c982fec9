#pragma once

#include "Support/TempDir.h"

#include <QByteArray>
#include <QColor>
#include <optional>
#include <string>

namespace corvelle::testing {

// Installed applications of the test's own: a temporary XDG data folder made this process's
// XDG_DATA_DIRS (with an empty XDG_DATA_HOME), holding desktop entries and a hicolor icon theme.
// The previous values come back on destruction. Entries, their ids and icons:
//  - "org.example.Sketch": Name=Sketch, an SVG icon in the theme's scalable folder (red);
//  - "org.example.Notes": Name=Notes, Name[de]=Notizen, Name[pt_BR]=Anotações, a 48 px PNG icon in
//    the theme (blue);
//  - "org.example.Hidden": NoDisplay, no icon;
//  - "vendor-tool" (vendor/tool.desktop): an entry without Name, an icon by absolute path (green).
class DesktopEntryFixture {
public:
    static inline const QColor sketchColor{0xe0, 0x30, 0x1e};
    static inline const QColor notesColor{0x1e, 0x60, 0xe0};
    static inline const QColor toolColor{0x20, 0xa0, 0x40};

    DesktopEntryFixture();
    ~DesktopEntryFixture();
    DesktopEntryFixture(const DesktopEntryFixture&) = delete;
    DesktopEntryFixture& operator=(const DesktopEntryFixture&) = delete;

    // Adds applications/<fileName> with these contents.
    void addEntry(const std::string& fileName, const std::string& contents);
    const std::filesystem::path& root() const { return root_.path(); }

private:
    TempDir root_;
    std::optional<QByteArray> dataDirs_;
    std::optional<QByteArray> dataHome_;
};

} // namespace corvelle::testing
