/*
 * Draws the brand tile as a widget of fixed size and builds page labels in the system font.
 */
#include "CorvelleAppUI/MainWindow/MainWindowParts.h"

#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/Theme/BrandMark.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

BrandTileView::BrandTileView(double size, QWidget* parent) : PaintedView(parent), size_(size) {
    // Rounds up, so a size of 22.5 gets a 23 by 23 widget and the tile, still painted at 22.5, is
    // not clipped.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void BrandTileView::paint(QPainter& painter, Clock::TimePoint) {
    BrandTile(size_).paint(painter, QPointF(0, 0), environment().appearance);
}

// The label is created without a parent, so the caller has to put it into a layout or otherwise
// own it.
ThemedLabel* pageText(const QString& text, double size, QFont::Weight weight, ForegroundStyle foreground,
                      bool wraps) {
    return new ThemedLabel(text, ThemedLabel::systemFont(size, weight), std::move(foreground), wraps);
}

} // namespace corvelle
