#include "CorvelleUIKit/FrameDriver.h"

#include <QEvent>
#include <vector>

namespace corvelle {

FrameDriver::FrameDriver(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("FrameDriver"));
    ticker_ = new FrameTicker([this] { frame(); }, this);
    window_->installEventFilter(this);
}

FrameDriver& FrameDriver::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* found = window->findChild<FrameDriver*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new FrameDriver(window);
}

void FrameDriver::follow(const void* key, QObject* owner, std::function<bool()> frame) {
    followed_[key] = {QPointer<QObject>(owner), std::move(frame), ++serial_};
    run();
}

void FrameDriver::follow(QWidget* widget, std::function<bool()> isAnimating) {
    follow(widget, widget, [widget, isAnimating = std::move(isAnimating)] {
        widget->update();
        return isAnimating();
    });
}

void FrameDriver::unfollow(const void* key) {
    followed_.erase(key);
    if (followed_.empty())
        ticker_->halt();
}

bool FrameDriver::isRunning() const {
    return ticker_->state() == QAbstractAnimation::Running;
}

void FrameDriver::run() {
    if (!window_->isVisible() || followed_.empty() || isRunning())
        return;
    // Qt runs a frame as the ticker starts; the first frame comes from the timer instead, so
    // that follow() never calls back into its caller.
    starting_ = true;
    ticker_->run();
    starting_ = false;
}

void FrameDriver::frame() {
    if (starting_)
        return;
    // A frame function may follow or unfollow animations, its own included.
    std::vector<std::pair<const void*, quint64>> due;
    due.reserve(followed_.size());
    for (const auto& [key, entry] : followed_)
        due.emplace_back(key, entry.serial);
    for (const auto& [key, serial] : due) {
        auto found = followed_.find(key);
        if (found == followed_.end() || found->second.serial != serial)
            continue;
        const bool alive = !found->second.owner.isNull();
        // Copied: the call may replace the entry.
        const std::function<bool()> call = found->second.frame;
        const bool more = alive && call();
        found = followed_.find(key);
        if (!more && found != followed_.end() && found->second.serial == serial)
            followed_.erase(found);
    }
    if (followed_.empty() || !window_->isVisible())
        ticker_->halt();
}

bool FrameDriver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show)
        run();
    return QObject::eventFilter(watched, event);
}

} // namespace corvelle
