/*
 * Draws named vector symbols with QPainter and reports the box a name takes at a point size. A
 * name exists when aspect() finds a positive width-to-height ratio for it, in the table here or in
 * the setup, settings and page sets, and has(), size() and paint() rest on that one lookup.
 * paint() centres the box, prepares a stroke pen and offers the name to one set of drawings after
 * another until one takes it. A symbol added here therefore needs both a table row and a drawing
 * branch: without the row paint() returns at once, and without the branch the symbol takes up
 * space but stays blank.
 */
#include "CorvelleShared/Theme/Symbols.h"

#include "CorvelleShared/Theme/PageSymbols.h"
#include "CorvelleShared/Theme/SettingsSymbols.h"
#include "CorvelleShared/Theme/SetupSymbols.h"
#include "CorvelleShared/Theme/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <utility>

namespace corvelle::Symbols {

using namespace Drawing;

namespace {

// Stroke thickness grows with the point size, so a symbol keeps its look when scaled: at 16 points
// regular gives 16 * 0.085 = 1.36 and heavy 16 * 0.16 = 2.56. The factors are indexed by the
// enum's value, so they must stay in the order of Weight, one for each enumerator.
double strokeWidth(double pointSize, Weight weight) {
    static constexpr double factor[] = {0.085, 0.1, 0.115, 0.135, 0.16};
    return pointSize * factor[int(weight)];
}

// Width over height of the box of each symbol drawn here.
constexpr std::array<std::pair<QStringView, double>, 39> aspects{{
    {u"checkmark", 1.1},
    {u"xmark", 1.0},
    {u"lightbulb.fill", 0.72},
    {u"timer", 1.0},
    {u"doc.on.clipboard", 0.9},
    {u"arrow.up.and.down.text.horizontal", 1.25},
    {u"sparkles", 1.0},
    {u"house", 1.1},
    {u"slider.horizontal.3", 1.15},
    {u"square.grid.2x2", 1.0},
    {u"paperplane", 1.05},
    {u"person.crop.circle", 1.0},
    {u"hand.raised", 0.86},
    {u"hand.raised.fill", 0.86},
    {u"info.circle", 1.0},
    {u"person.fill", 1.0},
    {u"wand.and.sparkles", 1.1},
    {u"chart.bar.fill", 1.0},
    {u"macwindow", 1.2},
    {u"arrow.down.circle.fill", 1.0},
    {u"arrow.triangle.2.circlepath", 1.1},
    {u"power", 1.0},
    {u"apple.logo", 0.82},
    {u"envelope.fill", 1.35},
    {u"exclamationmark", 0.35},
    // Onboarding's demonstrations.
    {u"number", 0.9},
    {u"sparkle", 1.0},
    {u"checkmark.circle", 1.0},
    {u"lightbulb", 0.72},
    {u"arrowshape.turn.up.left.fill", 1.15},
    {u"arrow.counterclockwise", 0.95},
    {u"pencil.line", 1.0},
    {u"cursorarrow.click", 1.0},
    {u"text.bubble.fill", 1.1},
    {u"arrow.up.to.line", 0.85},
    {u"arrow.down.right", 1.0},
    {u"cube", 0.95},
    {u"text.alignleft", 1.0},
    {u"person.wave.2", 1.2},
}};

// The first set with a non-zero ratio wins, this file's table before the others. Zero stands for
// "not here" and passes the name on; what the page set answers is returned as it is, so an unknown
// name has to come out of there as zero or less for has() to reject it.
double aspect(QStringView name) {
    if (const double ratio = aspectIn(aspects, name))
        return ratio;
    if (const double ratio = Setup::aspect(name))
        return ratio;
    if (const double ratio = SettingsSymbols::aspect(name))
        return ratio;
    return PageSymbols::aspect(name);
}

// A four-pointed sparkle with concave sides, `radius` from its centre to each point.
QPainterPath sparkle(QPointF centre, double radius) {
    QPainterPath path;
    // The four points sit on the axes through the centre, at the same distance in both directions,
    // so the star stays symmetric whatever the proportions of the symbol's box.
    const QPointF top(centre.x(), centre.y() - radius), right(centre.x() + radius, centre.y());
    const QPointF bottom(centre.x(), centre.y() + radius), left(centre.x() - radius, centre.y());
    path.moveTo(top);
    // Using the centre as the control point pulls each side inwards: halfway along, the curve is a
    // quarter of the radius from the centre on both axes, about 0.35 of the radius away.
    path.quadTo(centre, right);
    path.quadTo(centre, bottom);
    path.quadTo(centre, left);
    path.quadTo(centre, top);
    path.closeSubpath();
    return path;
}

// A filled arrowhead at `tip`, pointing along `direction` (a unit vector).
QPainterPath arrowhead(QPointF tip, QPointF direction, double length) {
    // The direction turned by a right angle. It is as long as the direction itself, so a vector
    // that is not of unit length would stretch the head both in length and in width.
    const QPointF normal(-direction.y(), direction.x());
    const QPointF base = tip - direction * length;
    QPainterPath path;
    path.moveTo(tip);
    // The two base corners lie 0.7 of the length to either side of the axis, which makes the head
    // 1.4 times as wide as it is long.
    path.lineTo(base + normal * (length * 0.7));
    path.lineTo(base - normal * (length * 0.7));
    path.closeSubpath();
    return path;
}

} // namespace

bool has(QStringView name) {
    // paint() uses this as its guard, and size() uses it to give an unknown name no height.
    return aspect(name) > 0;
}

QSizeF size(QStringView name, double pointSize) {
    // The point size is the height and the ratio scales the width: "envelope.fill" at 20 points
    // takes 27 by 20. An unknown name gets an empty box, 0 by 0, instead of a blank one of full
    // height.
    return {aspect(name) * pointSize, has(name) ? pointSize : 0};
}

namespace {

// The symbols of onboarding's demonstrations. The pen is set up for strokes in `color`.
void paintMore(QPainter& painter, QStringView name, const Box& at, double line, const QColor& color) {
    // Lengths given in box heights on both axes keep circles and rounded corners round where the
    // box is not square; at() takes fractions of the width and of the height, which would turn
    // them into ellipses.
    const double h = at.h;

    if (name == u"number") {
        painter.drawLine(at(0.38, 0.08), at(0.26, 0.92));
        painter.drawLine(at(0.74, 0.08), at(0.62, 0.92));
        painter.drawLine(at(0.1, 0.34), at(0.92, 0.34));
        painter.drawLine(at(0.06, 0.66), at(0.88, 0.66));
    } else if (name == u"sparkle") {
        // A four-pointed star with concave sides.
        QPainterPath star;
        // The control points stop 0.06 short of the centre on both axes, so the arms come out
        // fuller than those of sparkle(), whose curves bend towards the centre itself.
        star.moveTo(at(0.5, 0));
        star.quadTo(at(0.56, 0.44), at(1, 0.5));
        star.quadTo(at(0.56, 0.56), at(0.5, 1));
        star.quadTo(at(0.44, 0.56), at(0, 0.5));
        star.quadTo(at(0.44, 0.44), at(0.5, 0));
        fill(painter, star, color);
    } else if (name == u"checkmark.circle") {
        const QRectF disc(at(0.02, 0.02), at(0.98, 0.98));
        // A stroke straddles its path, so the circle is drawn in by half the line width on each
        // side. Its outer edge then stays on the disc at any weight.
        painter.drawEllipse(disc.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        polyline(painter, {at(0.28, 0.52), at(0.44, 0.68), at(0.72, 0.34)});
    } else if (name == u"lightbulb") {
        const QPointF c = at(0.5, 0.36);
        const double r = 0.34 * h;
        QPainterPath bulb;
        bulb.moveTo(at(0.32, 0.72));
        // The neck rises to the leftmost point of the glass. The second control point lies
        // straight below that point, so the curve arrives vertically and runs into the circle
        // without a corner.
        bulb.cubicTo(at(0.32, 0.58), QPointF(c.x() - r, c.y() + r * 0.55), QPointF(c.x() - r, c.y()));
        // Qt counts arc angles counter-clockwise from three o'clock, so starting at 180 and
        // sweeping -180 goes from the left over the top to the right, where the mirrored curve
        // takes over.
        bulb.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
        bulb.cubicTo(QPointF(c.x() + r, c.y() + r * 0.55), at(0.68, 0.58), at(0.68, 0.72));
        painter.drawPath(bulb);
        painter.drawLine(at(0.34, 0.84), at(0.66, 0.84));
        painter.drawLine(at(0.4, 0.96), at(0.6, 0.96));
    } else if (name == u"arrowshape.turn.up.left.fill") {
        QPainterPath arrow;
        arrow.moveTo(at(0, 0.42));
        arrow.lineTo(at(0.42, 0.04));
        arrow.lineTo(at(0.42, 0.26));
        arrow.cubicTo(at(0.8, 0.26), at(1, 0.5), at(1, 0.96));
        arrow.cubicTo(at(0.86, 0.7), at(0.66, 0.58), at(0.42, 0.58));
        arrow.lineTo(at(0.42, 0.8));
        arrow.closeSubpath();
        fill(painter, arrow, color);
    } else if (name == u"arrow.counterclockwise") {
        const QRectF ring(at(0.1, 0.12), at(0.9, 0.92));
        // Arc angles are in sixteenths of a degree, hence the factor 16. The ring starts at 100
        // degrees and runs 290 counter-clockwise to 390, which is 30, leaving a gap of 70 degrees
        // at the upper right.
        painter.drawArc(ring, 100 * 16, 290 * 16);
        polyline(painter, {at(0.16, 0.06), at(0.34, 0.16), at(0.26, 0.36)});
    } else if (name == u"pencil.line") {
        QPainterPath pencil;
        pencil.moveTo(at(0.2, 0.7));
        pencil.lineTo(at(0.72, 0.18));
        pencil.lineTo(at(0.86, 0.32));
        pencil.lineTo(at(0.34, 0.84));
        pencil.lineTo(at(0.14, 0.9));
        pencil.closeSubpath();
        painter.drawPath(pencil);
        painter.drawLine(at(0.5, 0.96), at(0.98, 0.96));
    } else if (name == u"cursorarrow.click") {
        QPainterPath arrow;
        arrow.moveTo(at(0.38, 0.36));
        arrow.lineTo(at(0.38, 0.98));
        arrow.lineTo(at(0.54, 0.82));
        arrow.lineTo(at(0.66, 0.98));
        arrow.lineTo(at(0.76, 0.92));
        arrow.lineTo(at(0.64, 0.76));
        arrow.lineTo(at(0.86, 0.74));
        arrow.closeSubpath();
        fill(painter, arrow, color);
        painter.drawLine(at(0.38, 0.04), at(0.38, 0.18));
        painter.drawLine(at(0.1, 0.34), at(0.22, 0.34));
        painter.drawLine(at(0.16, 0.12), at(0.26, 0.22));
        painter.drawLine(at(0.6, 0.12), at(0.5, 0.22));
    } else if (name == u"text.bubble.fill") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.02, 0.06), at(0.98, 0.76)), 0.2 * h, 0.2 * h);
        QPainterPath tail;
        tail.moveTo(at(0.2, 0.7));
        tail.lineTo(at(0.16, 0.96));
        tail.lineTo(at(0.42, 0.72));
        tail.closeSubpath();
        // The tail overlaps the bubble between 0.7 and 0.76 of the height. Uniting the shapes
        // makes one outline; merely adding the tail to the same path would leave a hole in the
        // overlap under the path's default odd-even fill.
        bubble = bubble.united(tail);
        QPainterPath lines;
        lines.addRoundedRect(QRectF(at(0.2, 0.26), at(0.8, 0.34)), 0.04 * h, 0.04 * h);
        lines.addRoundedRect(QRectF(at(0.2, 0.46), at(0.62, 0.54)), 0.04 * h, 0.04 * h);
        // The text lines are taken out of the shape, not painted over it, so whatever lies behind
        // the symbol shows through them.
        fill(painter, bubble.subtracted(lines), color);
    } else if (name == u"arrow.up.to.line") {
        painter.drawLine(at(0.08, 0.06), at(0.92, 0.06));
        painter.drawLine(at(0.5, 0.28), at(0.5, 0.96));
        polyline(painter, {at(0.2, 0.56), at(0.5, 0.26), at(0.8, 0.56)});
    } else if (name == u"arrow.down.right") {
        painter.drawLine(at(0.14, 0.14), at(0.86, 0.86));
        polyline(painter, {at(0.36, 0.86), at(0.86, 0.86), at(0.86, 0.36)});
    } else if (name == u"cube") {
        const QPointF top = at(0.5, 0.04), left = at(0.06, 0.27), right = at(0.94, 0.27);
        const QPointF middle = at(0.5, 0.5), bottom = at(0.5, 0.96);
        // The outline is a hexagon that repeats its first point to close. The three edges meeting
        // in the middle, drawn next, turn it into a cube seen from a corner.
        polyline(painter, {top, right, at(0.94, 0.73), bottom, at(0.06, 0.73), left, top});
        polyline(painter, {left, middle, right});
        painter.drawLine(middle, bottom);
    } else if (name == u"text.alignleft") {
        painter.drawLine(at(0.06, 0.16), at(0.94, 0.16));
        painter.drawLine(at(0.06, 0.39), at(0.66, 0.39));
        painter.drawLine(at(0.06, 0.62), at(0.94, 0.62));
        painter.drawLine(at(0.06, 0.85), at(0.56, 0.85));
    } else if (name == u"person.wave.2") {
        painter.drawEllipse(QRectF(at(0.34, 0.06), at(0.62, 0.36)));
        QPainterPath body;
        body.moveTo(at(0.22, 0.94));
        body.cubicTo(at(0.22, 0.6), at(0.74, 0.6), at(0.74, 0.94));
        painter.drawPath(body);
        // From -60 over 120 degrees the arc bulges to the right, and from 120 over 120 degrees, as
        // in the last one, to the left.
        painter.drawArc(QRectF(at(0.72, 0.16), at(0.9, 0.52)), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(at(0.72, 0.06), at(1.0, 0.62)), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(at(0.06, 0.16), at(0.24, 0.52)), 120 * 16, 120 * 16);
    }
}

} // namespace

void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& color) {
    // One colour serves as both layers, so symbols drawn in two layers come out in a single colour
    // through this overload.
    paint(painter, name, rect, pointSize, weight, color, color);
}

void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& color, const QColor& secondary) {
    // Returning before save() leaves the painter untouched for unknown names.
    if (!has(name))
        return;
    const QSizeF box = size(name, pointSize);
    const double w = box.width(), h = box.height();
    // The rectangle sets just the centre; the symbol is neither scaled nor clipped to it and may
    // stick out. "house" at 20 points is 22 by 20, so in a 30 by 30 rectangle at the origin its
    // box starts at (4, 5).
    const QPointF o(rect.center().x() - w / 2, rect.center().y() - h / 2);
    const Box at{o, w, h};
    const double line = strokeWidth(pointSize, weight);

    // The branches below change pen, brush and clip freely and do not put them back; the restore()
    // at the end does that. A return added in between would have to restore first.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Round caps and joins let separately drawn lines meet without notches. The pen stays in a
    // variable because some branches copy it to draw a thicker stroke.
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // The setup set is asked first and answers whether it drew the name, whereas aspect() looks in
    // this file's table first. A name present in both would get the ratio from here and the
    // drawing from there.
    if (Setup::paint(painter, name, at, line, color, secondary)) {
        // Onboarding's setup pages.
    } else if (name == u"checkmark") {
        // Both strokes belong to one path, so the corner gets the pen's round join.
        QPainterPath path;
        path.moveTo(at(0.1, 0.55));
        path.lineTo(at(0.4, 0.86));
        path.lineTo(at(0.92, 0.14));
        painter.drawPath(path);
    } else if (name == u"xmark") {
        painter.drawLine(at(0.12, 0.12), at(0.88, 0.88));
        painter.drawLine(at(0.88, 0.12), at(0.12, 0.88));
    } else if (name == u"lightbulb.fill") {
        // Filled shapes are drawn without a pen; with it they would grow by half a stroke on every
        // side and change size with the weight.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The glass: a circle narrowing into a neck.
        QPainterPath bulb;
        const QPointF c = at(0.5, 0.36);
        // The box is 0.72 of its height wide, so its middle is 0.36 h from either side. With this
        // radius the glass just touches the left, right and top edges; the outlined "lightbulb"
        // uses 0.34 to leave some room for its stroke.
        const double r = 0.36 * h;
        bulb.moveTo(at(0.3, 0.72));
        bulb.cubicTo(at(0.3, 0.58), QPointF(c.x() - r, c.y() + r * 0.55), QPointF(c.x() - r, c.y()));
        bulb.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
        bulb.cubicTo(QPointF(c.x() + r, c.y() + r * 0.55), at(0.7, 0.58), at(0.7, 0.72));
        bulb.closeSubpath();
        painter.drawPath(bulb);
        // The base.
        painter.drawRoundedRect(QRectF(at(0.3, 0.77), at(0.7, 0.87)), 0.04 * h, 0.04 * h);
        painter.drawRoundedRect(QRectF(at(0.37, 0.9), at(0.63, 1.0)), 0.05 * h, 0.05 * h);
    } else if (name == u"timer") {
        const QRectF dial(at(0.08, 0.1), at(0.92, 0.94));
        // Starting at 100 degrees and running 340 ends at 80, which leaves a gap of 20 degrees
        // centred on twelve o'clock, where the short line below comes down.
        painter.drawArc(dial, 100 * 16, 340 * 16);
        painter.drawLine(at(0.5, 0.1), at(0.5, 0.28));
        painter.drawLine(at(0.5, 0.52), at(0.33, 0.36));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The hub sits at the dial's centre, halfway between 0.1 and 0.94. Its radius follows the
        // line width, so it stays 1.8 times as thick as the hand at any weight.
        painter.drawEllipse(at(0.5, 0.52), line * 0.9, line * 0.9);
    } else if (name == u"doc.on.clipboard") {
        painter.drawRoundedRect(QRectF(at(0.1, 0.12), at(0.9, 0.96)), 0.1 * h, 0.1 * h);
        // The clip is filled with the pen still on. Being solid, it covers the stretch of the
        // page's top edge that runs behind it at 0.12.
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(at(0.32, 0.02), at(0.68, 0.2)), 0.05 * h, 0.05 * h);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(0.3, 0.48), at(0.7, 0.48));
        painter.drawLine(at(0.3, 0.68), at(0.6, 0.68));
    } else if (name == u"arrow.up.and.down.text.horizontal") {
        // An up-and-down arrow on the left, three text lines on the right.
        painter.drawLine(at(0.18, 0.1), at(0.18, 0.9));
        // Two open strokes in one path; the second moveTo() keeps them apart. Their tips are the
        // ends of the shaft, at 0.1 and 0.9.
        QPainterPath heads;
        heads.moveTo(at(0.04, 0.26));
        heads.lineTo(at(0.18, 0.1));
        heads.lineTo(at(0.32, 0.26));
        heads.moveTo(at(0.04, 0.74));
        heads.lineTo(at(0.18, 0.9));
        heads.lineTo(at(0.32, 0.74));
        painter.drawPath(heads);
        painter.drawLine(at(0.48, 0.22), at(0.96, 0.22));
        painter.drawLine(at(0.48, 0.5), at(0.96, 0.5));
        painter.drawLine(at(0.48, 0.78), at(0.82, 0.78));
    } else if (name == u"house") {
        QPainterPath roof;
        roof.moveTo(at(0.06, 0.5));
        roof.lineTo(at(0.5, 0.08));
        roof.lineTo(at(0.94, 0.5));
        painter.drawPath(roof);
        QPainterPath body;
        // The walls begin where the roof passes over them: at x = 0.18 the roof line is at about
        // 0.385, so a start at 0.4 lies in or just beneath its stroke and the eaves stick out on
        // both sides.
        body.moveTo(at(0.18, 0.4));
        body.lineTo(at(0.18, 0.94));
        body.lineTo(at(0.82, 0.94));
        body.lineTo(at(0.82, 0.4));
        painter.drawPath(body);
        painter.drawRect(QRectF(at(0.41, 0.64), at(0.59, 0.94)));
    } else if (name == u"slider.horizontal.3") {
        const double knobs[] = {0.7, 0.3, 0.58};
        const double rows[] = {0.18, 0.5, 0.82};
        const double r = 0.12 * h;
        // The track is drawn in two pieces that stop at the knob's rim, so the knob stays hollow
        // without painting a background. For the first row the knob at 0.7 has a radius of 0.12 /
        // 1.15, about 0.104 of the width, so the pieces run from 0.03 to 0.596 and from 0.804 to
        // 0.97.
        for (int k = 0; k < 3; ++k) {
            const QPointF knob = at(knobs[k], rows[k]);
            painter.drawLine(at(0.03, rows[k]), QPointF(knob.x() - r, knob.y()));
            painter.drawLine(QPointF(knob.x() + r, knob.y()), at(0.97, rows[k]));
            painter.drawEllipse(knob, r, r);
        }
    } else if (name == u"square.grid.2x2") {
        const double r = 0.1 * h;
        // Each square spans 0.38 of the box: 0.06 to 0.44 and 0.56 to 0.94. The gap of 0.12 is
        // twice the outer margin.
        for (const double x : {0.06, 0.56})
            for (const double y : {0.06, 0.56})
                painter.drawRoundedRect(QRectF(at(x, y), at(x + 0.38, y + 0.38)), r, r);
    } else if (name == u"paperplane") {
        painter.drawPath(paperPlane(at));
        painter.drawLine(at(0.42, 0.58), at(0.96, 0.05));
    } else if (name == u"person.crop.circle") {
        const QRectF outer(at(0.04, 0.04), at(0.96, 0.96));
        painter.drawEllipse(outer);
        painter.drawEllipse(at(0.5, 0.38), 0.16 * w, 0.16 * h);
        QPainterPath clip;
        clip.addEllipse(outer);
        // The ends of the shoulder arc, at (0.2, 0.89) and (0.8, 0.89), are about 0.49 from the
        // centre while the circle's radius is 0.46, so the clip trims them to the circle.
        // Intersecting keeps any clip the caller has set, and the final restore() lifts this one.
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.drawArc(QRectF(at(0.2, 0.64), at(0.8, 1.14)), 0, 180 * 16);
    } else if (name == u"hand.raised" || name == u"hand.raised.fill") {
        // Four fingers, a palm and a thumb, as one outline.
        QPainterPath hand;
        // The shapes are merged before anything is drawn. Drawn one by one, the outlined variant
        // would show the edges where fingers and thumb cross the palm.
        hand.addRoundedRect(QRectF(at(0.16, 0.42), at(0.84, 0.98)), 0.3 * w, 0.3 * w);
        const double fingers[][2] = {{0.25, 0.2}, {0.42, 0.06}, {0.59, 0.08}, {0.75, 0.22}};
        for (const auto& finger : fingers) {
            QPainterPath one;
            // A finger is 0.15 w wide with corners of half that, which gives it a round tip. It
            // reaches down to 0.62, well inside the palm that starts at 0.42, so the union leaves
            // no seam.
            one.addRoundedRect(QRectF(at(finger[0] - 0.075, finger[1]), at(finger[0] + 0.075, 0.62)),
                               0.075 * w, 0.075 * w);
            hand = hand.united(one);
        }
        // The thumb is a slanted line, so it is turned into a shape by outlining a stroke as wide
        // as a finger, 0.15 w. As a shape it can join the union.
        hand = hand.united(strokeOutline(
            [&] {
                QPainterPath thumb;
                thumb.moveTo(at(0.22, 0.78));
                thumb.lineTo(at(0.05, 0.5));
                return thumb;
            }(),
            0.15 * w));
        // The two names share the geometry. The plain one keeps the pen and the empty brush set up
        // above, and so comes out as an outline.
        if (name == u"hand.raised.fill") {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
        }
        painter.drawPath(hand.simplified());
    } else if (name == u"info.circle") {
        painter.drawEllipse(QRectF(at(0.04, 0.04), at(0.96, 0.96)));
        painter.drawLine(at(0.5, 0.46), at(0.5, 0.74));
        painter.drawLine(at(0.41, 0.46), at(0.5, 0.46));
        painter.drawLine(at(0.4, 0.74), at(0.6, 0.74));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The stem and its serifs thicken with the weight, but the dot has a fixed radius in box
        // heights.
        painter.drawEllipse(at(0.5, 0.29), 0.075 * h, 0.075 * h);
    } else if (name == u"person.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.27), 0.22 * w, 0.22 * h);
        QPainterPath body;
        body.moveTo(at(0.08, 0.97));
        // The two curves meet at the top of the shoulders with level control points on either
        // side, so there is no peak. The head ends at 0.49 and the body begins at 0.56, which
        // keeps them apart.
        body.cubicTo(at(0.08, 0.68), at(0.3, 0.56), at(0.5, 0.56));
        body.cubicTo(at(0.7, 0.56), at(0.92, 0.68), at(0.92, 0.97));
        body.closeSubpath();
        painter.drawPath(body);
    } else if (name == u"wand.and.sparkles") {
        // A copy is widened so that the shared pen keeps its width.
        QPen wand = pen;
        wand.setWidthF(line * 1.3);
        painter.setPen(wand);
        painter.drawLine(at(0.08, 0.93), at(0.58, 0.43));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(sparkle(at(0.72, 0.24), 0.22 * h));
        painter.drawPath(sparkle(at(0.9, 0.6), 0.12 * h));
        painter.drawPath(sparkle(at(0.36, 0.13), 0.11 * h));
    } else if (name == u"sparkles") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(sparkle(at(0.4, 0.55), 0.4 * h));
        painter.drawPath(sparkle(at(0.8, 0.2), 0.18 * h));
        painter.drawPath(sparkle(at(0.82, 0.8), 0.14 * h));
    } else if (name == u"chart.bar.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const double r = 0.05 * h;
        // The bars share their foot at 0.96 and rise in equal steps of 0.26: their heights are
        // 0.4, 0.66 and 0.92 of the box.
        painter.drawRoundedRect(QRectF(at(0.06, 0.56), at(0.3, 0.96)), r, r);
        painter.drawRoundedRect(QRectF(at(0.38, 0.3), at(0.62, 0.96)), r, r);
        painter.drawRoundedRect(QRectF(at(0.7, 0.04), at(0.94, 0.96)), r, r);
    } else if (name == u"macwindow") {
        const QRectF frame(at(0.04, 0.08), at(0.96, 0.92));
        QPainterPath window;
        window.addRoundedRect(frame, 0.12 * h, 0.12 * h);
        painter.drawPath(window);
        // The title bar.
        painter.save();
        // The bar is a plain rectangle, so the clip is what rounds its upper corners to match the
        // frame. The inner save() and restore() confine the clip to this one fill.
        painter.setClipPath(window, Qt::IntersectClip);
        painter.fillRect(QRectF(frame.topLeft(), QPointF(frame.right(), o.y() + 0.32 * h)), color);
        painter.restore();
    } else if (name == u"arrow.down.circle.fill") {
        QPainterPath disc;
        disc.addEllipse(QRectF(at(0.02, 0.02), at(0.98, 0.98)));
        QPainterPath arrow;
        arrow.moveTo(at(0.5, 0.24));
        arrow.lineTo(at(0.5, 0.74));
        arrow.moveTo(at(0.3, 0.54));
        arrow.lineTo(at(0.5, 0.74));
        arrow.lineTo(at(0.7, 0.54));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The arrow is an open line, so its stroke is outlined into a shape before being cut out
        // of the disc. A heavier weight cuts a wider arrow: at 16 points semibold the line is 1.84
        // and the cut about 2.02.
        painter.drawPath(disc.subtracted(strokeOutline(arrow, line * 1.1)));
    } else if (name == u"arrow.triangle.2.circlepath") {
        // Two arcs chasing each other round a circle, each ending in an arrowhead.
        const QPointF c = at(0.5, 0.5);
        const double rx = 0.38 * w, ry = 0.38 * h;
        const QRectF ring(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
        const double head = 0.2 * h;
        // The arcs run from 20 to 145 degrees and from 200 to 325, which leaves two gaps of 55
        // degrees for the heads.
        for (const double start : {20.0, 200.0}) {
            const double span = 125;
            painter.drawArc(ring, int(start * 16), int(span * 16));
            const double end = (start + span) * M_PI / 180;
            // Qt's angles run counter-clockwise while y grows downwards, hence the minus sign
            // before the sine.
            const QPointF tip(c.x() + rx * std::cos(end), c.y() - ry * std::sin(end));
            // Counter-clockwise on screen: the tangent of the arc at its end.
            const QPointF direction(-std::sin(end), -std::cos(end));
            // The head needs a brush and no pen, but the second pass needs the stroke pen back for
            // its arc.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // The head is moved on by half its length, so the arc ends in the middle of it and the
            // round cap is hidden beneath.
            painter.drawPath(arrowhead(tip + direction * (head * 0.5), direction, head));
            painter.restore();
        }
    } else if (name == u"power") {
        // The arc runs from 122 degrees over 296 to 58, leaving a gap of 64 degrees centred on the
        // top for the vertical bar.
        painter.drawArc(QRectF(at(0.1, 0.14), at(0.9, 0.94)), 122 * 16, 296 * 16);
        painter.drawLine(at(0.5, 0.04), at(0.5, 0.48));
    } else if (name == u"apple.logo") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        QPainterPath apple;
        // The outline runs counter-clockwise from the dip at the top: left side, the two lobes at
        // the foot with a shallow notch between them, then up the right side.
        apple.moveTo(at(0.5, 0.3));
        apple.cubicTo(at(0.36, 0.22), at(0.04, 0.24), at(0.04, 0.58));
        apple.cubicTo(at(0.04, 0.84), at(0.24, 1.0), at(0.35, 1.0));
        apple.cubicTo(at(0.43, 1.0), at(0.45, 0.96), at(0.5, 0.96));
        apple.cubicTo(at(0.55, 0.96), at(0.57, 1.0), at(0.65, 1.0));
        apple.cubicTo(at(0.78, 1.0), at(0.9, 0.84), at(0.96, 0.7));
        // The control points lie to the left of both ends, which bends the right side inwards and
        // forms the bite.
        apple.cubicTo(at(0.8, 0.62), at(0.78, 0.42), at(0.92, 0.34));
        apple.cubicTo(at(0.82, 0.22), at(0.64, 0.22), at(0.5, 0.3));
        apple.closeSubpath();
        painter.drawPath(apple);
        QPainterPath leaf;
        leaf.moveTo(at(0.5, 0.24));
        leaf.cubicTo(at(0.5, 0.1), at(0.6, 0.02), at(0.72, 0.0));
        leaf.cubicTo(at(0.73, 0.14), at(0.63, 0.24), at(0.5, 0.24));
        leaf.closeSubpath();
        painter.drawPath(leaf);
    } else if (name == u"envelope.fill") {
        QPainterPath letter;
        letter.addRoundedRect(QRectF(at(0.03, 0.1), at(0.97, 0.9)), 0.12 * h, 0.12 * h);
        QPainterPath flap;
        flap.moveTo(at(0.1, 0.22));
        flap.lineTo(at(0.5, 0.56));
        flap.lineTo(at(0.9, 0.22));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The flap's two lines are cut out of the letter as a stroke, so the fold shows the
        // background and follows the weight.
        painter.drawPath(letter.subtracted(strokeOutline(flap, line * 0.9)));
    } else if (name == u"exclamationmark") {
        QPen bar = pen;
        // The box is just 0.35 of the height wide, so 0.3 w is 0.105 of the point size and acts as
        // a lower limit. At 20 points regular the line gives 2.04 and the limit of 2.1 wins;
        // medium gives 2.4 and is used as it is.
        bar.setWidthF(std::max(line * 1.2, 0.3 * w));
        painter.setPen(bar);
        painter.drawLine(at(0.5, 0.1), at(0.5, 0.62));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The dot is a tenth wider than the bar, so it follows whichever width was chosen above.
        painter.drawEllipse(at(0.5, 0.88), bar.widthF() / 2 * 1.1, bar.widthF() / 2 * 1.1);
    } else {
        // The calls stop at the first set that reports having drawn the name. paintMore() comes
        // last and reports nothing; a name it does not know leaves the rectangle blank.
        if (!SettingsSymbols::paint(painter, name, at, line, color) &&
            !PageSymbols::paint(painter, name, at, line, color, secondary))
            paintMore(painter, name, at, line, color);
    }
    painter.restore();
}

} // namespace corvelle::Symbols
