#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvelle::UnspacedScripts {

// Scripts written without spaces between words (Thai, Lao, Myanmar, Khmer, kana and
// the CJK ideographs; Hangul is spaced). Runs of them are split by dictionary-based
// word segmentation instead of at spaces.
bool contains(char32_t codePoint);

// Whether any code point of the text lies in such a script.
bool appear(QStringView text);

// The pieces of the text as word segmentation sees them: every word, and every gap
// between words as one piece. The pieces cover the text without gaps or overlaps.
QStringList words(QStringView text);

// How many words word segmentation finds in the text (punctuation and spaces are
// not words).
qsizetype segmentedWordCount(QStringView text);

} // namespace corvelle::UnspacedScripts
