/*
 * Fills a line of height 1 from the inset to the right edge: an inset of 52 in a width of 300
 * leaves 248.
 */
#include "CorvelleAppUI/Support/SettingsDivider.h"

#include <QPainter>

namespace corvelle {

SettingsDivider::SettingsDivider(double inset, QWidget* parent) : PaintedView(parent), inset_(inset) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void SettingsDivider::paint(QPainter& painter, Clock::TimePoint) {
    painter.fillRect(QRectF(inset_, 0, width() - inset_, 1),
                     Theme::cardRule().resolved(environment().appearance));
}

} // namespace corvelle
