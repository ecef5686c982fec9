#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QString>
#include <optional>

namespace corvelle::ReviewableText {

// Which part of a field is reviewed: a selection with text in it, without its outer white
// space; otherwise the whole trimmed field.
struct Extract {
    QString text;
    TextRange range; // UTF-16 code units of the field's value
    bool operator==(const Extract&) const = default;
};

Extract extract(const QString& value, const std::optional<TextRange>& selection);
// The range without white-space code units (TextUnits::isWhitespace) at either end (length 0
// when only white space).
TextRange trim(const QString& value, const TextRange& range);

} // namespace corvelle::ReviewableText
