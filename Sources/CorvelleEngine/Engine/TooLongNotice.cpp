#include "CorvelleEngine/Engine/TooLongNotice.h"

namespace corvelle {

void TooLongNotice::focused(const std::optional<AccessibilityElement>& element, int32_t processIdentifier) {
    if (!dismissedIn)
        return;
    // Both absent, or both present and the same element by the platform's equality.
    if (dismissedIn->processIdentifier != processIdentifier || dismissedIn->element != element)
        dismissedIn.reset();
}

} // namespace corvelle
