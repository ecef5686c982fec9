/*
 * Replaces a scroll bar's geometry and painting while QScrollBar keeps its own scrolling logic.
 * One proxy style answers where the groove, thumb and page areas lie, for the mouse handling as
 * well as for thumbRect(). thumbRect() narrows the style's slider to the slim thumb that
 * paintEvent() fills, so a change to the calculation moves the drawn and the dragged thumb
 * together.
 */
#include "CorvelleAppUI/Support/ThemedScrollBar.h"

#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Environment.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace corvelle {

namespace {

// The geometry the bar's mouse handling asks its style for: the whole bar is the groove, with
// no arrow buttons, so a drag moves the thumb that is drawn.
class ScrollBarGeometry final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return ThemedScrollBar::extent;
        if (metric == PM_ScrollBarSliderMin)
            return 32;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // A scroll area lays transient bars over its content; 0 keeps this bar in a strip of its
        // own beside the view.
        if (hint == SH_ScrollBar_Transient)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // The cast gives null when the option is not a slider's, and such calls go to the base
        // style along with the other controls.
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const bool vertical = bar->orientation == Qt::Vertical;
        const QRect groove = bar->rect;
        const int length = vertical ? groove.height() : groove.width();
        const int range = bar->maximum - bar->minimum;
        int thumb = length;
        // The thumb takes the page's share of the whole content: a page of 100, a range of 300 and
        // a length of 200 give 50. A range of 3900 would give 5, which is raised to 32. The lower
        // bound is itself capped at the length, since clamp() needs it no greater than the upper
        // one, and the 64-bit product keeps long content from overflowing.
        if (range > 0)
            thumb = std::clamp(int(qint64(bar->pageStep) * length / (range + bar->pageStep)),
                               std::min(pixelMetric(PM_ScrollBarSliderMin, option, widget), length), length);
        // The thumb travels only the length it leaves free: 50 in a bar of 200 leaves 150, so
        // position 100 of 300 starts at 50.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - thumb, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return vertical ? QRect(groove.left(), groove.top() + from, groove.width(), size)
                            : QRect(groove.left() + from, groove.top(), size, groove.height());
        };
        switch (part) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return along(start, thumb);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + thumb, length - start - thumb);
        default:
            return {};
        }
    }
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& point, const QWidget* widget) const override {
        if (control != CC_ScrollBar)
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (const SubControl part : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(control, option, part, widget).contains(point))
                return part;
        return SC_None;
    }
};

QStyle* barGeometry() {
    // One for every bar, for the life of the program.
    static QStyle* const style = new ScrollBarGeometry;
    return style;
}

} // namespace

ThemedScrollBar::ThemedScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    // setStyle() takes no ownership, so one style can serve several bars and outlive them.
    setStyle(barGeometry());
    setAttribute(Qt::WA_Hover);
    // Without the opaque flag Qt paints what lies behind the bar first, which the missing track
    // relies on.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
}

QRect ThemedScrollBar::thumbRect() const {
    if (maximum() <= minimum())
        return {};
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // In a bar 12 wide the thumb starts at 3 and is 6 wide, leaving 3 on each side; a slider 32
    // high is drawn 26 high.
    return QRect(width() - inset - thumbWidth, slider.top() + inset, thumbWidth, slider.height() - 2 * inset);
}

bool ThemedScrollBar::event(QEvent* event) {
    if (EnvironmentScope::isChange(event) || event->type() == QEvent::HoverEnter ||
        event->type() == QEvent::HoverLeave)
        update();
    return QScrollBar::event(event);
}

void ThemedScrollBar::paintEvent(QPaintEvent*) {
    // No track: the bar shows the paper of the page behind it.
    const QRect thumb = thumbRect();
    if (thumb.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = Theme::ink().resolved(EnvironmentValues::at(this).appearance);
    colour.setAlphaF(isSliderDown() || underMouse() ? 0.45 : 0.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(thumb), thumbWidth / 2.0, thumbWidth / 2.0);
}

} // namespace corvelle
