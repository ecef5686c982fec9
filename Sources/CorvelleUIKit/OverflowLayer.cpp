/*
 * Keeps, for each view that draws outside itself, the area it asked for and the part of it that
 * shows, and paints those parts above the window's other children. Views report through refresh();
 * moves, resizes, shows and hides of a view or its ancestors lead to recheck(), which recomputes
 * the visible parts without the view painting. Both only mark areas dirty, and paintEvent() then
 * calls back into each view to draw.
 */
#include "CorvelleUIKit/OverflowLayer.h"

#include "CorvelleUIKit/PaintedView.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QPainter>
#include <cmath>
#include <vector>

namespace corvelle {

namespace {

// Rounds out to whole pixels plus one for antialiased edges: x 10.4 to 30.6 becomes 10 to 31, then
// 9 to 32. An empty rectangle stays empty, so update() with it repaints nothing.
QRect outward(const QRectF& rect) {
    return rect.isEmpty() ? QRect() : rect.toAlignedRect().adjusted(-1, -1, 1, 1);
}

} // namespace

OverflowLayer::OverflowLayer(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("OverflowLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
}

OverflowLayer& OverflowLayer::of(QWidget* view) {
    if (OverflowLayer* found = find(view))
        return *found;
    // The window owns the layer as its Qt parent and deletes it.
    return *new OverflowLayer(view->window());
}

OverflowLayer* OverflowLayer::find(QWidget* view) {
    return view->window()->findChild<OverflowLayer*>(QString(), Qt::FindDirectChildrenOnly);
}

QRectF OverflowLayer::mapped(const PaintedView* view, const QRectF& rect) const {
    if (rect.isEmpty())
        return {};
    return rect.translated(view->mapTo(parentWidget(), QPoint(0, 0))).intersected(clipRect(view));
}

void OverflowLayer::refresh(PaintedView* view, const QRectF& rect, bool changed) {
    const QRectF shown = mapped(view, rect);
    auto found = entries_.find(view);
    const bool isNew = found == entries_.end();
    const QRectF before = isNew ? QRectF() : found->second.shown;
    if (shown.isEmpty()) {
        if (!isNew) {
            entries_.erase(found);
            update(outward(before));
        }
        return;
    }
    entries_[view] = {QPointer<PaintedView>(view), rect, shown};
    // Ancestors are watched too, since moving one shifts the view in the window without a move
    // event for the view itself.
    if (isNew)
        for (QWidget* w = view; w && w != parentWidget(); w = w->parentWidget())
            w->installEventFilter(this);
    if (before != shown || changed) {
        // The old area is repainted too, or a ring that moved or shrank would leave traces there.
        update(outward(before));
        update(outward(shown));
    }
}

void OverflowLayer::recheck() {
    // Cleared first, so that a later event can queue another pass.
    recheckPending_ = false;
    for (auto& [key, entry] : entries_) {
        const PaintedView* view = entry.view.data();
        const QRectF shown = view && view->isVisible() ? mapped(view, entry.local) : QRectF();
        if (shown != entry.shown) {
            update(outward(entry.shown));
            update(outward(shown));
            // An entry that is hidden or scrolled out stays with an empty `shown`, so a later pass
            // can bring it back from `local`.
            entry.shown = shown;
        }
    }
}

QRectF OverflowLayer::clipRect(const PaintedView* view) const {
    QRectF clip = rect();
    // Nested scroll areas each narrow the clip: a viewport spanning y 50 to 250 cuts a ring
    // spanning 240 to 260 at 250.
    for (const QWidget* w = view->parentWidget(); w && w != parentWidget(); w = w->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            clip &= QRectF(w->mapTo(parentWidget(), QPoint(0, 0)), QSizeF(w->size()));
    }
    return clip;
}

void OverflowLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Erased after the loop, because erasing the current entry would invalidate the iterator. The
    // keys may point to deleted views, so they are only compared, while the QPointer tells whether
    // the view lives.
    std::vector<const PaintedView*> gone;
    for (auto& [key, entry] : entries_) {
        PaintedView* view = entry.view.data();
        if (!view || view->window() != parentWidget()) {
            gone.push_back(key);
            continue;
        }
        if (entry.shown.isEmpty() || !view->isVisible())
            continue;
        painter.save();
        // Set before the translation, because `shown` is in layer coordinates while the view draws
        // in its own.
        painter.setClipRect(entry.shown);
        painter.translate(view->mapTo(parentWidget(), QPoint(0, 0)));
        view->paintOverflowNow(painter);
        painter.restore();
    }
    for (const PaintedView* key : gone)
        entries_.erase(key);
}

bool OverflowLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parentWidget()) {
        const auto type = event->type();
        // A burst of events, as when a layout moves many views, queues a single pass.
        if (!recheckPending_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                                 type == QEvent::Hide)) {
            recheckPending_ = true;
            QMetaObject::invokeMethod(this, &OverflowLayer::recheck, Qt::QueuedConnection);
        }
    } else {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != this &&
                 static_cast<QChildEvent*>(event)->child()->isWidgetType())
            raise(); // stays above children added later
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvelle
