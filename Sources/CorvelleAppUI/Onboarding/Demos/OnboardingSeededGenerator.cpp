#include "CorvelleAppUI/Onboarding/Demos/OnboardingSeededGenerator.h"

namespace corvelle {

double OnboardingSeededGenerator::next() {
    // Unsigned arithmetic wraps modulo 2^64.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(state_ >> 11) * 0x1.0p-53;
}

} // namespace corvelle
