#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <map>

namespace corvelle {

class PaintedView;

// A transparent layer over a whole window that draws what views draw outside their own
// rectangle: focus rings around controls, the pulsing halo of a status dot. Qt clips every widget
// to its rectangle, and a ring drawn inside would shift the control in its layout; drawn here,
// controls keep the size the layout gives them. The layer stays the window's topmost child,
// takes no pointer events and is invisible to assistive technologies. Each view's drawing is
// clipped to the scroll views around it. Main thread only.
class OverflowLayer : public QWidget {
    Q_OBJECT
public:
    // The layer of `view`'s window, made on first use.
    static OverflowLayer& of(QWidget* view);
    // The layer of `view`'s window if it has one.
    static OverflowLayer* find(QWidget* view);

    // Called by a view after it painted: what it draws outside now covers `rect` (view
    // coordinates; empty for nothing) and `changed` says whether that drawing differs from what
    // the layer shows. Repaints only what changed, so a view and the layer never repaint each
    // other in a loop.
    void refresh(PaintedView* view, const QRectF& rect, bool changed);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit OverflowLayer(QWidget* window);
    // The part of the window a view's drawing may show in: the scroll views around it.
    QRectF clipRect(const PaintedView* view) const;
    QRectF mapped(const PaintedView* view, const QRectF& rect) const;
    // Follows views that moved without repainting (a scrolled page moves its content by copying).
    void recheck();

    struct Entry {
        QPointer<PaintedView> view;
        QRectF local; // view coordinates
        QRectF shown; // layer coordinates
    };
    std::map<const PaintedView*, Entry> entries_;
    bool recheckPending_ = false;
};

} // namespace corvelle
