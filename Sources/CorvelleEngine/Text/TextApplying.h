#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvelleShared/Text/Models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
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
    // Called once, later, when a rewrite reported as left on the clipboard stands in the field
    // after all: an application that answered a write too late for the outcome carried it out.
    using WrittenLate = std::function<void()>;

    virtual ~TextApplying() = default;
    virtual QCoro::Task<ApplyOutcome> apply(ApplyTarget target, WrittenLate writtenLate) = 0;
};

} // namespace corvelle
