#include "CorvelleAppUI/MainWindow/MainWindowParts.h"

#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

SymbolView::SymbolView(QString symbol, double size, Symbols::Weight weight, ForegroundStyle color,
                       double frameWidth, QWidget* parent)
    : PaintedView(parent), symbol_(std::move(symbol)), size_(size), weight_(weight), color_(std::move(color)),
      frameWidth_(frameWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(QString symbol) {
    if (symbol_ == symbol)
        return;
    symbol_ = std::move(symbol);
    updateGeometry();
    update();
}

void SymbolView::setColor(ForegroundStyle color) {
    color_ = std::move(color);
    update();
}

QSize SymbolView::sizeHint() const {
    const QSizeF box = Symbols::size(symbol_, size_);
    const double side = std::max(box.width(), box.height());
    return {int(std::ceil(frameWidth_ > 0 ? frameWidth_ : side)), int(std::ceil(side))};
}

void SymbolView::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    Symbols::paint(painter, symbol_, QRectF(rect()), size_, weight_,
                   color_.resolve(values.appearance, values.foreground));
}

BrandTileView::BrandTileView(double size, QWidget* parent) : PaintedView(parent), size_(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void BrandTileView::paint(QPainter& painter, Clock::TimePoint) {
    BrandTile(size_).paint(painter, QPointF(0, 0), environment().appearance);
}

CoalescedRefresh::CoalescedRefresh(QObject* parent, std::function<void()> refresh)
    : QObject(parent), refresh_(std::move(refresh)) {}

void CoalescedRefresh::request() {
    if (std::exchange(pending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pending_ = false;
            refresh_();
        },
        Qt::QueuedConnection);
}

ThemedLabel* pageText(const QString& text, double size, QFont::Weight weight, ForegroundStyle foreground,
                      bool wraps) {
    return new ThemedLabel(text, ThemedLabel::systemFont(size, weight), std::move(foreground), wraps);
}

} // namespace corvelle
