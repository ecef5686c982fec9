#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

namespace corvelle {

// Text whose digits take equal widths, so a changing number does not jitter: every digit is
// drawn centred in a cell as wide as the font's widest digit; other characters keep their own
// advance. (Qt 6.4 cannot switch a font to its tabular figures.)
namespace TabularDigits {

// One grapheme of the text and its cell, from the text's left edge.
struct Cell {
    QString text;
    double x = 0;
    double width = 0;
    bool isDigit = false;
};

std::vector<Cell> cells(const QString& text, const QFont& font);
double width(const QString& text, const QFont& font);
// Draws the text with its baseline's left end at `origin`, in the painter's pen.
void draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font);

} // namespace TabularDigits
} // namespace corvelle
