#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <optional>

class QPainter;

namespace corvelle {

// The reading-time rule: 240 words a minute, rounded up to 5 seconds.
namespace ReadingTime {
inline constexpr qsizetype wordsPerMinute = 240;
inline constexpr qsizetype secondsStep = 5;
qsizetype seconds(qsizetype words);   // negative counts read as 0
QString label(qsizetype words);       // "55 sec", "1.1 min", "2 min"
QString spokenLabel(qsizetype words); // "55 seconds", "1.1 minutes", "1 minute"
} // namespace ReadingTime

// A count of words saved as shown, singular for one: "−1 word", "−12 words" on pills and badges;
// "1 fewer word", "12 fewer words" where it is read out.
namespace SavedWords {
QString minus(qsizetype saved);
QString fewer(qsizetype saved);
} // namespace SavedWords

// What a rewrite did to the length of a text.
struct Readability {
    qsizetype wordsBefore = 0;
    qsizetype wordsAfter = 0;

    Readability() = default;
    Readability(qsizetype wordsBefore, qsizetype wordsAfter)
        : wordsBefore(wordsBefore), wordsAfter(wordsAfter) {}
    // Word counts of the two texts.
    Readability(QStringView original, QStringView revised);

    qsizetype wordsSaved() const { return wordsBefore - wordsAfter; } // negative when longer
    qsizetype percentShorter() const;
    // "1.3 min → 50 sec read"; none when both read in the same time.
    std::optional<QString> readingTime() const;
    std::optional<QString> spokenReadingTime() const;
    bool hasChange() const { return wordsSaved() > 0 || readingTime().has_value(); }

    bool operator==(const Readability&) const = default;
};

// The figures of a Readability in one or two lines: the first arrangement that fits the
// offered width wins, down to the words saved alone.
class ReadabilityStats {
public:
    enum class Arrangement {
        oneLine,                // words and percent · time
        twoLines,               // words and percent / time
        twoLinesWithoutPercent, // words / time
        wordsOnly,              // words, or else the time
    };

    // A run of one line: its text, and whether it is the words figure (semibold, in
    // the theme's good colour) or secondary text.
    struct Run {
        QString text;
        bool isWords = false;
        bool operator==(const Run&) const = default;
    };
    using Line = QList<Run>;

    ReadabilityStats(Readability readability, qreal fontSize);

    const Readability& readability() const { return readability_; }
    qreal fontSize() const { return fontSize_; }

    // Nothing to show: no word saved and no change in reading time. Takes no space.
    bool isEmpty() const;
    QList<Line> lines(Arrangement arrangement) const;
    QSizeF idealSize(Arrangement arrangement) const;
    Arrangement arrangement(qreal availableWidth) const;
    QSizeF sizeThatFits(qreal availableWidth) const;
    // Draws the chosen arrangement from the rectangle's top left.
    void paint(QPainter& painter, const QRectF& rect, Appearance appearance) const;
    // One label for assistive technologies.
    QString accessibilityLabel() const;

    // Colour of the secondary text: the system's secondary label colour.
    static QColor secondaryColor(Appearance appearance);

private:
    QFont fontFor(const Run& run) const;
    qreal lineWidth(const Line& line) const;
    qreal lineHeight() const;

    Readability readability_;
    qreal fontSize_;
};

} // namespace corvelle
