#pragma once

#include "CorvelleAppUI/Settings/SettingsAppStatus.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

namespace corvelle {

// The tray icon's pictures of the brand mark, drawn as vectors at whatever size the tray asks for.
// Tray hosts on Linux show icons as they are (nothing tints a template image to the panel), so
// the mark is light with a dark outline and reads on dark and light panels alike.
namespace MenuBarIcon {

// The plain mark (on); the mark faded inside its whole outline, with a slashed channel through it
// (paused); the mark moved aside with a dot in the lower right corner (something needs the user).
enum class Picture { mark, slashed, dotted };

// The design's canvas in points: the mark is 15 high inside it.
inline constexpr QSizeF canvas{21, 16};
// The sizes tray hosts ask for; the icon draws any other as sharply.
inline constexpr int traySizes[] = {16, 22, 32, 48};

// The picture fitted into a square of `size` points, at `devicePixelRatio` device pixels a point,
// on a transparent background.
QImage render(Picture picture, int size, qreal devicePixelRatio = 1);
// The same into `rect` of any painter (its device's pixel ratio is taken into account).
void paint(QPainter& painter, const QRect& rect, Picture picture);
// An icon that draws the picture at every size asked of it.
QIcon icon(Picture picture);

// The status's picture: the plain mark when on, slashed when paused, dotted when the user is needed.
Picture picture(const SettingsAppStatus& status);
// "Corvelle is on", "Paused", "Needs Accessibility", "Not signed in".
QString title(const SettingsAppStatus& status);
// The application's name and the title ("Corvelle: Paused"): the tray's tooltip.
QString accessibilityLabel(const SettingsAppStatus& status);
// The status's icon, made on first request and kept for the process: the same object each time,
// one per status (the two that need the user share a picture, not an icon).
const QIcon& image(const SettingsAppStatus& status);

// The two colours: the mark's and its outline's.
QColor markColor();
QColor outlineColor();

} // namespace MenuBarIcon
} // namespace corvelle
