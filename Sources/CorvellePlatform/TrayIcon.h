#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <string_view>

namespace corvelle {

class ScreenGeometry;

// How this desktop shows tray icons, as found when the first icon is put up: a StatusNotifierItem
// host behind a watcher on the session bus, an XEmbed system tray on the X display, or nothing at
// all (a stock GNOME session without the AppIndicator extension has neither).
enum class TrayHost { unknown, statusNotifier, xembed, none };
std::string_view rawValue(TrayHost host);

// One click on the icon (or a host's Activate call). Coordinates are Qt's global ones.
struct TrayActivation {
    // Where the icon is, when the host says (XEmbed); a StatusNotifierItem host keeps it to itself.
    std::optional<QRect> iconGeometry;
    // The pointer when the activation arrived.
    QPoint pointer;

    bool operator==(const TrayActivation&) const = default;
};

// The application's icon in the desktop's tray: a picture, a tooltip and clicks. Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // Unknown until the look-up started by show() has answered.
    virtual TrayHost host() const = 0;
    // Looks for a host without blocking and puts the icon up in it; hostKnown tells what was
    // found (once, perhaps before show() returns). With no host nothing shows and the application
    // must stay reachable otherwise.
    virtual void show() = 0;
    // Both may be set before or after show(); the host always shows the latest.
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Where the icon is in Qt's global coordinates, when the host says (XEmbed, once docked).
    virtual std::optional<QRect> iconGeometry() const = 0;

signals:
    void hostKnown(corvelle::TrayHost host);
    // The user clicked the icon (either button) or the host activated the item.
    void activated(const corvelle::TrayActivation& activation);
};

// One display in Qt's global coordinates: all of it, and the part windows may use.
struct TrayScreen {
    QRect frame;
    QRect available;

    bool operator==(const TrayScreen&) const = default;
};

// Where a pop-up of `size` opened from the tray goes: its top-left corner. It hangs from the
// icon when its geometry is known, else from the pointer; it opens upwards when that point is in
// the lower half of its display (a tray at the bottom) and downwards otherwise, centred on the
// point, and is kept inside the display's available area. The display is the one holding the
// point, else the nearest.
// It never covers the icon (nor the point).
QPoint trayPopupPosition(QSize size, const TrayActivation& activation, const QList<TrayScreen>& screens);
// The same over the displays `geometry` gives, in Qt's global coordinates.
QPoint trayPopupPosition(QSize size, const TrayActivation& activation, const ScreenGeometry& geometry);

} // namespace corvelle
