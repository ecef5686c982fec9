/*
 * Draws another set of named symbols from the same shared helpers, in a single colour. A ratio
 * lookup sizes the box, then the painting function picks a branch by name and maps fractions of
 * the box to points. Marks on filled shapes are holes, through which the background shows, while
 * outline symbols rely on the pen the caller prepared. The dashed symbol replaces that pen on the
 * painter itself, so the order of its steps matters.
 */
#include "CorvelleShared/Theme/SettingsSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <utility>

namespace corvelle::Symbols::SettingsSymbols {

using namespace Drawing;

namespace {

// A name must appear both here and in paint's chain. The array size is written out, so it changes
// with the list; a ratio of 1.5 makes a box 30 wide at a height of 20.
constexpr std::array<std::pair<QStringView, double>, 13> aspects{{
    {u"exclamationmark.circle.fill", 1.0},
    {u"info.circle.fill", 1.0},
    {u"pause.fill", 0.8},
    {u"arrow.up.forward.app", 1.0},
    {u"questionmark.app.dashed", 1.0},
    {u"checkmark.bubble", 1.1},
    {u"checkmark.seal", 1.0},
    {u"scissors", 1.0},
    {u"hand.thumbsup", 1.0},
    {u"rectangle.portrait.and.arrow.forward", 1.1},
    {u"plus", 1.0},
    {u"minus.circle.fill", 1.0},
    {u"chevron.down", 1.5},
}};

// A rounded square drawn as dashes, the outline of an application's icon.
void dashedTile(QPainter& painter, const QRectF& tile, double radius, double line) {
    // Works on a copy of the current pen, which keeps its colour. The dash lengths count in pen
    // widths: with `line` at 2, dashes are 4.4 long and gaps 3.2. Flat caps keep them so, since
    // round ones would add half a width at each end and shrink the gap from 1.6 widths to 0.6. The
    // dashed pen remains set on return, so code that strokes afterwards has to replace it.
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({2.2, 1.6});
    pen.setWidthF(line);
    painter.setPen(pen);
    painter.drawRoundedRect(tile, radius, radius);
}

} // namespace

double aspect(QStringView name) {
    return Drawing::aspectIn(aspects, name);
}

bool paint(QPainter& painter, QStringView name, const Box& at, double line, const QColor& color) {
    const double w = at.w, h = at.h;
    const QRectF disc(at(0.02, 0.02), at(0.98, 0.98));

    if (name == u"exclamationmark.circle.fill") {
        QPainterPath shape;
        shape.addEllipse(disc);
        QPainterPath mark;
        mark.moveTo(at(0.5, 0.24));
        mark.lineTo(at(0.5, 0.56));
        // The mark's width follows the box, not `line`, so its weight against the disc is
        // constant. In a box of 100 the stroke is 14 wide and its round ends reach from 17 to 63;
        // the dot spans 66 to 82, which leaves a bridge of 3 between them.
        shape = shape.subtracted(strokeOutline(mark, 0.14 * w));
        QPainterPath dot;
        dot.addEllipse(at(0.5, 0.74), 0.08 * w, 0.08 * h);
        fill(painter, shape.subtracted(dot), color);
    } else if (name == u"info.circle.fill") {
        QPainterPath shape;
        shape.addEllipse(disc);
        QPainterPath stem;
        stem.moveTo(at(0.5, 0.46));
        stem.lineTo(at(0.5, 0.74));
        QPainterPath dot;
        dot.addEllipse(at(0.5, 0.28), 0.08 * w, 0.08 * h);
        // In a box of 100 the dot ends at 36 and the stem's rounded top begins at 39.5, so the two
        // holes stay separate.
        fill(painter, shape.subtracted(strokeOutline(stem, 0.13 * w)).subtracted(dot), color);
    } else if (name == u"pause.fill") {
        const double r = 0.08 * w;
        QPainterPath bars;
        bars.addRoundedRect(QRectF(at(0.08, 0.06), at(0.38, 0.94)), r, r);
        bars.addRoundedRect(QRectF(at(0.62, 0.06), at(0.92, 0.94)), r, r);
        fill(painter, bars, color);
    } else if (name == u"arrow.up.forward.app") {
        // A rounded square open at its top right, an arrow leaving through the gap.
        QPainterPath frame;
        // The path runs from the top edge anticlockwise to the right edge and is not closed, since
        // closing it would draw a line across the gap. Each quadTo has its control point on the
        // square's corner, which rounds it.
        frame.moveTo(at(0.5, 0.08));
        frame.lineTo(at(0.26, 0.08));
        frame.quadTo(at(0.08, 0.08), at(0.08, 0.26));
        frame.lineTo(at(0.08, 0.74));
        frame.quadTo(at(0.08, 0.92), at(0.26, 0.92));
        frame.lineTo(at(0.74, 0.92));
        frame.quadTo(at(0.92, 0.92), at(0.92, 0.74));
        frame.lineTo(at(0.92, 0.5));
        painter.drawPath(frame);
        painter.drawLine(at(0.42, 0.58), at(0.9, 0.1));
        QPainterPath head;
        head.moveTo(at(0.6, 0.1));
        head.lineTo(at(0.9, 0.1));
        head.lineTo(at(0.9, 0.4));
        painter.drawPath(head);
    } else if (name == u"questionmark.app.dashed") {
        dashedTile(painter, QRectF(at(0.06, 0.06), at(0.94, 0.94)), 0.24 * w, line);
        // The tile left a dashed, flat-capped pen on the painter. Setting a solid style drops the
        // dash pattern, and round caps come back before the hook is stroked; without this the
        // question mark would be dashed too.
        QPen pen = painter.pen();
        pen.setStyle(Qt::SolidLine);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        QPainterPath hook;
        hook.moveTo(at(0.37, 0.38));
        // The curves meet at (0.64, 0.37) with control points straight above and below it, so the
        // hook passes through without a kink.
        hook.cubicTo(at(0.37, 0.22), at(0.64, 0.2), at(0.64, 0.37));
        hook.cubicTo(at(0.64, 0.48), at(0.5, 0.5), at(0.5, 0.6));
        painter.drawPath(hook);
        QPainterPath dot;
        // The radius follows the pen, making the dot 1.4 strokes across at any line width.
        dot.addEllipse(at(0.5, 0.74), line * 0.7, line * 0.7);
        fill(painter, dot, color);
    } else if (name == u"checkmark.bubble") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.04, 0.06), at(0.96, 0.76)), 0.18 * h, 0.18 * h);
        QPainterPath tail;
        tail.moveTo(at(0.22, 0.7));
        tail.lineTo(at(0.2, 0.96));
        tail.lineTo(at(0.46, 0.74));
        // The tail starts at 0.7, inside the bubble that ends at 0.76. Uniting the areas removes
        // the edges within the overlap, which would otherwise be stroked as lines across the
        // bubble.
        painter.drawPath(bubble.united(tail).simplified());
        QPainterPath check;
        check.moveTo(at(0.32, 0.42));
        check.lineTo(at(0.45, 0.55));
        check.lineTo(at(0.68, 0.27));
        painter.drawPath(check);
    } else if (name == u"checkmark.seal") {
        // A rosette of twelve bumps around a check.
        QPainterPath seal;
        const QPointF c = at(0.5, 0.5);
        // The 96 steps give each of the twelve bumps eight segments, and the last step returns to
        // the starting point. The radius swings between 0.39 and 0.49 of the box, so the outline
        // stays inside it: step 0 is a crest at 0.49, step 4 (15 degrees) a dip at 0.39.
        for (int k = 0; k <= 96; ++k) {
            const double angle = k / 96.0 * 2 * M_PI;
            const double radius = 0.44 + 0.05 * std::cos(12 * angle);
            const QPointF p(c.x() + radius * w * std::cos(angle), c.y() + radius * h * std::sin(angle));
            if (k == 0)
                seal.moveTo(p);
            else
                seal.lineTo(p);
        }
        seal.closeSubpath();
        painter.drawPath(seal);
        QPainterPath check;
        check.moveTo(at(0.32, 0.52));
        check.lineTo(at(0.45, 0.65));
        check.lineTo(at(0.69, 0.36));
        painter.drawPath(check);
    } else if (name == u"scissors") {
        // Two blades crossing, two rings for the fingers.
        painter.drawLine(at(0.3, 0.66), at(0.92, 0.08));
        painter.drawLine(at(0.3, 0.34), at(0.92, 0.92));
        // One radius for both axes keeps the rings round. Each blade begins about 0.156 from its
        // ring's centre, just at the rim of 0.15.
        const double r = 0.15 * h;
        painter.drawEllipse(at(0.18, 0.24), r, r);
        painter.drawEllipse(at(0.18, 0.76), r, r);
    } else if (name == u"hand.thumbsup") {
        QPainterPath hand;
        hand.moveTo(at(0.3, 0.46));
        hand.lineTo(at(0.46, 0.1));
        hand.quadTo(at(0.6, 0.06), at(0.6, 0.22));
        hand.lineTo(at(0.56, 0.38));
        hand.lineTo(at(0.86, 0.38));
        hand.quadTo(at(0.98, 0.4), at(0.94, 0.54));
        hand.lineTo(at(0.86, 0.84));
        hand.quadTo(at(0.82, 0.94), at(0.7, 0.94));
        hand.lineTo(at(0.3, 0.94));
        hand.closeSubpath();
        painter.drawPath(hand);
        painter.drawRoundedRect(QRectF(at(0.04, 0.44), at(0.2, 0.94)), 0.04 * w, 0.04 * w);
    } else if (name == u"rectangle.portrait.and.arrow.forward") {
        doorAndArrow(painter, at, 0.08, 0.08, 0.92);
    } else if (name == u"plus") {
        painter.drawLine(at(0.5, 0.1), at(0.5, 0.9));
        painter.drawLine(at(0.1, 0.5), at(0.9, 0.5));
    } else if (name == u"minus.circle.fill") {
        QPainterPath shape;
        shape.addEllipse(disc);
        QPainterPath bar;
        bar.moveTo(at(0.28, 0.5));
        bar.lineTo(at(0.72, 0.5));
        fill(painter, shape.subtracted(strokeOutline(bar, 0.13 * h)), color);
    } else if (name == u"chevron.down") {
        QPainterPath chevron;
        // The wide box flattens the angle: at 15 by 10 each arm goes 6 across and 5 down.
        chevron.moveTo(at(0.1, 0.25));
        chevron.lineTo(at(0.5, 0.75));
        chevron.lineTo(at(0.9, 0.25));
        painter.drawPath(chevron);
    } else {
        return false;
    }
    return true;
}

} // namespace corvelle::Symbols::SettingsSymbols
