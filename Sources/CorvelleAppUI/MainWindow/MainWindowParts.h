#pragma once

#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/CoalescedRefresh.h"
#include "CorvelleUIKit/PaintedView.h"

#include <QFont>
#include <QObject>
#include <functional>

namespace corvelle {

class ThemedLabel;

// Small pieces the main window's pages share.

// The brand tile, `size` points square; decorative.
class BrandTileView : public PaintedView {
    Q_OBJECT
public:
    explicit BrandTileView(double size, QWidget* parent = nullptr);
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    double size_;
};

// A text of a page in the system font.
ThemedLabel* pageText(const QString& text, double size, QFont::Weight weight = QFont::Normal,
                      ForegroundStyle foreground = ForegroundStyle::inherited(), bool wraps = false);

} // namespace corvelle
