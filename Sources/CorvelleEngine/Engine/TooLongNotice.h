#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <cstdint>
#include <optional>

namespace corvelle {

// The one field in which the user dismissed the too-long notice: automatic reviews keep quiet
// about its length while it keeps the focus.
struct TooLongNotice {
    struct Field {
        std::optional<AccessibilityElement> element;
        int32_t processIdentifier = 0;
        bool operator==(const Field&) const = default;
    };

    std::optional<Field> dismissedIn;

    // The newly focused field: another process, or another element of the same process, forgets
    // the dismissal.
    void focused(const std::optional<AccessibilityElement>& element, int32_t processIdentifier);

    bool operator==(const TooLongNotice&) const = default;
};

} // namespace corvelle
