#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiTextOffsets.h"

#include <memory>
#include <optional>
#include <string>

namespace corvelle {

class AtspiSession;

// One element over AT-SPI: the system-wide element, an application, or an object of one. Its
// attributes, their settability and their writes are mapped as AtspiAccessibility.h lists. Main
// thread only.
class AtspiElement final : public AccessibilityElement::Backend {
public:
    enum class Kind { systemWide, application, object };

    AtspiElement(std::shared_ptr<AtspiSession> session, Kind kind, AccessibleRef accessible);

    Kind kind() const { return kind_; }
    AtspiAccessible* accessible() const { return accessible_.get(); }
    // Whether the element is the object with this connection and path.
    bool is(const std::string& busName, const std::string& path) const;

    bool isEqual(const Backend& other) const override;
    AXAnswer attribute(const QString& name) const override;
    AXAnswer parameterizedAttribute(const QString& name, const AXValue& parameter) const override;
    AXAnswer isAttributeSettable(const QString& name) const override;
    AXError setAttribute(const QString& name, const AXValue& value) const override;
    AXError attributeNames(QStringList& names) const override;
    AXError parameterizedAttributeNames(QStringList& names) const override;
    std::optional<int32_t> processIdentifier() const override;
    AXError setMessagingTimeout(double seconds) const override;

private:
    GObjectRef<AtspiText> text() const;
    GObjectRef<AtspiEditableText> editableText() const;
    bool hasState(AtspiStateType state) const;
    AXError value(AtspiText* text, std::optional<AtspiTextOffsets>& result) const;
    AXError selection(AtspiText* text, const AtspiTextOffsets& offsets, AXRange& range) const;
    AXAnswer frame(const QString& name) const;
    AXAnswer bounds(const AXRange& range) const;
    AXAnswer title() const;
    AXError select(const AXRange& range) const;
    AXError replaceSelection(const QString& replacement) const;

    std::shared_ptr<AtspiSession> session_;
    Kind kind_;
    AccessibleRef accessible_;
};

} // namespace corvelle
