/*
 * Turns the word counts before and after a rewrite into figures for display: words saved,
 * percentage shorter and reading time. The time rule and wording helpers feed Readability, which
 * yields a reading-time text only if the two labels differ. ReadabilityStats builds lines of
 * styled runs from it, measures them to choose an arrangement for a width, and paints or speaks
 * them. Measuring and painting rely on the same lines, fonts and spacing, so a change to one must
 * reach the other.
 */
#include "CorvelleShared/Text/Readability.h"

#include "CorvelleShared/Text/WordDiff.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corvelle {

namespace {
const QString separator = QStringLiteral(u" \u00B7 ");

struct MinutesAndTenths {
    qsizetype minutes;
    qsizetype tenths;
};

// Tenths of a minute, rounded half up.
MinutesAndTenths minutes(qsizetype seconds) {
    // Adding 3, half of the six seconds in a tenth, rounds the integer division: 65 seconds gives
    // 68 / 6 = 11, shown as 1.1.
    const qsizetype tenths = (seconds + 3) / 6;
    return {tenths / 10, tenths % 10};
}
} // namespace

namespace ReadingTime {

qsizetype seconds(qsizetype words) {
    const qsizetype w = std::max<qsizetype>(words, 0);
    const qsizetype per = wordsPerMinute * secondsStep; // 1200
    // Integer ceiling to whole steps: 21 words give (1260 + 1199) / 1200 = 2 steps, so 10 seconds,
    // while 0 words stay at 0.
    return secondsStep * ((60 * w + per - 1) / per);
}

QString label(qsizetype words) {
    const qsizetype s = seconds(words);
    // Seconds come in multiples of 5, so this branch covers 0 to 55; 221 words already make 60
    // seconds and read as 1 min.
    if (s < 60)
        return QStringLiteral("%1 sec").arg(s);
    const auto [m, d] = minutes(s);
    return d != 0 ? QStringLiteral("%1.%2 min").arg(m).arg(d) : QStringLiteral("%1 min").arg(m);
}

QString spokenLabel(qsizetype words) {
    const qsizetype s = seconds(words);
    if (s < 60)
        return QStringLiteral("%1 seconds").arg(s);
    const auto [m, d] = minutes(s);
    if (d != 0)
        return QStringLiteral("%1.%2 minutes").arg(m).arg(d);
    return QStringLiteral("%1 minute").arg(m) + (m == 1 ? QString() : QStringLiteral("s"));
}

} // namespace ReadingTime

namespace SavedWords {

QString minus(qsizetype saved) {
    // Expects a positive count: the sign is part of the text, so a negative count would show two.
    return QStringLiteral(u"\u2212%1 ").arg(saved) + (saved == 1 ? QStringLiteral("word") : QStringLiteral("words"));
}

QString fewer(qsizetype saved) {
    return QStringLiteral("%1 fewer ").arg(saved) + (saved == 1 ? QStringLiteral("word") : QStringLiteral("words"));
}

} // namespace SavedWords

Readability::Readability(QStringView original, QStringView revised)
    : wordsBefore(WordDiff::wordCount(original)), wordsAfter(WordDiff::wordCount(revised)) {}

qsizetype Readability::percentShorter() const {
    // Also keeps a zero divisor out of the division below; a longer or unchanged text counts as 0
    // percent.
    if (wordsBefore <= 0 || wordsSaved() <= 0)
        return 0;
    // Rounded half away from zero, in integers so that exactly half a percent shows as 1.
    return (200 * wordsSaved() + wordsBefore) / (2 * wordsBefore);
}

std::optional<QString> Readability::readingTime() const {
    const QString before = ReadingTime::label(wordsBefore);
    const QString after = ReadingTime::label(wordsAfter);
    // Compares the labels, not the counts, so no arrow joins two equal figures: 300 and 320 words
    // take 75 and 80 seconds, yet both round to 1.3 min.
    if (before == after)
        return std::nullopt;
    return before + QStringLiteral(u" \u2192 ") + after + QStringLiteral(" read");
}

std::optional<QString> Readability::spokenReadingTime() const {
    if (!readingTime())
        return std::nullopt;
    return QStringLiteral("reads in ") + ReadingTime::spokenLabel(wordsAfter) +
           QStringLiteral(" instead of ") + ReadingTime::spokenLabel(wordsBefore);
}

ReadabilityStats::ReadabilityStats(Readability readability, qreal fontSize)
    : readability_(readability), fontSize_(fontSize) {}

// A longer text saves no words but can still change the reading time, and then the time is shown
// alone.
bool ReadabilityStats::isEmpty() const {
    return readability_.wordsSaved() < 1 && !readability_.readingTime();
}

QList<ReadabilityStats::Line> ReadabilityStats::lines(Arrangement arrangement) const {
    if (isEmpty())
        return {};
    auto wordsPiece = [&](bool withPercent) -> Line {
        const qsizetype saved = readability_.wordsSaved();
        if (saved < 1)
            return {};
        Line line{{SavedWords::minus(saved), true}};
        // A saving can round to 0 percent, as 1 word of 300 does; the percentage is then left out
        // along with its separator.
        if (withPercent && readability_.percentShorter() >= 1) {
            line.append({separator, false});
            line.append({QStringLiteral("%1% shorter").arg(readability_.percentShorter()), false});
        }
        return line;
    };
    const auto time = readability_.readingTime();
    const Line timePiece = time ? Line{{*time, false}} : Line{};
    auto joined = [](const Line& a, const Line& b) {
        if (a.isEmpty())
            return b;
        if (b.isEmpty())
            return a;
        Line line = a;
        line.append({separator, false});
        line.append(b);
        return line;
    };
    QList<Line> result;
    // Skips empty pieces, so the two-line arrangements can return a single line; the isEmpty()
    // check above ensures there is at least one.
    auto add = [&](const Line& line) {
        if (!line.isEmpty())
            result.append(line);
    };
    switch (arrangement) {
    case Arrangement::oneLine:
        add(joined(wordsPiece(true), timePiece));
        break;
    case Arrangement::twoLines:
        add(wordsPiece(true));
        add(timePiece);
        break;
    case Arrangement::twoLinesWithoutPercent:
        add(wordsPiece(false));
        add(timePiece);
        break;
    case Arrangement::wordsOnly: {
        const Line words = wordsPiece(false);
        add(words.isEmpty() ? timePiece : words);
        break;
    }
    }
    return result;
}

QFont ReadabilityStats::fontFor(const Run& run) const {
    return Theme::systemFont(fontSize_, run.isWords ? QFont::DemiBold : QFont::Normal);
}

qreal ReadabilityStats::lineWidth(const Line& line) const {
    qreal width = 0;
    for (const Run& run : line)
        width += QFontMetricsF(fontFor(run)).horizontalAdvance(run.text);
    return width;
}

qreal ReadabilityStats::lineHeight() const {
    return QFontMetricsF(Theme::systemFont(fontSize_)).height();
}

QSizeF ReadabilityStats::idealSize(Arrangement arrangement) const {
    const QList<Line> shown = lines(arrangement);
    if (shown.isEmpty())
        return {0, 0};
    qreal width = 0;
    for (const Line& line : shown)
        width = std::max(width, lineWidth(line));
    // paint() advances by the line height plus this same 1; change both together.
    const qreal spacing = 1; // between the two lines
    return {width, shown.size() * lineHeight() + (shown.size() - 1) * spacing};
}

ReadabilityStats::Arrangement ReadabilityStats::arrangement(qreal availableWidth) const {
    // Tried from the most detailed down. wordsOnly is returned unmeasured, so it may be wider than
    // the offered width, and sizeThatFits() then reports that larger width.
    for (Arrangement a : {Arrangement::oneLine, Arrangement::twoLines, Arrangement::twoLinesWithoutPercent})
        if (idealSize(a).width() <= availableWidth)
            return a;
    return Arrangement::wordsOnly;
}

QSizeF ReadabilityStats::sizeThatFits(qreal availableWidth) const {
    return isEmpty() ? QSizeF(0, 0) : idealSize(arrangement(availableWidth));
}

void ReadabilityStats::paint(QPainter& painter, const QRectF& rect, Appearance appearance) const {
    if (isEmpty())
        return;
    painter.save();
    const QColor good = Theme::good().resolved(appearance);
    const QColor secondary = secondaryColor(appearance);
    const qreal height = lineHeight();
    qreal top = rect.top();
    for (const Line& line : lines(arrangement(rect.width()))) {
        qreal x = rect.left();
        for (const Run& run : line) {
            const QFont font = fontFor(run);
            const QFontMetricsF metrics(font);
            painter.setFont(font);
            painter.setPen(run.isWords ? good : secondary);
            painter.drawText(QPointF(x, top + metrics.ascent()), run.text);
            x += metrics.horizontalAdvance(run.text);
        }
        top += height + 1;
    }
    painter.restore();
}

// Doesn't depend on the arrangement, so figures dropped for lack of width are still spoken: 120
// words cut to 100 give "20 fewer words, 17 percent shorter, reads in 25 seconds instead of 30
// seconds".
QString ReadabilityStats::accessibilityLabel() const {
    QStringList parts;
    const qsizetype saved = readability_.wordsSaved();
    if (saved >= 1) {
        parts.append(SavedWords::fewer(saved));
        if (readability_.percentShorter() > 0)
            parts.append(QStringLiteral("%1 percent shorter").arg(readability_.percentShorter()));
    }
    if (const auto spoken = readability_.spokenReadingTime())
        parts.append(*spoken);
    return parts.join(QStringLiteral(", "));
}

QColor ReadabilityStats::secondaryColor(Appearance appearance) {
    return appearance == Appearance::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

} // namespace corvelle
