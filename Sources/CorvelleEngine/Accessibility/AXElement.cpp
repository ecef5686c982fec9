/*
 * Turns raw accessibility answers into optionals, lists and a yes or no. The single-value reads
 * ask the element for one attribute and pass the answer through typed, which drops failures and
 * wrong types; the list reads and isSettable check the result themselves.
 */
#include "CorvelleEngine/Accessibility/AXElement.h"

#include "CorvelleEngine/Accessibility/AXNames.h"

namespace corvelle::AXElement {

std::optional<QString> string(const AccessibilityElement& element, const QString& attribute) {
    return typed<QString>(element.attribute(attribute));
}

std::optional<AccessibilityElement> element(const AccessibilityElement& element, const QString& attribute) {
    auto result = typed<AccessibilityElement>(element.attribute(attribute));
    // A null element has the right type and so passes typed; dropping it here means that a caller
    // who gets a value need not test isNull.
    if (result && result->isNull())
        return std::nullopt;
    return result;
}

std::optional<AXRange> range(const AccessibilityElement& element, const QString& attribute) {
    return typed<AXRange>(element.attribute(attribute));
}

std::optional<QPointF> point(const AccessibilityElement& element, const QString& attribute) {
    return typed<QPointF>(element.attribute(attribute));
}

std::optional<QSizeF> size(const AccessibilityElement& element, const QString& attribute) {
    return typed<QSizeF>(element.attribute(attribute));
}

std::optional<QRectF> bounds(const AccessibilityElement& element, const AXRange& forRange) {
    return typed<QRectF>(element.parameterizedAttribute(AXNames::boundsForRange, forRange));
}

QStringList attributeNames(const AccessibilityElement& element) {
    QStringList names;
    // A failure returns a new empty list, so names filled in before the error are not passed on.
    if (element.attributeNames(names) != AXError::success)
        return {};
    return names;
}

QStringList parameterizedAttributeNames(const AccessibilityElement& element) {
    QStringList names;
    if (element.parameterizedAttributeNames(names) != AXError::success)
        return {};
    return names;
}

bool isSettable(const AccessibilityElement& element, const QString& attribute) {
    const AXAnswer answer = element.isAttributeSettable(attribute);
    // No answer, or a value that is not a bool, leaves a null pointer and counts as no.
    const bool* settable = answer.ok() ? answer.value.as<bool>() : nullptr;
    return settable && *settable;
}

} // namespace corvelle::AXElement
