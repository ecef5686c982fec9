#pragma once

#include <QDateTime>
#include <QString>
#include <QRegion>
#include <QStringList>
#include <vector>

namespace corvelle {

// Pictures of the overlay's real views (the badge and its pill, the suggestion card, the agent
// review card) drawn off screen with fixed sample content: fourteen scenes, each written as a
// light and a dark PNG file. Main thread only, with the platform's clock standing still.
namespace OverlaySnapshots {

// The text of the error thrown when a picture cannot be made.
inline constexpr const char* renderErrorText = "Could not render an overlay snapshot.";

// The instant the review cards' countdowns are measured from: the start of 2001 in UTC.
const QDateTime& agentNow();

// Creates the folder (and those above it) and writes the scenes into it in order, each light and
// then dark, replacing files of the same names; returns the 28 paths in the order written. The
// first failure ends the run with SnapshotError (the folder, a write, or renderErrorText); files
// written before it stay.
QStringList render(const QString& folder);

// What each view of the named scene draws, in the picture's points (empty for no such scene):
// for tests, which check that nothing of one view lies over another.
std::vector<QRegion> drawnRegions(const QString& sceneName, bool dark);

} // namespace OverlaySnapshots
} // namespace corvelle
