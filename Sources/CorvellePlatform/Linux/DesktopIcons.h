#pragma once

#include "CorvellePlatform/Subscription.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle::DesktopIcons {

// Icons of desktop entries, read only from small regular files without blocking
// (DesktopFiles::readSmallFile), decoded once each into one picture of `decodedSize` pixels
// square, on a worker thread; an SVG's references to anything outside it are never followed.

constexpr qint64 fileLimit = 2 * 1024 * 1024;
constexpr int decodedSize = 96;
// One icon costs at most what one picture this large costs. A raster whose decoder would allocate
// a larger picture (RasterAllocation: a GIF's screen, a PNG inside an ICO, not the size the file
// claims) is refused before it is decoded, as is one the decoder would go over more than
// `passLimit` times (a progressive JPEG of many scans), and one in a format whose allocations are
// not known.
constexpr int rasterLimit = 4096;
constexpr int passLimit = 64;
// An SVG has at most this many embedded pictures decoded, which together allocate at most
// rasterLimit squared pixels (each counts, whether or not it decodes); each is handed on at most
// `embeddedSide` pixels on a side, which is more than an icon drawn decodedSize large shows of it.
constexpr int embeddedLimit = 32;
constexpr int embeddedSide = 4 * decodedSize;

// The file an Icon= value names: an absolute path as it is, else the icon of that name (".png",
// ".svg" or ".xpm" dropped) in the desktop's icon theme, the themes it inherits and hicolor
// (a scalable picture first, else the smallest at least `decodedSize` large, else the largest),
// else a picture of that name in the pixmaps folders. Only regular files count. Looks at the
// folders and the themes' index files, never at the pictures themselves.
std::optional<QString> find(const QString& name, const QString& theme);

// Many look-ups against the icon themes as they are when it starts. Each theme's index file is
// read once and each folder it lists is looked at once, however many icons are looked up; one
// index gives at most `directoryLimit` folders and a look-up follows at most `themeLimit` themes
// (hicolor among them), so a hostile index costs a bounded amount once. Any thread.
class IconScan {
public:
    static constexpr int directoryLimit = 2048;
    static constexpr int themeLimit = 8;

    IconScan();
    ~IconScan();
    IconScan(const IconScan&) = delete;
    IconScan& operator=(const IconScan&) = delete;

    // As DesktopIcons::find.
    std::optional<QString> find(const QString& name, const QString& theme);

    // What the scan has done so far: index files read, theme folders looked at (once each), and
    // picture files looked at.
    struct Work {
        int indexReads = 0;
        int folderChecks = 0;
        int fileChecks = 0;
    };
    Work work() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where icon themes live: ~/.icons, then each XDG data folder's icons folder.
QStringList themeFolders();

// Keeps Qt's own theme look-ups (the icons Qt's widgets ask for by name: a line edit's clear
// button, the standard context menu) out of the icon folders, where an index or a picture that is
// a named pipe would block the main thread in open() for good: they search the program's resources
// only, find nothing there, and the widgets draw the pictures built into Qt. The desktop's theme
// name stays, for icon(). Main thread, once the application object exists.
void keepQtLookupsOutOfIconFolders();

// Why a picture could not be decoded, or nothing when it was.
enum class Refusal { none, unreadable, tooLarge, notAPicture };
struct Decoded {
    QImage image; // decodedSize square, the picture centred in it; null when refused
    Refusal refusal = Refusal::none;
};
// Reads and decodes the picture at `path`. Any thread.
Decoded decode(const QString& path);
// The SVG document with everything that could reach outside it left out: a document type,
// processing instructions (stylesheets), every <image> but an embedded raster picture within the
// limits above, and every other element with a reference other than "#id" (with its children).
// An embedded picture is decoded here and handed on as a PNG of our own, so the SVG decoder never
// meets a nested SVG or a file name. Nothing when it is not well-formed XML, or when it declares
// entities or attribute defaults: the XML reader would expand those into the document, however
// many times over, before anything here sees them.
std::optional<QByteArray> selfContained(const QByteArray& svg);

// The icon of an Icon= value, empty for an empty value. Its picture loads in the background the
// first time any size of it is asked for; until then, and for good when it cannot be read, it
// gives null pixmaps (and then reports itself null). The same value gives the same icon for the
// rest of the process. Main thread only.
QIcon icon(const QString& name);
// Whether that icon's loading has finished (successfully or not).
bool isLoaded(const QIcon& icon);
// Calls `loaded` on the main thread each time an icon's loading finished, while the subscription
// lives. Main thread only.
Subscription observeLoaded(std::function<void()> loaded);

} // namespace corvelle::DesktopIcons
