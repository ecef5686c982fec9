#include "SnapshotRenderers.h"

#include "CorvelleOverlay/OverlaySnapshots.h"

namespace corvelle {

SnapshotRenderers SnapshotRenderers::live() {
    return SnapshotRenderers{
        [](const QString&, QSize) { return QStringList(); },
        [](const QString&) { return QStringList(); },
        &OverlaySnapshots::render,
    };
}

} // namespace corvelle
