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
// The range without white-space code units at either end (length 0 when only white space).
TextRange trim(const QString& value, const TextRange& range);
// U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, U+FEFF.
bool isWhitespace(QChar c);

} // namespace corvelle::ReviewableText
