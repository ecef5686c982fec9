/*
 * Implements the field by forwarding each read and write to its one accessibility element, keeping
 * no copy of text or selection, so successive reads can differ as the application changes.
 */
#include "CorvelleEngine/Text/WritableTextField.h"

#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/TextMarkers.h"

namespace corvelle {

std::optional<QString> AXTextField::string(const QString& attribute) const {
    return AXElement::string(element_, attribute);
}

std::optional<AXRange> AXTextField::range(const QString& attribute) const {
    return AXElement::range(element_, attribute);
}

std::optional<AXTextMarkerRange> AXTextField::markerRange(const QString& attribute) const {
    const AXAnswer answer = element_.attribute(attribute);
    // A failed answer and a value of another type both end as a null pointer, and so as no range.
    const auto* range = answer.ok() ? answer.value.as<AXTextMarkerRange>() : nullptr;
    return range ? std::optional(*range) : std::nullopt;
}

QStringList AXTextField::parameterizedAttributeNames() const {
    return AXElement::parameterizedAttributeNames(element_);
}

std::optional<QString> AXTextField::string(const AXTextMarkerRange& range) const {
    return TextMarkers::string(element_, range);
}

AXError AXTextField::set(const QString& attribute, const AXValue& value) {
    // Success reports that the call was accepted; callers read the field back to learn what it
    // did.
    return element_.setAttribute(attribute, value);
}

} // namespace corvelle
