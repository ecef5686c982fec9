#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace corvelle {

// Pictures of the real onboarding window content drawn off screen: 36 scenes, each pinned to one
// step, one frame of its animation and one set of sample data (the sample accounts and the
// scripted agent tool switch), each written as a light and a dark PNG file with three window
// buttons drawn in the top-left corner. Main thread only, in the snapshot world (a still clock,
// settings in memory).
namespace OnboardingSnapshots {

// The scene names in the order they are written.
QStringList sceneNames();

// Creates the folder (and those above it) and writes every scene's light and then dark picture of
// `size` points at twice the points, replacing files of the same names; returns the 72 paths in
// the order written. The first failure (the folder, a picture that cannot be made, a write) ends
// the run with SnapshotError; files written before it stay.
QStringList render(const QString& folder, QSize size);

} // namespace OnboardingSnapshots
} // namespace corvelle
