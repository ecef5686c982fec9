/*
 * Splits text into graphemes and gives each a cell that starts where the one before it ends.
 * Measuring and drawing both go through cells(), so a measured width matches what is drawn.
 */
#include "CorvelleAppUI/Support/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace corvelle::TabularDigits {

std::vector<Cell> cells(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double digitWidth = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digitWidth = std::max(digitWidth, metrics.horizontalAdvance(QChar(d)));
    std::vector<Cell> made;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    double x = 0;
    for (qsizetype start = 0; start < text.size();) {
        graphemes.setPosition(int(start));
        const qsizetype end = graphemes.toNextBoundary();
        const QString grapheme = text.mid(start, end - start);
        // A digit carrying a combining mark is a longer grapheme, so it keeps its own advance.
        const bool digit = grapheme.size() == 1 && grapheme[0].isDigit();
        const double w = digit ? digitWidth : metrics.horizontalAdvance(grapheme);
        made.push_back({grapheme, x, w, digit});
        x += w;
        start = end;
    }
    return made;
}

double width(const QString& text, const QFont& font) {
    const auto all = cells(text, font);
    // The last cell's right edge is the whole width; empty text has no cells and must not reach
    // back().
    return all.empty() ? 0 : all.back().x + all.back().width;
}

void draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    for (const Cell& cell : cells(text, font)) {
        // In a cell 8 wide, a digit 5 wide starts 1.5 in.
        const double inset = cell.isDigit ? (cell.width - metrics.horizontalAdvance(cell.text)) / 2 : 0;
        painter.drawText(QPointF(origin.x() + cell.x + inset, origin.y()), cell.text);
    }
    painter.restore();
}

} // namespace corvelle::TabularDigits
