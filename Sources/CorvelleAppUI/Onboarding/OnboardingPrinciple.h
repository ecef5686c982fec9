#pragma once

#include <QList>
#include <QString>

namespace corvelle {

// One of the eight principles of clear writing that a rewrite applies.
struct OnboardingPrinciple {
    int id = 0;
    QString title;
    QString detail;
    QString symbol;

    // The eight, ids 0 to 7 in order (the examples refer to them by index).
    static const QList<OnboardingPrinciple>& all();

    bool operator==(const OnboardingPrinciple&) const = default;
};

} // namespace corvelle
