#pragma once

#include "CorvellePlatform/Snapshot/SnapshotFiles.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace corvelle {

// The three renderers of the documentation snapshots, called in this order. Each creates its
// folder, writes light and dark PNG images and returns the files written, or throws.
struct SnapshotRenderers {
    std::function<QStringList(const QString& folder, QSize size)> onboarding;
    std::function<QStringList(const QString& folder)> mainWindow;
    std::function<QStringList(const QString& folder)> overlay;

    // The application's renderers.
    static SnapshotRenderers live();
};

} // namespace corvelle
