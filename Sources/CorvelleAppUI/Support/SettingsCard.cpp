/*
 * Paints a rounded card behind a vertical stack of widgets, in two passes. paint draws the fill
 * and border within the widget's bounds, while paintOverflow draws the shadow in the larger area
 * that overflowRect reports. Both passes build the same shape from the current rectangle, so a
 * resize has to report the overflow as changed.
 */
#include "CorvelleAppUI/Support/SettingsCard.h"

#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace corvelle {

namespace {
constexpr double shadowRadius = 2;
constexpr QPointF shadowOffset(0, 1);
} // namespace

SettingsCard::SettingsCard(double padding, QWidget* parent) : PaintedView(parent) {
    layout_ = new QVBoxLayout(this);
    const int p = int(std::round(padding));
    layout_->setContentsMargins(p, p, p, p);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCard::addWidget(QWidget* widget) {
    layout_->addWidget(widget);
}

void SettingsCard::paint(QPainter& painter, Clock::TimePoint) {
    const Appearance appearance = environment().appearance;
    const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), cornerRadius);
    painter.fillPath(shape, Theme::card().resolved(appearance));
    Drawing::strokeInside(painter, shape, Theme::cardRule().resolved(appearance), 1);
}

QRectF SettingsCard::overflowRect(Clock::TimePoint) const {
    // The reach is 3 * 2 / 2 + 2 = 5; with the offset of 1 the area extends 4 above the card, 6
    // below and 5 to each side.
    const double reach = 3 * shadowRadius / 2 + 2;
    return QRectF(rect()).adjusted(-reach, -reach + shadowOffset.y(), reach, reach + shadowOffset.y());
}

void SettingsCard::paintOverflow(QPainter& painter, Clock::TimePoint) {
    // Only around the card: the card itself is opaque and drawn below the layer.
    const QPainterPath shape = Drawing::roundedRect(QRectF(rect()), cornerRadius);
    QPainterPath outside;
    // The outer edge lies 2 beyond the overflow area, so this clip cuts the shadow only at the
    // card's own shape.
    outside.addRect(overflowRect({}).adjusted(-2, -2, 2, 2));
    painter.save();
    painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
    Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(environment().appearance), shadowRadius,
                        shadowOffset);
    painter.restore();
}

void SettingsCard::resizeEvent(QResizeEvent* event) {
    overflowChanged();
    PaintedView::resizeEvent(event);
}

} // namespace corvelle
