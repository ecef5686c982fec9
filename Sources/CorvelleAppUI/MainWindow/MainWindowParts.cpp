#include "CorvelleAppUI/MainWindow/MainWindowParts.h"

#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

SymbolView::SymbolView(QString name, double pointSize, Symbols::Weight weight, ForegroundStyle foreground,
                       QSize box, QWidget* parent)
    : PaintedView(parent), name_(std::move(name)), pointSize_(pointSize), weight_(weight),
      foreground_(std::move(foreground)) {
    if (box.isEmpty()) {
        const QSizeF natural = Symbols::size(name_, pointSize_);
        box = QSize(int(std::ceil(natural.width())), int(std::ceil(natural.height())));
    }
    setFixedSize(box);
}

void SymbolView::setName(QString name) {
    if (name == name_)
        return;
    name_ = std::move(name);
    update();
}

void SymbolView::setForeground(ForegroundStyle foreground) {
    if (foreground == foreground_)
        return;
    foreground_ = std::move(foreground);
    update();
}

void SymbolView::paint(QPainter& painter, Clock::TimePoint) {
    const EnvironmentValues values = environment();
    Symbols::paint(painter, name_, QRectF(rect()), pointSize_, weight_,
                   foreground_.resolve(values.appearance, values.foreground));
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
