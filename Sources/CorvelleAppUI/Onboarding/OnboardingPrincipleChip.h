#pragma once

namespace corvelle {

// One writing principle's chip in the principles column.
class OnboardingPrincipleChip {
public:
    // Before the principle comes into play, while it is applied, afterwards.
    enum class State { idle, active, applied };
};

} // namespace corvelle
