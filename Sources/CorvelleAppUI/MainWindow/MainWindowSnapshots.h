#pragma once

#include <QString>
#include <QStringList>

namespace corvelle {

// Pictures of the real settings window, its pages and the tray panel drawn off screen: 24 scenes
// pinned to sample data and fixed states (the status inputs, the account, the updater, the AI
// tools), each written as a light and a dark PNG file. The scenes share the settings and
// statistics of the snapshot world (kept in memory; the statistics hold the sample figures: 164
// suggestions shown, 128 accepted, 2,611 words saved). Main thread only, in the snapshot world.
namespace MainWindowSnapshots {

// The scene names in the order they are written.
QStringList sceneNames();

// Creates the folder (and those above it) and writes every scene's light and then dark picture at
// twice its points, replacing files of the same names; returns the 48 paths in the order written.
// The first failure ends the run with SnapshotError; files written before it stay.
QStringList render(const QString& folder);

} // namespace MainWindowSnapshots
} // namespace corvelle
