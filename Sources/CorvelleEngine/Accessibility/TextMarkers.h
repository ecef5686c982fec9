#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvelle::TextMarkers {

// Which text-marker features an element offers, from its parameterised attribute names.
struct Support {
    bool text = false;            // marker range of the element and strings of marker ranges
    bool bounds = false;          // bounds of marker ranges
    bool indexConversion = false; // markers for indexes and back
    bool stepping = false;        // next and previous markers

    Support() = default;
    explicit Support(const QStringList& parameterized);
    bool operator==(const Support&) const = default;
};

// Every operation gives nothing on an error, no answer, or an answer of another type.
std::optional<AXTextMarkerRange> selectedRange(const AccessibilityElement& element);
// The marker range of the whole field.
std::optional<AXTextMarkerRange> range(const AccessibilityElement& element);
std::optional<QString> string(const AccessibilityElement& element, const AXTextMarkerRange& range);
// Accessibility space.
std::optional<QRectF> bounds(const AccessibilityElement& element, const AXTextMarkerRange& range);
std::optional<int64_t> index(const AccessibilityElement& element, const AXTextMarker& marker);
std::optional<AXTextMarker> marker(const AccessibilityElement& element, int64_t index);
std::optional<AXTextMarker> next(const AccessibilityElement& element, const AXTextMarker& marker);
std::optional<AXTextMarker> previous(const AccessibilityElement& element, const AXTextMarker& marker);
// The element's range of two markers in either order; made locally when it gives none.
AXTextMarkerRange range(const AccessibilityElement& element, const AXTextMarker& from,
                        const AXTextMarker& to);
// Steps from a marker (backwards for negative steps), never past the bounding range's edge.
std::optional<AXTextMarker> walk(const AccessibilityElement& element, const AXTextMarker& from, int64_t steps,
                                 const AXTextMarkerRange& within);

} // namespace corvelle::TextMarkers
