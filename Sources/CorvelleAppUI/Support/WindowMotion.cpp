/*
 * Shares one frame ticker among the animating widgets of a window. follow() records a widget with
 * its question and starts the ticker; tick() repaints the recorded widgets, drops the finished
 * ones and halts when none are left or the window is hidden.
 */
#include "CorvelleAppUI/Support/WindowMotion.h"

#include <vector>

namespace corvelle {

WindowMotion::WindowMotion(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("WindowMotion"));
    ticker_ = std::make_unique<FrameTicker>([this] { tick(); });
}

WindowMotion& WindowMotion::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* found = window->findChild<WindowMotion*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new WindowMotion(window);
}

void WindowMotion::follow(QWidget* widget, std::function<bool()> isAnimating) {
    followed_[widget] = {QPointer<QWidget>(widget), std::move(isAnimating)};
    if (window_->isVisible())
        ticker_->run();
}

bool WindowMotion::isRunning() const {
    return ticker_->state() == QAbstractAnimation::Running;
}

void WindowMotion::tick() {
    // Collected and erased after the loop, because erasing the current entry would invalidate the
    // iterator.
    std::vector<QWidget*> finished;
    for (auto& [key, entry] : followed_) {
        QWidget* widget = entry.first.data();
        if (!widget) {
            finished.push_back(key);
            continue;
        }
        // The repaint comes before the question, so the frame that ends an animation is still
        // drawn.
        widget->update();
        if (!entry.second())
            finished.push_back(key);
    }
    for (QWidget* key : finished)
        followed_.erase(key);
    if (followed_.empty() || !window_->isVisible())
        ticker_->halt();
}

} // namespace corvelle
