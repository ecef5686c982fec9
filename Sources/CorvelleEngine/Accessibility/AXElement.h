#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvelle::AXElement {

// Every accessibility message carries this time-out (seconds).
inline constexpr double messagingTimeout = 0.25;

// The value of an answer that succeeded and holds a T; nothing otherwise.
template <typename T> std::optional<T> typed(const AXAnswer& answer) {
    if (!answer.ok())
        return std::nullopt;
    if (const T* value = answer.value.as<T>())
        return *value;
    return std::nullopt;
}

// Typed reads of an element's attributes. An error, an absent value or a value of another type
// all give nothing (an empty list for the names); nothing is logged or thrown.
std::optional<QString> string(const AccessibilityElement& element, const QString& attribute);
std::optional<AccessibilityElement> element(const AccessibilityElement& element, const QString& attribute);
std::optional<AXRange> range(const AccessibilityElement& element, const QString& attribute);
std::optional<QPointF> point(const AccessibilityElement& element, const QString& attribute);
std::optional<QSizeF> size(const AccessibilityElement& element, const QString& attribute);
// "AXBoundsForRange" of a range: a rectangle in accessibility space.
std::optional<QRectF> bounds(const AccessibilityElement& element, const AXRange& forRange);
QStringList attributeNames(const AccessibilityElement& element);
QStringList parameterizedAttributeNames(const AccessibilityElement& element);

// An attribute is settable only when the question succeeds and answers yes.
bool isSettable(const AccessibilityElement& element, const QString& attribute);

} // namespace corvelle::AXElement
