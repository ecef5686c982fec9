#pragma once

#include "CorvellePlatform/Platform.h"

#include <QDateTime>

namespace corvelle {

// The world the snapshot renderer draws in: fixed services in place of the desktop's, so that
// every run on every machine gives the same pictures and touches nothing of the user's.
namespace SnapshotPlatform {

// Sets the process up before the Qt application exists: Qt draws off screen and ignores the
// desktop's and the user's scale, DPI, theme, style and locale settings; the theme's fonts are
// the only fonts, drawn antialiased without hinting or sub-pixel smoothing, whatever the user's
// font configuration says; numbers and dates read as in en_US. The Qt application must then be
// made without the command line's arguments (Qt reads -platform, -style and -reverse there).
// Throws SnapshotError when the font configuration cannot be made.
void prepareProcess();

// The snapshot world's services: a clock that stands still, the date below, a calendar in UTC
// weeks starting on Monday, settings kept in memory, one 1440 × 900 display, the light
// appearance, a secret store that holds nothing, and no access to other applications, keys,
// the clipboard, the browser or a running Corvelle. Call on the main thread once the Qt
// application exists.
Platform services();

// The date the snapshot world stands at, in UTC.
QDateTime date();

} // namespace SnapshotPlatform
} // namespace corvelle
