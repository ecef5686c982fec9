#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvelle {

class EnvironmentScope;

// One picture of a view for the snapshot renderers: the view in an off-screen window (never on a
// display) on the theme's paper, in one appearance, with settled frames (the environment's
// `snapshot`), laid out at the given width and height (its fitting height at that width when
// none), queued work run so the views follow their stores and environment, then drawn at twice
// the points. Main thread only.
namespace SnapshotCapture {

inline constexpr double scale = 2;

// `configure` sets further environment values on the window before the first layout. The window
// and the view are gone when the call returns. An opaque picture; null when none could be made.
QImage capture(std::unique_ptr<QWidget> view, Appearance appearance, int width, std::optional<int> height,
               const std::function<void(EnvironmentScope&)>& configure = {});

} // namespace SnapshotCapture
} // namespace corvelle
