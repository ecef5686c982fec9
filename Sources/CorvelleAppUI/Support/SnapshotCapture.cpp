#include "CorvelleAppUI/Support/SnapshotCapture.h"

#include "CorvelleAppUI/Support/WidgetSnapshot.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/OverflowLayer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace corvelle::SnapshotCapture {

namespace {

// Views follow their stores and a new environment in a later turn of the event loop (the stores
// announce a change before they store it); a few turns let every such refresh run.
// The window is never painted for a screen: its update requests are dropped, so the only drawing
// is the picture's.
void settle(QWidget* window) {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::removePostedEvents(window, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::removePostedEvents(window, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }
}

void layOut(QWidget* window, int width, std::optional<int> height) {
    if (height) {
        WidgetSnapshot::sizeToFit(window, width);
        window->resize(width, *height);
        QCoreApplication::sendPostedEvents();
    } else {
        WidgetSnapshot::sizeToFit(window, width);
    }
}

} // namespace

QImage capture(std::unique_ptr<QWidget> view, Appearance appearance, int width, std::optional<int> height,
               const std::function<void(EnvironmentScope&)>& configure) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view.release());
    EnvironmentScope& scope = EnvironmentScope::on(window.get());
    scope.setAppearance(appearance);
    scope.setSnapshot(true);
    if (configure)
        configure(scope);
    layOut(window.get(), width, height);
    settle(window.get());
    layOut(window.get(), width, height);

    const QColor paper = Theme::paper().resolved(appearance);
    const QSize pixels = (QSizeF(window->size()) * scale).toSize();
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(scale);
    // With the window's overflow layer made first (the topmost child, drawn last), what views
    // draw outside themselves (focus rings, halos) is registered while they paint and drawn in
    // the same pass.
    OverflowLayer::of(window.get());
    image.fill(paper);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace corvelle::SnapshotCapture
