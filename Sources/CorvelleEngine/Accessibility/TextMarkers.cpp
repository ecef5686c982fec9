#include "CorvelleEngine/Accessibility/TextMarkers.h"

#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"

#include <cstdlib>

namespace corvelle::TextMarkers {

using AXElement::typed;

Support::Support(const QStringList& names)
    : text(names.contains(AXNames::textMarkerRangeForUIElement) &&
           names.contains(AXNames::stringForTextMarkerRange)),
      bounds(names.contains(AXNames::boundsForTextMarkerRange)),
      indexConversion(names.contains(AXNames::textMarkerForIndex) &&
                      names.contains(AXNames::indexForTextMarker)),
      stepping(names.contains(AXNames::nextTextMarkerForTextMarker) &&
               names.contains(AXNames::previousTextMarkerForTextMarker)) {}

std::optional<AXTextMarkerRange> selectedRange(const AccessibilityElement& element) {
    return typed<AXTextMarkerRange>(element.attribute(AXNames::selectedTextMarkerRange));
}

std::optional<AXTextMarkerRange> range(const AccessibilityElement& element) {
    return typed<AXTextMarkerRange>(
        element.parameterizedAttribute(AXNames::textMarkerRangeForUIElement, element));
}

std::optional<QString> string(const AccessibilityElement& element, const AXTextMarkerRange& range) {
    return typed<QString>(element.parameterizedAttribute(AXNames::stringForTextMarkerRange, range));
}

std::optional<QRectF> bounds(const AccessibilityElement& element, const AXTextMarkerRange& range) {
    return typed<QRectF>(element.parameterizedAttribute(AXNames::boundsForTextMarkerRange, range));
}

std::optional<int64_t> index(const AccessibilityElement& element, const AXTextMarker& marker) {
    const AXAnswer answer = element.parameterizedAttribute(AXNames::indexForTextMarker, marker);
    if (!answer.ok())
        return std::nullopt;
    return answer.value.integer();
}

std::optional<AXTextMarker> marker(const AccessibilityElement& element, int64_t index) {
    return typed<AXTextMarker>(element.parameterizedAttribute(AXNames::textMarkerForIndex, index));
}

std::optional<AXTextMarker> next(const AccessibilityElement& element, const AXTextMarker& marker) {
    return typed<AXTextMarker>(element.parameterizedAttribute(AXNames::nextTextMarkerForTextMarker, marker));
}

std::optional<AXTextMarker> previous(const AccessibilityElement& element, const AXTextMarker& marker) {
    return typed<AXTextMarker>(
        element.parameterizedAttribute(AXNames::previousTextMarkerForTextMarker, marker));
}

AXTextMarkerRange range(const AccessibilityElement& element, const AXTextMarker& from,
                        const AXTextMarker& to) {
    if (auto made = typed<AXTextMarkerRange>(element.parameterizedAttribute(
            AXNames::textMarkerRangeForUnorderedTextMarkers, std::vector<AXTextMarker>{from, to})))
        return *made;
    return AXTextMarkerRange{from, to};
}

std::optional<AXTextMarker> walk(const AccessibilityElement& element, const AXTextMarker& from, int64_t steps,
                                 const AXTextMarkerRange& within) {
    if (steps == 0)
        return from;
    const bool backwards = steps < 0;
    const AXTextMarker& boundary = backwards ? within.start : within.end;
    AXTextMarker current = from;
    for (int64_t step = 0; step < std::llabs(steps); ++step) {
        if (current == boundary)
            return current;
        auto following = backwards ? previous(element, current) : next(element, current);
        if (!following)
            return std::nullopt;
        current = *following;
    }
    return current;
}

} // namespace corvelle::TextMarkers
