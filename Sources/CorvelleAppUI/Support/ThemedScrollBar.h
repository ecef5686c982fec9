#pragma once

#include <QScrollBar>

namespace corvelle {

// A vertical scroll bar drawn in the window's appearance: a slim rounded thumb of Theme.ink on
// no track, without arrow buttons, stronger while the pointer is on it or drags it. The style's
// own bar follows the desktop's palette, which is light in a dark window and off-screen.
//
//   scrollArea->setVerticalScrollBar(new ThemedScrollBar);
class ThemedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ThemedScrollBar(QWidget* parent = nullptr);

    // The bar's width beside the view it scrolls.
    static constexpr int extent = 12;
    // The thumb inside it: its width and its gap to the bar's edges.
    static constexpr int thumbWidth = 6;
    static constexpr int inset = 3;
    // The thumb where it stands now, in the bar's coordinates; empty when there is nothing to scroll.
    QRect thumbRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvelle
