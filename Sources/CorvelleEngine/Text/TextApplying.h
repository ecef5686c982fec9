#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvelleShared/Text/Models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>

namespace corvelle {

// What an accepted rewrite replaces: the reviewed text of a field of one application.
struct ApplyTarget {
    // The field, when the focused field still belongs to the suggestion's process.
    std::optional<AccessibilityElement> element;
    std::int32_t processIdentifier = 0;
    TextRange range; // of the reviewed text in the field's value, UTF-16 code units
    QString original;
    QString revised;
};

enum class ApplyOutcome {
    written,           // the rewrite is in the field
    copiedToClipboard, // the rewrite was left on the clipboard; why is only logged
};

// Writes accepted rewrites back into other applications' fields. Main thread; never fails.
class TextApplying {
public:
    virtual ~TextApplying() = default;
    virtual QCoro::Task<ApplyOutcome> apply(ApplyTarget target) = 0;
};

} // namespace corvelle
