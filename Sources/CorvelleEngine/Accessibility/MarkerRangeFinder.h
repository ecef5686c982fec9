#pragma once

#include "CorvelleEngine/Accessibility/TextMarkers.h"
#include "CorvelleShared/Text/Models.h"

#include <QList>
#include <functional>

namespace corvelle::MarkerRangeFinder {

// One way of getting the marker range of a text range; tried in order by the caller.
struct Candidate {
    QString method;
    std::function<std::optional<AXTextMarkerRange>()> make;
    bool isWholeField = false;
};

// How to reach each edge of a range by stepping: from the field's end (backwards) or from its
// start (forwards), and how many steps.
struct WalkPlan {
    struct Edge {
        bool fromEnd = false;
        int64_t steps = 0;
        bool operator==(const Edge&) const = default;
    };
    Edge start;
    Edge end;
    bool operator==(const WalkPlan&) const = default;
};

// The ways to the marker range of `range` (UTF-16 code units of `value`), given the element's
// whole marker range and its marker support. Empty: no way to map the text.
QList<Candidate> candidates(const TextRange& range, const AccessibilityElement& element,
                            const std::optional<AXTextMarkerRange>& whole, const QString& value,
                            const TextMarkers::Support& support);

// The range starts the field and only white space follows it.
bool isWholeField(const TextRange& range, const QString& value);

// Nothing when the range lies outside the value or the walk would take more than 2000 steps.
std::optional<WalkPlan> walkPlan(const TextRange& range, qsizetype length);

} // namespace corvelle::MarkerRangeFinder
