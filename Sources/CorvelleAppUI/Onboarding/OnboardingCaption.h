#pragma once

#include <QString>

namespace corvelle {

// One caption of a demonstration's caption row: a symbol name and its text.
struct OnboardingCaption {
    QString symbol;
    QString text;

    bool operator==(const OnboardingCaption&) const = default;
};

} // namespace corvelle
