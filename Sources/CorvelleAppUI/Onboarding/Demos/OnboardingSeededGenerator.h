#pragma once

#include <cstdint>

namespace corvelle {

// The seeded generator behind the demonstrations' typing rhythm: a 64-bit linear congruential
// state, so a seed always gives the same waits.
class OnboardingSeededGenerator {
public:
    explicit OnboardingSeededGenerator(std::uint64_t seed = 0) : state_(seed) {}

    // Advances the state and gives a number in [0, 1) from its top 53 bits.
    double next();
    std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

} // namespace corvelle
