/*
 * Passes requests on an element straight to the backend its copies share, with no retry or cache,
 * and answers for a null element without any message to a process. It also decides when two
 * elements are the same and when a value counts as a whole number.
 */
#include "CorvellePlatform/Accessibility.h"

#include <cmath>

namespace corvelle {

bool AccessibilityElement::operator==(const AccessibilityElement& other) const {
    // Two null elements are equal; a null one never equals a real one.
    if (!backend_ || !other.backend_)
        return !backend_ && !other.backend_;
    // The pointer test spares copies the backend's own comparison.
    return backend_ == other.backend_ || backend_->isEqual(*other.backend_);
}

AXAnswer AccessibilityElement::attribute(const QString& name) const {
    return backend_ ? backend_->attribute(name) : AXAnswer::failed(AXError::invalidElement);
}

AXAnswer AccessibilityElement::parameterizedAttribute(const QString& name, const AXValue& parameter) const {
    return backend_ ? backend_->parameterizedAttribute(name, parameter)
                    : AXAnswer::failed(AXError::invalidElement);
}

AXAnswer AccessibilityElement::isAttributeSettable(const QString& name) const {
    return backend_ ? backend_->isAttributeSettable(name) : AXAnswer::failed(AXError::invalidElement);
}

AXError AccessibilityElement::setAttribute(const QString& name, const AXValue& value) const {
    return backend_ ? backend_->setAttribute(name, value) : AXError::invalidElement;
}

AXError AccessibilityElement::attributeNames(QStringList& names) const {
    // Cleared first, so a null element leaves no names from an earlier call.
    names.clear();
    return backend_ ? backend_->attributeNames(names) : AXError::invalidElement;
}

AXError AccessibilityElement::parameterizedAttributeNames(QStringList& names) const {
    names.clear();
    return backend_ ? backend_->parameterizedAttributeNames(names) : AXError::invalidElement;
}

std::optional<int32_t> AccessibilityElement::processIdentifier() const {
    return backend_ ? backend_->processIdentifier() : std::nullopt;
}

AXError AccessibilityElement::setMessagingTimeout(double seconds) const {
    return backend_ ? backend_->setMessagingTimeout(seconds) : AXError::invalidElement;
}

// A stored 3.0 gives 3; 3.5, a bool or a text gives nothing.
std::optional<int64_t> AXValue::integer() const {
    if (const auto* whole = as<int64_t>())
        return *whole;
    if (const auto* number = as<double>()) {
        // The bound stays below 2^63 (about 9.22e18), beyond which the cast would be undefined.
        if (std::isfinite(*number) && std::trunc(*number) == *number && std::fabs(*number) < 9.0e18)
            return static_cast<int64_t>(*number);
    }
    return std::nullopt;
}

} // namespace corvelle
