#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QString>

namespace corvelle::ComposedCharacters {

// The user-perceived character (grapheme cluster) of `text` that holds the UTF-16 code unit at
// `index`, as a range of code units. Needs 0 <= index < text.size().
TextRange containing(const QString& text, qsizetype index);

// U+000A, U+000D, U+2028, U+2029.
bool isLineBreak(QChar c);

} // namespace corvelle::ComposedCharacters
