#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvelleShared/Text/Models.h"

#include <QString>
#include <optional>

namespace corvelle {

// The focused text field as one read found it.
struct FocusedField {
    std::optional<AccessibilityElement> element; // always present in reads of the reader
    TextContext context;
    QString value;       // the field's whole value
    qsizetype caret = 0; // UTF-16 code units of value

    // Same element (platform equality), identical value code unit for code unit, same caret and
    // same context.
    bool operator==(const FocusedField& other) const;
};

// The result of one read of the focus.
class FocusRead {
public:
    enum class Case {
        field,       // an eligible text field is focused and was read
        none,        // nothing readable is focused, or reading is not allowed
        ownApp,      // the focus is in this application's own windows
        unavailable, // the application did not answer, is left alone for now, or was too slow to tell
    };

    FocusRead() = default; // none
    static FocusRead field(FocusedField field) { return FocusRead(Case::field, std::move(field)); }
    static FocusRead none() { return FocusRead(Case::none, std::nullopt); }
    static FocusRead ownApp() { return FocusRead(Case::ownApp, std::nullopt); }
    static FocusRead unavailable() { return FocusRead(Case::unavailable, std::nullopt); }

    Case kind() const { return kind_; }
    // The field of a field read, else nothing.
    const FocusedField* focusedField() const { return field_ ? &*field_ : nullptr; }

    bool operator==(const FocusRead& other) const { return kind_ == other.kind_ && field_ == other.field_; }

private:
    FocusRead(Case kind, std::optional<FocusedField> field) : kind_(kind), field_(std::move(field)) {}

    Case kind_ = Case::none;
    std::optional<FocusedField> field_;
};

} // namespace corvelle
