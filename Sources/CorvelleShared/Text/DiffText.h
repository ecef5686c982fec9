#pragma once

#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/WordDiff.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace corvelle {

// A rewrite shown against its original as one wrapping run of styled text, with the
// tells (phrases the service flagged) marked on the original's words.
struct DiffText {
    enum class Style {
        inlined,      // removed and inserted text together
        revisedOnly,  // the rewrite, insertions marked
        originalOnly, // the original, removals marked
    };

    // The styled string: the text and its attribute runs, later runs merged over earlier.
    struct Styled {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };

    QList<DiffSegment> segments;
    Style style = Style::inlined;
    QFont font;
    // Tells in UTF-16 units of the original (the equal and removed segments), by location.
    QList<TextRange> highlights;

    DiffText(QList<DiffSegment> segments, Style style, QFont font, QList<TextRange> highlights = {});
    // The plain text with its tells marked.
    DiffText(const QString& text, QList<TextRange> highlights, QFont font);

    Styled styledText(Appearance appearance) const;

    // Size of the text wrapped to `width`.
    QSizeF sizeThatFits(qreal width) const;
    // Draws the text wrapped to the rectangle's width from its top left; unstyled text
    // takes the painter's pen.
    void paint(QPainter& painter, const QRectF& rect, Appearance appearance) const;

    // The two tell colours: the fill behind a tell and the line under a kept one.
    static QColor highlightFill(Appearance appearance);
    static QColor highlightLine(Appearance appearance);

    // The text as a QTextLayout must get it to start a new line at each of its line breaks: the
    // layout breaks only at U+2028 and draws a line feed as nothing. Offset for offset, so that
    // format ranges still fit (the LF of a CR LF pair becomes a zero-width space).
    static QString withLineSeparators(QString text);
};

// Ranges of tell phrases in a text: each phrase is searched literally from the end of
// the previous match; a phrase not found (or empty) is skipped.
namespace TellRanges {
QList<TextRange> of(const QStringList& phrases, const QString& text);
} // namespace TellRanges

} // namespace corvelle
