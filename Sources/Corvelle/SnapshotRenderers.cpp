#include "SnapshotRenderers.h"

namespace corvelle {

namespace {
[[noreturn]] void missing() {
    throw SnapshotError(QStringLiteral("this build of Corvelle has no snapshot renderers yet"));
}
} // namespace

SnapshotRenderers SnapshotRenderers::live() {
    return SnapshotRenderers{
        [](const QString&, QSize) -> QStringList { missing(); },
        [](const QString&) -> QStringList { missing(); },
        [](const QString&) -> QStringList { missing(); },
    };
}

} // namespace corvelle
