/*
 * Draws a set of named symbols as vector shapes that scale to the caller's box. A table gives the
 * width-to-height ratio for a name, and the painting function matches the same name in a chain of
 * branches whose points are fractions of the box. Outline symbols are stroked with the pen the
 * caller has set up; filled ones build a path, cut their details out of it and pass it to the
 * shared fill helper, which puts pen and brush back. Nothing is kept between calls, and an unknown
 * name gives 0 or false, so a caller can try elsewhere.
 */
#include "CorvelleShared/Theme/PageSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <utility>

namespace corvelle::Symbols::PageSymbols {

using namespace Drawing;

namespace {

// Names here and branches in paint must stay in step, or a symbol gets a box with nothing in it,
// or a drawing without a ratio. The declared size has to follow the list: surplus entries do not
// compile, and a shortfall leaves empty names with ratio 0. At a height of 20, "envelope" takes a
// width of 27.
constexpr std::array<std::pair<QStringView, double>, 17> aspects{{
    {u"terminal", 1.15},
    {u"bolt", 0.7},
    {u"checkmark.circle.fill", 1.0},
    {u"circle", 1.0},
    {u"tray", 1.2},
    {u"tray.fill", 1.2},
    {u"arrow.clockwise.circle.fill", 1.0},
    {u"chevron.right", 0.62},
    {u"envelope", 1.35},
    {u"doc.on.doc", 0.9},
    {u"hand.thumbsup.fill", 1.0},
    {u"arrow.uturn.right", 1.05},
    {u"person.badge.plus", 1.2},
    {u"trash.fill", 0.9},
    {u"rectangle.portrait.and.arrow.right", 1.15},
    {u"paperplane.fill", 1.0},
    {u"lock.fill", 0.8},
}};

} // namespace

double aspect(QStringView name) {
    return Drawing::aspectIn(aspects, name);
}

bool paint(QPainter& painter, QStringView name, const Box& at, double line, const QColor& color,
           const QColor& secondary) {
    const double w = at.w, h = at.h;
    // Builds a fresh path on each call, so a branch can subtract from the result without affecting
    // another use.
    auto disc = [&] {
        QPainterPath path;
        path.addEllipse(QRectF(at(0.02, 0.02), at(0.98, 0.98)));
        return path;
    };

    if (name == u"terminal") {
        // Both corner radii come from the height, which keeps the corners circular although the
        // box is wider than tall.
        painter.drawRoundedRect(QRectF(at(0.05, 0.1), at(0.95, 0.9)), 0.14 * h, 0.14 * h);
        QPainterPath prompt;
        prompt.moveTo(at(0.22, 0.34));
        prompt.lineTo(at(0.38, 0.5));
        prompt.lineTo(at(0.22, 0.66));
        painter.drawPath(prompt);
        painter.drawLine(at(0.46, 0.68), at(0.7, 0.68));
    } else if (name == u"bolt") {
        QPainterPath bolt;
        bolt.moveTo(at(0.62, 0.04));
        bolt.lineTo(at(0.1, 0.58));
        bolt.lineTo(at(0.48, 0.58));
        bolt.lineTo(at(0.36, 0.96));
        bolt.lineTo(at(0.9, 0.4));
        bolt.lineTo(at(0.52, 0.4));
        bolt.closeSubpath();
        painter.drawPath(bolt);
    } else if (name == u"checkmark.circle.fill") {
        QPainterPath check;
        check.moveTo(at(0.28, 0.52));
        check.lineTo(at(0.44, 0.68));
        check.lineTo(at(0.72, 0.34));
        // The check is turned from a line into an area, so that it can either be subtracted from
        // the disc or filled on top of it.
        const QPainterPath mark = strokeOutline(check, line * 1.1);
        // With one colour for both parts, a check filled on the disc would vanish, so it becomes a
        // hole instead.
        if (secondary == color) {
            fill(painter, disc().subtracted(mark), color); // the check shows what lies beneath
        } else {
            fill(painter, disc(), secondary);
            fill(painter, mark, color);
        }
    } else if (name == u"circle") {
        painter.drawEllipse(QRectF(at(0.04, 0.04), at(0.96, 0.96)));
    } else if (name == u"tray" || name == u"tray.fill") {
        QPainterPath tray;
        tray.moveTo(at(0.05, 0.56));
        tray.lineTo(at(0.2, 0.12));
        tray.lineTo(at(0.8, 0.12));
        tray.lineTo(at(0.95, 0.56));
        tray.lineTo(at(0.95, 0.88));
        tray.lineTo(at(0.05, 0.88));
        tray.closeSubpath();
        // The well starts and ends on the tray's side corners at 0.56. The filled tray shows it as
        // a groove cut through the shape, the plain one as a second stroke.
        QPainterPath well;
        well.moveTo(at(0.05, 0.56));
        well.lineTo(at(0.34, 0.56));
        well.cubicTo(at(0.36, 0.7), at(0.64, 0.7), at(0.66, 0.56));
        well.lineTo(at(0.95, 0.56));
        if (name == u"tray.fill") {
            fill(painter, tray.subtracted(strokeOutline(well, line * 0.9)), color);
        } else {
            painter.drawPath(tray);
            painter.drawPath(well);
        }
    } else if (name == u"arrow.clockwise.circle.fill") {
        // A ring cut out of the disc, open near the top, its end an arrowhead pointing clockwise.
        const QRectF ring(at(0.27, 0.27), at(0.73, 0.73));
        // Qt measures these angles in degrees, anticlockwise from three o'clock, so a negative
        // sweep runs clockwise. From 55 the arc ends at 55 - 305 = -250, the same direction as
        // 110, which leaves a gap of 55 degrees around the top.
        const double startAngle = 55, sweep = -305;
        QPainterPath arc;
        // Without this move, arcTo would first draw a line from the path's default start at (0, 0)
        // to the ring.
        arc.arcMoveTo(ring, startAngle);
        arc.arcTo(ring, startAngle, sweep);
        const double end = (startAngle + sweep) * M_PI / 180;
        // The sine is subtracted because y grows downwards on screen. At -250 degrees the cosine
        // is about -0.34 and the sine 0.94, so the tip lies up and slightly left of the centre.
        const QPointF tip(ring.center().x() + ring.width() / 2 * std::cos(end),
                          ring.center().y() - ring.height() / 2 * std::sin(end));
        // Here this is about (0.94, -0.34), pointing right and a little up, the way a clockwise
        // stroke travels at that spot.
        const QPointF along(std::sin(end), std::cos(end)); // the clockwise tangent on screen
        const QPointF across(-along.y(), along.x());
        const double size = 0.16 * h;
        QPainterPath head;
        // The point lies one `size` ahead of the arc's end and the base 0.4 behind it, so the head
        // overlaps the stroke and no sliver of disc remains between them. For a height of 100 the
        // head is 22.4 long and 32 wide.
        head.moveTo(tip + along * size);
        head.lineTo(tip - along * (size * 0.4) + across * size);
        head.lineTo(tip - along * (size * 0.4) - across * size);
        head.closeSubpath();
        fill(painter, disc().subtracted(strokeOutline(arc, line).united(head)), color);
    } else if (name == u"chevron.right") {
        QPainterPath chevron;
        chevron.moveTo(at(0.28, 0.1));
        chevron.lineTo(at(0.76, 0.5));
        chevron.lineTo(at(0.28, 0.9));
        painter.drawPath(chevron);
    } else if (name == u"envelope") {
        painter.drawRoundedRect(QRectF(at(0.04, 0.12), at(0.96, 0.88)), 0.1 * h, 0.1 * h);
        QPainterPath flap;
        flap.moveTo(at(0.08, 0.2));
        flap.lineTo(at(0.5, 0.56));
        flap.lineTo(at(0.92, 0.2));
        painter.drawPath(flap);
    } else if (name == u"doc.on.doc") {
        painter.drawRoundedRect(QRectF(at(0.06, 0.22), at(0.7, 0.96)), 0.1 * w, 0.1 * w);
        // The rear page is left open where the front one would hide it: nothing is filled here, so
        // a full outline would show through the front page.
        QPainterPath back;
        back.moveTo(at(0.3, 0.1));
        back.quadTo(at(0.3, 0.04), at(0.38, 0.04));
        back.lineTo(at(0.86, 0.04));
        back.quadTo(at(0.94, 0.04), at(0.94, 0.12));
        back.lineTo(at(0.94, 0.7));
        back.quadTo(at(0.94, 0.78), at(0.86, 0.78));
        painter.drawPath(back);
    } else if (name == u"hand.thumbsup.fill") {
        QPainterPath hand;
        hand.moveTo(at(0.34, 0.44));
        hand.lineTo(at(0.5, 0.1));
        hand.cubicTo(at(0.6, 0.02), at(0.7, 0.1), at(0.66, 0.22));
        hand.lineTo(at(0.6, 0.38));
        hand.lineTo(at(0.86, 0.38));
        hand.cubicTo(at(0.96, 0.38), at(0.98, 0.5), at(0.92, 0.56));
        hand.cubicTo(at(0.96, 0.64), at(0.92, 0.72), at(0.88, 0.74));
        hand.cubicTo(at(0.9, 0.82), at(0.84, 0.92), at(0.76, 0.92));
        hand.lineTo(at(0.34, 0.92));
        hand.closeSubpath();
        // The cuff ends at 0.26 and the hand begins at 0.34, so the strip between them stays
        // unpainted and separates the two.
        QPainterPath cuff;
        cuff.addRoundedRect(QRectF(at(0.04, 0.44), at(0.26, 0.94)), 0.05 * w, 0.05 * w);
        fill(painter, hand.united(cuff), color);
    } else if (name == u"arrow.uturn.right") {
        QPainterPath arrow;
        arrow.moveTo(at(0.16, 0.92));
        arrow.lineTo(at(0.16, 0.56));
        arrow.cubicTo(at(0.16, 0.4), at(0.26, 0.32), at(0.42, 0.32));
        arrow.lineTo(at(0.86, 0.32));
        painter.drawPath(arrow);
        QPainterPath head;
        head.moveTo(at(0.64, 0.1));
        head.lineTo(at(0.88, 0.32));
        head.lineTo(at(0.64, 0.54));
        painter.drawPath(head);
    } else if (name == u"person.badge.plus") {
        QPainterPath person;
        // The radii use different sides of the box: at 120 by 100 they are 18 and 20, a head
        // slightly taller than wide.
        person.addEllipse(at(0.36, 0.28), 0.15 * w, 0.2 * h);
        QPainterPath body;
        body.moveTo(at(0.04, 0.96));
        body.cubicTo(at(0.04, 0.66), at(0.2, 0.56), at(0.36, 0.56));
        body.cubicTo(at(0.52, 0.56), at(0.68, 0.66), at(0.68, 0.96));
        body.closeSubpath();
        fill(painter, person.united(body), color);
        painter.drawLine(at(0.84, 0.3), at(0.84, 0.62));
        painter.drawLine(at(0.71, 0.46), at(0.97, 0.46));
    } else if (name == u"trash.fill") {
        QPainterPath can;
        can.moveTo(at(0.14, 0.26));
        can.lineTo(at(0.86, 0.26));
        can.lineTo(at(0.78, 0.96));
        can.lineTo(at(0.22, 0.96));
        can.closeSubpath();
        // Both slats are subpaths of one path, so a single outline and a single subtraction cut
        // them out.
        QPainterPath slats;
        for (const double x : {0.38, 0.62}) {
            slats.moveTo(at(x, 0.4));
            slats.lineTo(at(x, 0.82));
        }
        fill(painter, can.subtracted(strokeOutline(slats, line * 0.8)), color);
        painter.drawLine(at(0.06, 0.16), at(0.94, 0.16));
        QPainterPath handle;
        handle.moveTo(at(0.36, 0.16));
        handle.lineTo(at(0.36, 0.06));
        handle.lineTo(at(0.64, 0.06));
        handle.lineTo(at(0.64, 0.16));
        painter.drawPath(handle);
    } else if (name == u"rectangle.portrait.and.arrow.right") {
        doorAndArrow(painter, at, 0.06, 0.1, 0.9);
    } else if (name == u"paperplane.fill") {
        const QPainterPath plane = paperPlane(at);
        QPainterPath fold;
        // The fold is a narrow groove from the plane's inner edge towards its nose, cut rather
        // than drawn, so it needs no second colour.
        fold.moveTo(at(0.44, 0.56));
        fold.lineTo(at(0.8, 0.2));
        fill(painter, plane.subtracted(strokeOutline(fold, line * 0.7)), color);
    } else if (name == u"lock.fill") {
        QPainterPath shackle;
        // The legs run down to 0.46, past the body's top edge at 0.42, so the body covers their
        // round ends and no gap opens.
        shackle.moveTo(at(0.24, 0.46));
        shackle.lineTo(at(0.24, 0.3));
        shackle.cubicTo(at(0.24, 0.02), at(0.76, 0.02), at(0.76, 0.3));
        shackle.lineTo(at(0.76, 0.46));
        painter.drawPath(shackle);
        QPainterPath body;
        body.addRoundedRect(QRectF(at(0.06, 0.42), at(0.94, 0.98)), 0.12 * w, 0.12 * w);
        fill(painter, body, color);
    } else {
        return false;
    }
    return true;
}

} // namespace corvelle::Symbols::PageSymbols
