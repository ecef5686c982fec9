#include "CorvelleAppUI/Support/WidgetSnapshot.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace corvelle::WidgetSnapshot {

namespace {

void showOffScreen(QWidget* window) {
    if (!window->isVisible()) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
    }
    // Layout requests are posted events.
    QCoreApplication::sendPostedEvents();
    if (QLayout* layout = window->layout())
        layout->activate();
}

QImage paintOnce(QWidget* window, double scale) {
    QImage image((QSizeF(window->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

void sizeToFit(QWidget* window, std::optional<int> width) {
    showOffScreen(window);
    const int w = width.value_or(window->sizeHint().width());
    int h = window->sizeHint().height();
    if (window->hasHeightForWidth())
        h = window->heightForWidth(w);
    else if (QLayout* layout = window->layout(); layout && layout->hasHeightForWidth())
        h = layout->totalHeightForWidth(w);
    window->resize(w, std::max(h, 1));
    QCoreApplication::sendPostedEvents();
}

QImage render(QWidget* window, double scale) {
    showOffScreen(window);
    // The first pass lets views register what they draw outside themselves with the window's
    // overflow layer, which the second pass then draws.
    paintOnce(window, scale);
    QCoreApplication::sendPostedEvents();
    return paintOnce(window, scale);
}

} // namespace corvelle::WidgetSnapshot
