#pragma once

#include <QImage>
#include <optional>

class QWidget;

namespace corvelle {

// Off-screen pictures of widget trees, for the snapshot renderer and tests.
namespace WidgetSnapshot {

// Gives a window `width` (its preferred width when none) and the height its layout asks for at
// that width, showing it off screen first (never on a display) so its layouts take effect.
void sizeToFit(QWidget* window, std::optional<int> width = std::nullopt);

// The window and everything in it, its overflow layer (focus rings, halos) included, at `scale`
// pixels a point; transparent where nothing draws. A hidden window is shown off screen first.
QImage render(QWidget* window, double scale = 1);

} // namespace WidgetSnapshot
} // namespace corvelle
