#pragma once

#include <QStringView>

namespace corvelle {

// Literal comparisons of texts read from or written to other applications' fields. Positions
// and lengths there are UTF-16 code units, so these work on code units too.
namespace TextUnits {

// Same code units in the same order. Canonically equivalent forms (a precomposed accent and a
// letter with a combining accent) are different here: this is the test for "exactly what was
// read or written".
bool isIdentical(QStringView first, QStringView second);

// U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF: Unicode White_Space plus the zero-width no-break space. U+200B and
// U+180E are not white space here.
bool isWhitespace(char16_t unit);

} // namespace TextUnits

} // namespace corvelle
