#pragma once

#include <QString>
#include <QStringView>

namespace corvelle {

// The lenient forms in which texts read back from other applications are compared: those
// applications straighten or curl quotes, add or collapse white space and report other Unicode
// forms. Characters are user-perceived characters (extended grapheme clusters).
namespace TextNormalizer {

// Typographic quotes straightened (U+2018, U+2019, U+201B, U+2032 to ', U+201C, U+201D, U+201F,
// U+2033 to "), every run of white space and line breaks turned into one space, both ends trimmed.
QString collapse(QStringView text);
// The collapsed text with no white space or line break left at all, not even inside a character
// (after a prepended mark such as U+06DD).
QString compact(QStringView text);
// Only the letters and numbers of the text, in order.
QString lettersAndDigits(QStringView text);

// Equality of the compact forms, and of the letters-and-digits forms. Both compare as ordinary
// text equality does: canonically equivalent forms are equal.
bool isCompactEqual(QStringView first, QStringView second);
bool hasSameLettersAndDigits(QStringView first, QStringView second);

} // namespace TextNormalizer

} // namespace corvelle
