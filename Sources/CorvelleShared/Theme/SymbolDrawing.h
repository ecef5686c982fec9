#pragma once

// The small drawing helpers Symbols and its sets share; internal to Theme, not for views.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPointF>
#include <QStringView>
#include <initializer_list>
#include <span>
#include <utility>

namespace corvelle::Symbols::Drawing {

// Width over height of each symbol's box, by name.
using Aspects = std::span<const std::pair<QStringView, double>>;

// The ratio `table` gives `name`, or 0 for a name it does not hold.
inline double aspectIn(Aspects table, QStringView name) {
    for (const auto& [known, ratio] : table)
        if (name == known)
            return ratio;
    return 0;
}

// A symbol's box: `at(x, y)` is the point at those fractions of its width and height.
struct Box {
    QPointF origin;
    double w = 0;
    double h = 0;

    QPointF operator()(double x, double y) const { return {origin.x() + x * w, origin.y() + y * h}; }
};

// The outline of `path` stroked `width` wide, to cut out of a filled shape.
inline QPainterPath strokeOutline(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Fills `path` in `color`, leaving the painter's pen and brush as they were.
inline void fill(QPainter& painter, const QPainterPath& path, const QColor& color) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(path);
    painter.restore();
}

// Strokes the points joined in order, as one path so that the joins are round.
inline void polyline(QPainter& painter, std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    painter.drawPath(path);
}

// The paper plane of "paperplane" and "paperplane.fill".
inline QPainterPath paperPlane(const Box& at) {
    QPainterPath plane;
    plane.moveTo(at(0.96, 0.05));
    plane.lineTo(at(0.04, 0.44));
    plane.lineTo(at(0.42, 0.58));
    plane.lineTo(at(0.56, 0.96));
    plane.closeSubpath();
    return plane;
}

// A door open on its right, its frame's left side at `left` and top and bottom at `top` and
// `bottom`, an arrow coming out of it: signing out.
inline void doorAndArrow(QPainter& painter, const Box& at, double left, double top, double bottom) {
    polyline(painter, {at(0.56, 0.3), at(0.56, top), at(left, top), at(left, bottom), at(0.56, bottom),
                       at(0.56, 0.7)});
    painter.drawLine(at(0.32, 0.5), at(0.94, 0.5));
    polyline(painter, {at(0.78, 0.34), at(0.94, 0.5), at(0.78, 0.66)});
}

} // namespace corvelle::Symbols::Drawing
