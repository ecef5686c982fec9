#include "CorvelleAppUI/Coordinators/UpdateCoordinator.h"

namespace corvelle {

void UpdateCoordinator::start() {
    // Without a feed no updater is created or connected: AppUpdates stays unavailable.
    started_ = true;
}

} // namespace corvelle
