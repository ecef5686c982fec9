#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvelle {

// One piece of a word diff. The equal and removed texts of a diff, in order, spell the
// original; the equal and inserted texts spell the rewrite.
struct DiffSegment {
    enum class Kind { equal, removed, inserted };

    int id = 0; // position in the diff, from 0
    Kind kind = Kind::equal;
    QString text; // never empty

    bool operator==(const DiffSegment&) const = default;
};

namespace WordDiff {

// Largest alignment table the diff builds; beyond it a changed middle is shown as one
// removal and one insertion. Each side also stays within 16-bit cell counts.
inline constexpr qsizetype maximumTableCells = 9'000'000;
inline constexpr qsizetype maximumMiddleTokens = 65'534;

// The word-level changes that turn `original` into `revised`: a common beginning and
// end kept whole, the middle aligned word by word, neighbouring changed words gathered
// into one removal and one insertion, and adjacent segments of one kind merged.
QList<DiffSegment> diff(const QString& original, const QString& revised);

// Words of the text: whitespace-separated pieces, with pieces in scripts written
// without spaces counted by word segmentation (at least 1 each).
qsizetype wordCount(QStringView text);

// Tokens whose concatenation is the text: runs of word characters (letters, numbers,
// apostrophes, low line), runs of whitespace, and every other character on its own.
QStringList tokenize(QStringView text);

} // namespace WordDiff
} // namespace corvelle
