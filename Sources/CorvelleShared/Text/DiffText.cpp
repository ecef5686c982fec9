/*
 * Turns diff segments into one string with format ranges, then wraps, measures and draws it with
 * QTextLayout. styledText() decides per style which segments appear and maps tells, given as
 * offsets in the original, to offsets in the output. WrappedLayout takes that result, swaps line
 * breaks without changing any offset, and lays out the lines. sizeThatFits() and paint() both
 * build a WrappedLayout, so at the same width they wrap alike. TellRanges::of() produces ranges in
 * ascending order, which the marking in styledText() relies on.
 */
#include "CorvelleShared/Text/DiffText.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>

namespace corvelle {

namespace {

using Kind = DiffSegment::Kind;

bool isSpace(QChar c) {
    return c.isSpace();
}

// Whether a UTF-16 offset of the text falls inside a surrogate pair.
bool splitsPair(const QString& text, qsizetype offset) {
    return offset > 0 && offset < text.size() && text[offset].isLowSurrogate() &&
           text[offset - 1].isHighSurrogate();
}

QTextLayout::FormatRange range(qsizetype start, qsizetype length, const QTextCharFormat& format) {
    return {int(start), int(length), format};
}

// A reusable layout of the styled text wrapped to a width.
struct WrappedLayout {
    QTextLayout layout;
    qreal height = 0;
    qreal width = 0;

    WrappedLayout(const DiffText& diff, qreal lineWidth, Appearance appearance) {
        const DiffText::Styled styled = diff.styledText(appearance);
        // The formats were computed against styled.text, so they stay valid only because
        // withLineSeparators() keeps the length and every offset.
        layout.setText(DiffText::withLineSeparators(styled.text));
        layout.setFont(diff.font);
        layout.setFormats(QList<QTextLayout::FormatRange>(styled.formats.begin(), styled.formats.end()));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine() returns an invalid line once the text is used up. Each line is placed at
        // the sum of the heights before it, and width keeps the widest natural line, which can be
        // less than lineWidth.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
    }
};

} // namespace

DiffText::DiffText(QList<DiffSegment> segments, Style style, QFont font, QList<TextRange> highlights)
    : segments(std::move(segments)), style(style), font(std::move(font)), highlights(std::move(highlights)) {}

DiffText::DiffText(const QString& text, QList<TextRange> highlights, QFont font)
    : segments{{0, Kind::equal, text}}, style(Style::originalOnly), font(std::move(font)),
      highlights(std::move(highlights)) {}

QColor DiffText::highlightFill(Appearance appearance) {
    QColor fill = Theme::warning().resolved(appearance);
    fill.setAlphaF(appearance == Appearance::dark ? 0.26f : 0.24f);
    return fill;
}

QColor DiffText::highlightLine(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(1.0f, 0.72f, 0.28f, 1.0f)
                                          : QColor::fromRgbF(0.85f, 0.52f, 0.0f, 1.0f);
}

QString DiffText::withLineSeparators(QString text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // The pair is handled together so that its LF isn't turned into a second separator, which
        // would add a blank line. "a\r\nb" becomes a, U+2028, U+200B, b: four units before and
        // after.
        if (unit == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            text[i] = QChar::LineSeparator;
            text[++i] = QChar(0x200B);
        } else if (unit == u'\n' || unit == u'\r' || unit == 0x0B || unit == 0x0C || unit == 0x85 ||
                   unit == QChar::ParagraphSeparator) {
            text[i] = QChar::LineSeparator;
        }
    }
    return text;
}

DiffText::Styled DiffText::styledText(Appearance appearance) const {
    Styled out;

    QTextCharFormat insertedFormat;
    insertedFormat.setBackground(Theme::ins().resolved(appearance));
    QTextCharFormat removedFormat;
    removedFormat.setForeground(Theme::del().resolved(appearance));
    removedFormat.setFontStrikeOut(true);
    QTextCharFormat tellFormat;
    tellFormat.setBackground(highlightFill(appearance));
    QTextCharFormat underlinedTellFormat = tellFormat;
    underlinedTellFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    underlinedTellFormat.setUnderlineColor(highlightLine(appearance));

    // Equal and removed segments advance this, even when the style hides them; inserted text
    // doesn't, as it has no place in the original.
    qsizetype offset = 0; // in the original
    qsizetype cursor = 0; // into highlights; never moves back

    // Marks the tells that overlap a piece of the original, appended at `pieceStart` of
    // the output, covering original offsets [start, start + text length).
    auto markTells = [&](const QString& text, qsizetype start, qsizetype pieceStart, bool underlined) {
        const qsizetype end = start + text.size();
        // Only tells that end at or before this piece are passed for good. The loop below walks on
        // with its own index, so a tell reaching into the next segment is still found and marked
        // there too. Both this and the early break need highlights sorted by location.
        while (cursor < highlights.size() && highlights[cursor].end() <= start)
            ++cursor;
        for (qsizetype h = cursor; h < highlights.size(); ++h) {
            const TextRange& tell = highlights[h];
            if (tell.location >= end)
                break;
            // Clips the tell to this piece and makes it relative. For a piece at [10, 16) and a
            // tell at [7, 12), from is 0 and to is 2, and pieceStart then shifts them into the
            // output.
            qsizetype from = std::max(tell.location, start) - start;
            qsizetype to = std::min(tell.end(), end) - start;
            // A range with a negative length can give from > to, and one that cuts a surrogate
            // pair would style half a character; such tells are skipped and the rest still marked.
            if (from < 0 || to > text.size() || from > to || splitsPair(text, from) || splitsPair(text, to))
                continue;
            // Trimming keeps the fill off spaces at the edges: " the " at 0 to 5 shrinks to 1 to
            // 4. A stretch of nothing but spaces ends with from == to and gets no format.
            while (from < to && isSpace(text[from]))
                ++from;
            while (to > from && isSpace(text[to - 1]))
                --to;
            if (from == to)
                continue;
            out.formats.append(
                range(pieceStart + from, to - from, underlined ? underlinedTellFormat : tellFormat));
        }
    };

    for (qsizetype k = 0; k < segments.size(); ++k) {
        const DiffSegment& segment = segments[k];
        const qsizetype pieceStart = out.text.size();
        switch (segment.kind) {
        case Kind::inserted: {
            if (style == Style::originalOnly)
                break;
            // Keeps a replacement from running together: removed "foo" and inserted "bar" read
            // "foo bar". The space is absent from the original, so offset ignores it.
            if (style == Style::inlined && k > 0) {
                const DiffSegment& previous = segments[k - 1];
                if (previous.kind == Kind::removed && !previous.text.isEmpty() &&
                    !isSpace(previous.text.back()) && !segment.text.isEmpty() &&
                    !isSpace(segment.text.front()))
                    out.text += u' ';
            }
            // Starts at the current end of the text instead of pieceStart, so that a space added
            // above stays without the inserted fill.
            out.formats.append(range(out.text.size(), segment.text.size(), insertedFormat));
            out.text += segment.text;
            break;
        }
        case Kind::equal: {
            out.text += segment.text;
            if (style == Style::originalOnly && !highlights.isEmpty())
                markTells(segment.text, offset, pieceStart, true);
            offset += segment.text.size();
            break;
        }
        case Kind::removed: {
            if (style != Style::revisedOnly) {
                // This range must be added before the tells: later formats merge over earlier
                // ones, so a tell adds its background while the strikeout and text colour remain.
                out.formats.append(range(pieceStart, segment.text.size(), removedFormat));
                out.text += segment.text;
                if (!highlights.isEmpty())
                    markTells(segment.text, offset, pieceStart, false);
            }
            offset += segment.text.size();
            break;
        }
        }
    }
    return out;
}

QSizeF DiffText::sizeThatFits(qreal width) const {
    // The appearance affects colours alone, not the wrapping, so light measures correctly for dark
    // as well.
    const WrappedLayout wrapped(*this, width, Appearance::light);
    return {wrapped.width, wrapped.height};
}

void DiffText::paint(QPainter& painter, const QRectF& rect, Appearance appearance) const {
    const WrappedLayout wrapped(*this, rect.width(), appearance);
    wrapped.layout.draw(&painter, rect.topLeft());
}

namespace TellRanges {

QList<TextRange> of(const QStringList& phrases, const QString& text) {
    QList<TextRange> ranges;
    qsizetype from = 0;
    for (const QString& phrase : phrases) {
        if (phrase.isEmpty())
            continue;
        // For "in order to" and "to" in "in order to get to", the ranges are {0, 11} and {16, 2}:
        // the second search starts at 11 and passes over the "to" inside the first match. A phrase
        // that isn't found leaves `from` where it was. Phrases must therefore come in text order,
        // since one lying before the previous match is missed.
        const qsizetype found = text.indexOf(phrase, from, Qt::CaseSensitive);
        if (found < 0)
            continue;
        ranges.append({found, phrase.size()});
        from = found + phrase.size();
    }
    return ranges;
}

} // namespace TellRanges
} // namespace corvelle
