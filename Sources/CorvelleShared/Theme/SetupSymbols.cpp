/*
 * Draws a third set of named symbols, mostly open strokes with some filled shapes, in any box
 * size. As in the sibling sets, a ratio lookup comes first and a chain of name comparisons then
 * does the drawing, reporting whether the name was found. Strokes depend on the caller's pen, so
 * branches that switch to a brush for small solid parts save the painter and restore it before
 * stroking again. A second colour matters only to symbols with a badge or with text on a filled
 * shape; the others ignore it.
 */
#include "CorvelleShared/Theme/SetupSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <utility>

namespace corvelle::Symbols::Setup {

using namespace Drawing;

namespace {

// This table and the chain in paint must hold the same names. The size of 22 is part of the type,
// so adding a symbol means changing the count, the list and the chain together.
constexpr std::array<std::pair<QStringView, double>, 22> aspects{{
    {u"arrow.right", 1.0},
    {u"arrow.up", 0.85},
    {u"arrow.up.right", 1.0},
    {u"chevron.left", 0.6},
    {u"text.cursor", 0.8},
    {u"lock.shield", 0.9},
    {u"magnifyingglass", 1.0},
    {u"wifi", 1.3},
    {u"display", 1.2},
    {u"accessibility", 1.0},
    {u"bell.badge.fill", 0.95},
    {u"keyboard", 1.45},
    {u"app.dashed", 1.0},
    {u"clock", 1.0},
    {u"battery.75percent", 1.8},
    {u"tray.arrow.up", 1.2},
    {u"exclamationmark.triangle.fill", 1.12},
    {u"cursorarrow.rays", 1.0},
    {u"chevron.left.forwardslash.chevron.right", 1.5},
    {u"bubble.left.and.text.bubble.right", 1.3},
    {u"cloud", 1.4},
    {u"person.badge.key.fill", 1.0},
}};

} // namespace

double aspect(QStringView name) {
    return Drawing::aspectIn(aspects, name);
}

bool paint(QPainter& painter, QStringView name, const Box& at, double line, const QColor& color,
           const QColor& secondary) {
    // Radii and corner sizes below derive from the height alone, so circles stay round in boxes of
    // any ratio; the width enters only through `at`.
    const double h = at.h;

    if (name == u"arrow.right") {
        painter.drawLine(at(0.08, 0.5), at(0.9, 0.5));
        // The head's middle point is the shaft's end at (0.9, 0.5), so the two strokes meet at the
        // tip. The other arrows share their tips in the same way.
        polyline(painter, {at(0.52, 0.14), at(0.9, 0.5), at(0.52, 0.86)});
    } else if (name == u"arrow.up") {
        painter.drawLine(at(0.5, 0.1), at(0.5, 0.92));
        polyline(painter, {at(0.1, 0.48), at(0.5, 0.1), at(0.9, 0.48)});
    } else if (name == u"arrow.up.right") {
        painter.drawLine(at(0.14, 0.86), at(0.86, 0.14));
        polyline(painter, {at(0.32, 0.14), at(0.86, 0.14), at(0.86, 0.68)});
    } else if (name == u"chevron.left") {
        polyline(painter, {at(0.8, 0.08), at(0.2, 0.5), at(0.8, 0.92)});
    } else if (name == u"text.cursor") {
        painter.drawLine(at(0.5, 0.12), at(0.5, 0.88));
        painter.drawLine(at(0.2, 0.06), at(0.8, 0.06));
        painter.drawLine(at(0.2, 0.94), at(0.8, 0.94));
    } else if (name == u"lock.shield") {
        QPainterPath shield;
        // Four curves go clockwise from the top point and back to it; the left half mirrors the
        // right around x = 0.5, so a change to one side needs its counterpart.
        shield.moveTo(at(0.5, 0.04));
        shield.cubicTo(at(0.68, 0.14), at(0.84, 0.16), at(0.96, 0.16));
        shield.cubicTo(at(0.96, 0.62), at(0.76, 0.84), at(0.5, 0.98));
        shield.cubicTo(at(0.24, 0.84), at(0.04, 0.62), at(0.04, 0.16));
        shield.cubicTo(at(0.16, 0.16), at(0.32, 0.14), at(0.5, 0.04));
        painter.drawPath(shield);
        // The lock's body is filled without an outline, which takes the pen away. The restore has
        // to come before the shackle's arc, which would otherwise be drawn with no pen and stay
        // invisible.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(at(0.32, 0.46), at(0.68, 0.72)), 0.04 * h, 0.04 * h);
        painter.restore();
        // Qt counts these angles in sixteenths of a degree, so this is the upper half of the
        // ellipse. Its ends lie at 0.43, halfway down the rectangle and just above the body's top
        // at 0.46.
        painter.drawArc(QRectF(at(0.38, 0.3), at(0.62, 0.56)), 0, 180 * 16);
    } else if (name == u"magnifyingglass") {
        painter.drawEllipse(QRectF(at(0.08, 0.08), at(0.68, 0.68)));
        painter.drawLine(at(0.62, 0.62), at(0.92, 0.92));
    } else if (name == u"wifi") {
        const QPointF base = at(0.5, 0.86);
        for (const double r : {0.34, 0.6}) {
            // The same value serves as half the width and half the height, which makes circles
            // around the dot's centre. At a height of 100 the radii are 35.7 and 63, and the outer
            // arc peaks at 86 - 63 = 23.
            const double rx = r * h * 1.05;
            // Starting at 45 degrees and spanning 90, each arc ends at 135 and so is symmetrical
            // about the vertical.
            painter.drawArc(QRectF(base.x() - rx, base.y() - rx, 2 * rx, 2 * rx), 45 * 16, 90 * 16);
        }
        QPainterPath dot;
        dot.addEllipse(base, 0.1 * h, 0.1 * h);
        fill(painter, dot, color);
    } else if (name == u"display") {
        painter.drawRoundedRect(QRectF(at(0.04, 0.08), at(0.96, 0.72)), 0.06 * h, 0.06 * h);
        painter.drawLine(at(0.5, 0.72), at(0.5, 0.9));
        painter.drawLine(at(0.3, 0.92), at(0.7, 0.92));
    } else if (name == u"accessibility") {
        // A figure with open arms in a circle: the desktop's accessibility.
        painter.drawEllipse(QRectF(at(0.04, 0.04), at(0.96, 0.96)));
        QPainterPath head;
        head.addEllipse(at(0.5, 0.27), 0.08 * h, 0.08 * h);
        fill(painter, head, color);
        polyline(painter, {at(0.24, 0.42), at(0.5, 0.46), at(0.76, 0.42)});
        polyline(painter, {at(0.36, 0.8), at(0.5, 0.56), at(0.64, 0.8)});
        // The spine runs slightly past the point where the legs meet, 0.58 against 0.56, so the
        // strokes join without a gap.
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.58));
    } else if (name == u"bell.badge.fill") {
        QPainterPath bell;
        bell.moveTo(at(0.14, 0.76));
        bell.cubicTo(at(0.26, 0.62), at(0.22, 0.44), at(0.26, 0.34));
        bell.cubicTo(at(0.32, 0.16), at(0.68, 0.16), at(0.74, 0.34));
        bell.cubicTo(at(0.78, 0.44), at(0.74, 0.62), at(0.86, 0.76));
        bell.closeSubpath();
        fill(painter, bell, color);
        QPainterPath clapper;
        // The clapper's top is at 0.79 and the bell's base at 0.76, so a thin gap keeps them
        // apart.
        clapper.addEllipse(at(0.5, 0.86), 0.09 * h, 0.07 * h);
        fill(painter, clapper, color);
        QPainterPath badge;
        badge.addEllipse(at(0.82, 0.18), 0.14 * h, 0.14 * h);
        fill(painter, badge, secondary == color ? color : secondary);
    } else if (name == u"keyboard") {
        painter.drawRoundedRect(QRectF(at(0.04, 0.16), at(0.96, 0.84)), 0.1 * h, 0.1 * h);
        // The keys need a brush and no pen, while the space bar below is a stroke, so the painter
        // is restored between them.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // This is a key's diameter. At 145 by 100 the dots are 9 across, with centres 21.75 apart
        // in a row and 17 between rows, so they do not touch.
        const double key = 0.09 * h;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col)
                painter.drawEllipse(at(0.2 + col * 0.15, 0.36 + row * 0.17), key / 2, key / 2);
        painter.restore();
        painter.drawLine(at(0.32, 0.7), at(0.68, 0.7));
    } else if (name == u"app.dashed") {
        // Dashes and gaps are both 1.6 pen widths, and flat caps keep them equal; round caps would
        // lengthen each dash to 2.6 and leave gaps of 0.6. This pen is still set when the function
        // returns.
        QPen dashed = painter.pen();
        dashed.setDashPattern({1.6, 1.6});
        dashed.setCapStyle(Qt::FlatCap);
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(at(0.1, 0.1), at(0.9, 0.9)), 0.2 * h, 0.2 * h);
    } else if (name == u"clock") {
        painter.drawEllipse(QRectF(at(0.06, 0.06), at(0.94, 0.94)));
        polyline(painter, {at(0.5, 0.24), at(0.5, 0.52), at(0.7, 0.64)});
    } else if (name == u"battery.75percent") {
        painter.drawRoundedRect(QRectF(at(0.04, 0.22), at(0.86, 0.78)), 0.14 * h, 0.14 * h);
        QPainterPath level;
        // The level is inset 0.08 from the shell's left side. With the same inset on the right it
        // could run from 0.12 to 0.78, and it stops at 0.6: 0.48 of 0.66, about 73 percent.
        level.addRoundedRect(QRectF(at(0.12, 0.34), at(0.6, 0.66)), 0.06 * h, 0.06 * h);
        fill(painter, level, color);
        painter.drawLine(at(0.94, 0.42), at(0.94, 0.58));
    } else if (name == u"tray.arrow.up") {
        // A tray with an arrow rising out of it: where the tray lives.
        polyline(painter, {at(0.06, 0.56), at(0.06, 0.92), at(0.94, 0.92), at(0.94, 0.56)});
        // The inner lip starts on the side walls a little below their tops and dips in the middle,
        // leaving the arrow, which ends at 0.5, clear of it.
        polyline(painter, {at(0.06, 0.62), at(0.34, 0.62), at(0.4, 0.74), at(0.6, 0.74), at(0.66, 0.62),
                           at(0.94, 0.62)});
        painter.drawLine(at(0.5, 0.06), at(0.5, 0.5));
        polyline(painter, {at(0.32, 0.24), at(0.5, 0.06), at(0.68, 0.24)});
    } else if (name == u"exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.04));
        triangle.lineTo(at(0.97, 0.92));
        triangle.lineTo(at(0.03, 0.92));
        triangle.closeSubpath();
        // Adding the triangle's own stroke rounds its corners and pushes each edge out by half the
        // stroke, 0.6 of `line`: 1.2 for a line of 2.
        QPainterPath rounded = strokeOutline(triangle, line * 1.2).united(triangle);
        QPainterPath mark;
        mark.moveTo(at(0.5, 0.34));
        mark.lineTo(at(0.5, 0.62));
        QPainterPath cut = strokeOutline(mark, line * 1.1);
        // Bar and dot form one cut-out. The bar's round end reaches 0.55 of `line` down and the
        // dot 0.7 up, so they stay apart while 1.25 lines are less than 0.16 of the height.
        cut.addEllipse(at(0.5, 0.78), line * 0.7, line * 0.7);
        fill(painter, rounded.subtracted(cut), color);
    } else if (name == u"cursorarrow.rays") {
        QPainterPath arrow;
        arrow.moveTo(at(0.4, 0.36));
        arrow.lineTo(at(0.9, 0.6));
        arrow.lineTo(at(0.66, 0.68));
        arrow.lineTo(at(0.56, 0.92));
        arrow.closeSubpath();
        fill(painter, arrow, color);
        // Five rays surround the point (0.3, 0.3); the directions to the right and below are left
        // free for the arrow.
        painter.drawLine(at(0.3, 0.06), at(0.3, 0.18));
        painter.drawLine(at(0.06, 0.3), at(0.18, 0.3));
        painter.drawLine(at(0.1, 0.1), at(0.18, 0.18));
        painter.drawLine(at(0.5, 0.1), at(0.42, 0.18));
        painter.drawLine(at(0.1, 0.5), at(0.18, 0.42));
    } else if (name == u"chevron.left.forwardslash.chevron.right") {
        polyline(painter, {at(0.3, 0.2), at(0.06, 0.5), at(0.3, 0.8)});
        polyline(painter, {at(0.7, 0.2), at(0.94, 0.5), at(0.7, 0.8)});
        painter.drawLine(at(0.58, 0.1), at(0.42, 0.9));
    } else if (name == u"bubble.left.and.text.bubble.right") {
        painter.drawRoundedRect(QRectF(at(0.04, 0.06), at(0.6, 0.5)), 0.16 * h, 0.16 * h);
        QPainterPath right;
        right.addRoundedRect(QRectF(at(0.36, 0.4), at(0.96, 0.88)), 0.16 * h, 0.16 * h);
        // The filled bubble comes second, so that an opaque colour hides the corner of the
        // outlined one where they overlap.
        fill(painter, right, color);
        painter.save();
        // Text lines in the bubble's own colour would not show, so white stands in when no
        // distinct `secondary` is given. The save and restore keep this thinner pen from outliving
        // the two lines.
        painter.setPen(QPen(secondary == color ? QColor(Qt::white) : secondary, line * 0.8, Qt::SolidLine,
                            Qt::RoundCap));
        painter.drawLine(at(0.48, 0.58), at(0.84, 0.58));
        painter.drawLine(at(0.48, 0.72), at(0.74, 0.72));
        painter.restore();
    } else if (name == u"cloud") {
        QPainterPath cloud;
        cloud.moveTo(at(0.2, 0.86));
        // Control points may lie outside the box because the curve only bends towards them: with
        // -0.02 here, its leftmost point is 0.035.
        cloud.cubicTo(at(-0.02, 0.86), at(-0.02, 0.52), at(0.2, 0.5));
        cloud.cubicTo(at(0.22, 0.18), at(0.58, 0.08), at(0.68, 0.36));
        cloud.cubicTo(at(0.9, 0.3), at(1.04, 0.54), at(0.92, 0.7));
        cloud.cubicTo(at(0.9, 0.8), at(0.86, 0.86), at(0.78, 0.86));
        cloud.closeSubpath();
        painter.drawPath(cloud);
    } else if (name == u"person.badge.key.fill") {
        QPainterPath head;
        head.addEllipse(at(0.4, 0.26), 0.18 * h, 0.18 * h);
        QPainterPath body;
        body.moveTo(at(0.04, 0.94));
        // The shoulders peak at about 0.655, below the head's lower edge at 0.44, so head and body
        // stay two separate areas in one fill.
        body.cubicTo(at(0.04, 0.56), at(0.76, 0.56), at(0.76, 0.94));
        body.closeSubpath();
        fill(painter, head.united(body), color);
    } else {
        return false;
    }
    return true;
}

} // namespace corvelle::Symbols::Setup
