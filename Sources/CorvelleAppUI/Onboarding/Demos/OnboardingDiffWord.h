#pragma once

namespace corvelle {

// One word of the before/after message.
class OnboardingDiffWord {
public:
    // Plain text, struck and red (a cut of the current beat), or on the inserted band.
    enum class Style { plain, marked, inserted };
};

} // namespace corvelle
