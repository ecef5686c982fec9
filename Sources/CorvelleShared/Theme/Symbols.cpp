#include "CorvelleShared/Theme/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corvelle::Symbols {

namespace {

double strokeWidth(double pointSize, Weight weight) {
    static constexpr double factor[] = {0.085, 0.1, 0.115, 0.135, 0.16};
    return pointSize * factor[int(weight)];
}

// Width over height of each symbol's box.
double aspect(QStringView name) {
    if (name == u"checkmark")
        return 1.1;
    if (name == u"xmark")
        return 1.0;
    if (name == u"lightbulb.fill")
        return 0.72;
    if (name == u"timer")
        return 1.0;
    if (name == u"doc.on.clipboard")
        return 0.9;
    if (name == u"arrow.up.and.down.text.horizontal")
        return 1.25;
    return 0;
}

} // namespace

bool has(QStringView name) {
    return aspect(name) > 0;
}

QSizeF size(QStringView name, double pointSize) {
    return {aspect(name) * pointSize, has(name) ? pointSize : 0};
}

void paint(QPainter& painter, QStringView name, const QRectF& rect, double pointSize, Weight weight,
           const QColor& color) {
    if (!has(name))
        return;
    const QSizeF box = size(name, pointSize);
    const double w = box.width(), h = box.height();
    const QPointF o(rect.center().x() - w / 2, rect.center().y() - h / 2);
    auto at = [&](double x, double y) { return QPointF(o.x() + x * w, o.y() + y * h); };
    const double line = strokeWidth(pointSize, weight);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    if (name == u"checkmark") {
        QPainterPath path;
        path.moveTo(at(0.1, 0.55));
        path.lineTo(at(0.4, 0.86));
        path.lineTo(at(0.92, 0.14));
        painter.drawPath(path);
    } else if (name == u"xmark") {
        painter.drawLine(at(0.12, 0.12), at(0.88, 0.88));
        painter.drawLine(at(0.88, 0.12), at(0.12, 0.88));
    } else if (name == u"lightbulb.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The glass: a circle narrowing into a neck.
        QPainterPath bulb;
        const QPointF c = at(0.5, 0.36);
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
        painter.drawArc(dial, 100 * 16, 340 * 16);
        painter.drawLine(at(0.5, 0.1), at(0.5, 0.28));
        painter.drawLine(at(0.5, 0.52), at(0.33, 0.36));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.52), line * 0.9, line * 0.9);
    } else if (name == u"doc.on.clipboard") {
        painter.drawRoundedRect(QRectF(at(0.1, 0.12), at(0.9, 0.96)), 0.1 * h, 0.1 * h);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(at(0.32, 0.02), at(0.68, 0.2)), 0.05 * h, 0.05 * h);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(0.3, 0.48), at(0.7, 0.48));
        painter.drawLine(at(0.3, 0.68), at(0.6, 0.68));
    } else if (name == u"arrow.up.and.down.text.horizontal") {
        // An up-and-down arrow on the left, three text lines on the right.
        painter.drawLine(at(0.18, 0.1), at(0.18, 0.9));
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
    }
    painter.restore();
}

} // namespace corvelle::Symbols
