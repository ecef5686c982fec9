#include "CorvelleEngine/Accessibility/MarkerRangeFinder.h"

#include "CorvelleEngine/Text/TextUnits.h"

namespace corvelle::MarkerRangeFinder {

bool isWholeField(const TextRange& range, const QString& value) {
    if (range.location != 0 || range.length < 1 || range.end() > value.size())
        return false;
    for (qsizetype i = range.end(); i < value.size(); ++i)
        if (!TextUnits::isWhitespace(value[i].unicode()))
            return false;
    return true;
}

std::optional<WalkPlan> walkPlan(const TextRange& range, qsizetype length) {
    const int64_t L = range.location, n = range.length, N = length;
    if (L < 0 || L + n > N)
        return std::nullopt;
    WalkPlan plan;
    plan.start = {N - L < L, std::min(L, N - L)};
    plan.end = {N - L - n < L + n, std::min(L + n, N - L - n)};
    if (plan.start.steps + plan.end.steps > 2000)
        return std::nullopt;
    return plan;
}

QList<Candidate> candidates(const TextRange& range, const AccessibilityElement& element,
                            const std::optional<AXTextMarkerRange>& whole, const QString& value,
                            const TextMarkers::Support& support) {
    QList<Candidate> result;
    if (isWholeField(range, value))
        result << Candidate{QStringLiteral("whole field"), [whole] { return whole; }, true};
    if (support.indexConversion) {
        result << Candidate{QStringLiteral("index conversion"),
                            [element, whole, range]() -> std::optional<AXTextMarkerRange> {
                                if (!whole)
                                    return std::nullopt;
                                const auto base = TextMarkers::index(element, whole->start);
                                if (!base)
                                    return std::nullopt;
                                const auto from = TextMarkers::marker(element, range.location + *base);
                                const auto to = TextMarkers::marker(element, range.end() + *base);
                                if (!from || !to)
                                    return std::nullopt;
                                return TextMarkers::range(element, *from, *to);
                            },
                            false};
    }
    if (support.stepping) {
        if (auto plan = walkPlan(range, value.size())) {
            result << Candidate{
                QStringLiteral("walk"),
                [element, whole, plan = *plan]() -> std::optional<AXTextMarkerRange> {
                    if (!whole)
                        return std::nullopt;
                    const auto reach = [&](const WalkPlan::Edge& edge) {
                        return edge.fromEnd ? TextMarkers::walk(element, whole->end, -edge.steps, *whole)
                                            : TextMarkers::walk(element, whole->start, edge.steps, *whole);
                    };
                    const auto from = reach(plan.start);
                    const auto to = reach(plan.end);
                    if (!from || !to)
                        return std::nullopt;
                    return TextMarkers::range(element, *from, *to);
                },
                false};
        }
    }
    return result;
}

} // namespace corvelle::MarkerRangeFinder
