#include "CorvelleOverlay/AnimatedRootView.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <tuple>

namespace corvelle {

namespace {

// What a root view lays itself out for; the rest of the environment (the desktop's reduce
// motion, which the overlay's models follow) leaves its layout alone.
auto look(const EnvironmentValues& environment) {
    return std::tie(environment.appearance, environment.snapshot, environment.translucent);
}

} // namespace

AnimatedRootView::AnimatedRootView(Clock& clock, QWidget* parent) : PaintedView(parent), clock_(clock) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // A panel is drawn light, live and translucent until told otherwise.
    EnvironmentScope::on(this).batch([&](EnvironmentScope& scope) {
        scope.setClock(&clock);
        scope.setAppearance(environment_.appearance);
        scope.setSnapshot(environment_.snapshot);
        scope.setTranslucent(environment_.translucent);
    });
}

AnimatedRootView::~AnimatedRootView() = default;

void AnimatedRootView::setEnvironment(const EnvironmentValues& environment) {
    EnvironmentScope::on(this).batch([&](EnvironmentScope& scope) {
        scope.setAppearance(environment.appearance);
        scope.setSnapshot(environment.snapshot);
        scope.setTranslucent(environment.translucent);
    });
}

QImage AnimatedRootView::render(Clock::TimePoint now, double scale) {
    return Drawing::renderImage(size(), scale, [&](QPainter& painter) { paintAt(painter, now); });
}

QStringList AnimatedRootView::accessibleActionNames() const {
    return accessiblePress() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
}

void AnimatedRootView::doAccessibleAction(const QString& name) {
    if (name != QAccessibleActionInterface::pressAction())
        return;
    if (const auto press = accessiblePress())
        press();
}

void AnimatedRootView::paint(QPainter& painter, Clock::TimePoint now) {
    // The view sets the hints it draws with itself, as when rendering into an image.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
    paintAt(painter, now);
    // Unblended, the window shows the points this frame drew, at this frame's instant: a shape
    // taken a moment later, or before the frame, would show points not drawn yet, in black.
    QBackingStore* store = backingStore();
    const bool onScreen =
        store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    if (onScreen && !environment_.translucent)
        painted_ = drawnRegion(size(), now);
}

bool AnimatedRootView::event(QEvent* event) {
    if (event->type() == QEvent::Hide || (EnvironmentScope::isChange(event) && environment().translucent))
        painted_.reset();
    if (!EnvironmentScope::isChange(event))
        return PaintedView::event(event);
    const EnvironmentValues was = environment_;
    environment_ = environment();
    if (look(environment_) != look(was))
        environmentChanged();
    update();
    return QWidget::event(event);
}

void AnimatedRootView::paintEvent(QPaintEvent* event) {
    PaintedView::paintEvent(event);
    // Without blending the window shows only what this frame drew.
    if (!environment_.translucent)
        emit shapeChanged();
}

void AnimatedRootView::changed(const std::optional<QRegion>& parts) {
    emit shapeChanged();
    keepTicking();
    if (parts)
        updateParts(*parts);
    else
        update();
    announcePartsChange();
}

} // namespace corvelle
