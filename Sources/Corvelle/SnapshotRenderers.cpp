/*
 * Binds the render functions by position, in member order; the last two share a signature, so
 * swapping them would still compile.
 */
#include "SnapshotRenderers.h"

#include "CorvelleAppUI/MainWindow/MainWindowSnapshots.h"
#include "CorvelleAppUI/Onboarding/OnboardingSnapshots.h"
#include "CorvelleOverlay/OverlaySnapshots.h"

namespace corvelle {

SnapshotRenderers SnapshotRenderers::live() {
    return SnapshotRenderers{
        &OnboardingSnapshots::render,
        &MainWindowSnapshots::render,
        &OverlaySnapshots::render,
    };
}

} // namespace corvelle
