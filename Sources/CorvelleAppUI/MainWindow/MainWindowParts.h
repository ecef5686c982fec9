#pragma once

#include "CorvelleAppUI/Support/ForegroundStyle.h"
#include "CorvelleAppUI/Support/PaintedView.h"
#include "CorvelleShared/Theme/Symbols.h"

#include <QFont>
#include <QObject>
#include <functional>

namespace corvelle {

class ThemedLabel;

// Small pieces the main window's pages share.

// One symbol at a point size and weight, centred in a frame `frameWidth` wide (the symbol's own
// width when 0). Decoration: assistive technologies see an unnamed image.
class SymbolView : public PaintedView {
    Q_OBJECT
public:
    SymbolView(QString symbol, double size, Symbols::Weight weight, ForegroundStyle color,
               double frameWidth = 0, QWidget* parent = nullptr);

    void setSymbol(QString symbol);
    void setColor(ForegroundStyle color);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }

protected:
    void paint(QPainter& painter, Clock::TimePoint now) override;

private:
    QString symbol_;
    double size_;
    Symbols::Weight weight_;
    ForegroundStyle color_;
    double frameWidth_;
};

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

// Runs `refresh` once in the next event-loop turn however often it is requested in this one: the
// shared stores announce a change before they store it, so views read them once they hold it.
class CoalescedRefresh : public QObject {
    Q_OBJECT
public:
    CoalescedRefresh(QObject* parent, std::function<void()> refresh);
    void request();

private:
    std::function<void()> refresh_;
    bool pending_ = false;
};

// A text of a page in the system font.
ThemedLabel* pageText(const QString& text, double size, QFont::Weight weight = QFont::Normal,
                      ForegroundStyle foreground = ForegroundStyle::inherited(), bool wraps = false);

} // namespace corvelle
