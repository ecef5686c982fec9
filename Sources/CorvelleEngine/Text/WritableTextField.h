#pragma once

#include "CorvellePlatform/Accessibility.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvelle {

// The field a rewrite is written to, as the applier and write safety see it: reads of its text
// and selection attributes ("AXValue", "AXSelectedText", "AXSelectedTextRange",
// "AXSelectedTextMarkerRange"), its parameterised attribute names, writes of its selection and
// selected text, and the text of a marker range. Main thread only.
class WritableTextField {
public:
    virtual ~WritableTextField() = default;

    virtual const AccessibilityElement& element() const = 0;
    // Each read gives nothing on any accessibility failure or a value of another type.
    virtual std::optional<QString> string(const QString& attribute) const = 0;
    virtual std::optional<AXRange> range(const QString& attribute) const = 0;
    virtual std::optional<AXTextMarkerRange> markerRange(const QString& attribute) const = 0;
    virtual QStringList parameterizedAttributeNames() const = 0;
    virtual std::optional<QString> string(const AXTextMarkerRange& range) const = 0;
    // The accessibility error of the write, or success.
    virtual AXError set(const QString& attribute, const AXValue& value) = 0;
};

// A field over one accessibility element.
class AXTextField final : public WritableTextField {
public:
    explicit AXTextField(AccessibilityElement element) : element_(std::move(element)) {}

    const AccessibilityElement& element() const override { return element_; }
    std::optional<QString> string(const QString& attribute) const override;
    std::optional<AXRange> range(const QString& attribute) const override;
    std::optional<AXTextMarkerRange> markerRange(const QString& attribute) const override;
    QStringList parameterizedAttributeNames() const override;
    std::optional<QString> string(const AXTextMarkerRange& range) const override;
    AXError set(const QString& attribute, const AXValue& value) override;

private:
    AccessibilityElement element_;
};

} // namespace corvelle
