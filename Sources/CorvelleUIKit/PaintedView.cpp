#include "CorvelleUIKit/PaintedView.h"

#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/OverflowLayer.h"

#include <QBackingStore>
#include <QHelpEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

namespace corvelle {

PaintedView::PaintedView(QWidget* parent) : QWidget(parent) {
    ViewAccessibility::install();
}

void PaintedView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Frames follow what the window shows, not what a render into a picture draws.
    QBackingStore* store = backingStore();
    const bool onScreen =
        store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    const Clock::TimePoint at = onScreen && frameAt_ ? *frameAt_ : now();
    if (onScreen) {
        // Part of the view repainted outside its frames shows a later instant there than
        // elsewhere: the next frame repaints it whole.
        if (frameAt_ || (QRegion(rect()) - event->region()).isEmpty())
            shownAt_ = at;
        else
            shownAt_.reset();
        frameAt_.reset();
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paint(painter, at);
    painter.end();
    const bool animating = isAnimating(at);
    const QRectF overflow = overflowRect(at);
    if (OverflowLayer* layer = OverflowLayer::find(this)) {
        if (!overflow.isEmpty() || hasOverflow_) {
            layer->refresh(this, overflow, overflowDirty_ || animating || wasAnimating_);
            hasOverflow_ = !overflow.isEmpty();
            overflowDirty_ = false;
        }
    } else if (!overflow.isEmpty()) {
        // The window's first drawing outside a view: the layer is made after this paint (not
        // inside it), and the view paints again to fill it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                OverflowLayer::of(this);
                overflowDirty_ = true;
                update();
            },
            Qt::QueuedConnection);
    }
    wasAnimating_ = animating;
    if (animating)
        followFrames();
}

void PaintedView::hideEvent(QHideEvent* event) {
    // Shown again, the view is repainted whole at its own instant, not at a frame it never painted.
    shownAt_.reset();
    frameAt_.reset();
    QWidget::hideEvent(event);
}

void PaintedView::keepTicking() {
    if (isVisible() && isAnimating(now()))
        followFrames();
}

void PaintedView::updateParts(const QRegion& region) {
    repaintAt(now(), region);
}

void PaintedView::repaintAt(Clock::TimePoint at, const QRegion& region) {
    const QRegion whole(rect());
    const QRegion changed = shownAt_ ? (region | changedRegion(*shownAt_, at)) & whole : whole;
    if (changed == whole) {
        frameAt_.reset();
        update();
    } else if (!changed.isEmpty()) {
        frameAt_ = at;
        update(changed);
    }
}

void PaintedView::followFrames() {
    QPointer<PaintedView> self(this);
    FrameDriver::of(this).follow(this, this, [self] { return self && self->frame(); });
}

bool PaintedView::frame() {
    const Clock::TimePoint at = now();
    repaintAt(at, {});
    return isAnimating(at);
}

QRegion PaintedView::regionAround(const std::vector<QRectF>& areas) const {
    QRegion region;
    for (const QRectF& area : areas)
        region += area.toAlignedRect().adjusted(-1, -1, 1, 1);
    region &= rect();
    // The raster engine clips to one rectangle far faster than to a list of them: areas that
    // nearly fill their bounds are repainted as those bounds.
    auto size = [](const QRect& r) { return double(r.width()) * r.height(); };
    double covered = 0;
    for (const QRect& part : region)
        covered += size(part);
    return size(region.boundingRect()) <= 1.5 * covered ? QRegion(region.boundingRect()) : region;
}

bool PaintedView::event(QEvent* event) {
    if (EnvironmentScope::isChange(event)) {
        environmentChanged();
        update();
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const QString tip = toolTipAt(help->pos()); !tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, this);
            showsPartTip_ = true;
            return true;
        }
        // Off the parts with tips: theirs goes, and the widget's own tooltip (if any) shows.
        if (showsPartTip_) {
            QToolTip::hideText();
            showsPartTip_ = false;
        }
    }
    return QWidget::event(event);
}

void PaintedView::announceNameChange() {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PaintedView::announceStateChange(const QAccessible::State& changed) {
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PaintedView::announcePartsChange() {
    ViewAccessibility::update(this);
}

} // namespace corvelle
