#include "CorvelleUIKit/FrameDriver.h"

#include <QCoreApplication>
#include <QEvent>
#include <ctime>
#include <vector>

namespace corvelle {

namespace {

// Posted after the frame's paint: the window's update request is posted at low priority, this
// lower still.
const QEvent::Type afterFrameEvent = QEvent::Type(QEvent::registerEventType());
constexpr int afterFramePriority = Qt::LowEventPriority - 1;

// Processor time of the calling thread: what a frame cost the main thread, whatever else the
// machine runs.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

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
    if (!hasWork())
        ticker_->halt();
}

void FrameDriver::prepare(QObject* owner, std::function<void()> work) {
    preparations_.push_back({QPointer<QObject>(owner), std::move(work)});
    run();
}

void FrameDriver::dropPreparations(const QObject* owner) {
    std::erase_if(preparations_, [owner](const Preparation& p) { return p.owner == owner; });
    if (!hasWork())
        ticker_->halt();
}

bool FrameDriver::isRunning() const {
    return ticker_->state() == QAbstractAnimation::Running;
}

void FrameDriver::run() {
    if (!window_->isVisible() || !hasWork() || isRunning())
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
    frameStart_ = threadSeconds();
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
    if (!preparations_.empty() && !afterFramePosted_ && window_->isVisible()) {
        afterFramePosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(afterFrameEvent), afterFramePriority);
    }
    if (!hasWork() || !window_->isVisible())
        ticker_->halt();
}

void FrameDriver::prepareAfterFrame() {
    afterFramePosted_ = false;
    std::erase_if(preparations_, [](const Preparation& p) { return p.owner.isNull(); });
    if (!preparations_.empty() && window_->isVisible() && threadSeconds() - frameStart_ < quietWork) {
        // Taken off first: the work may queue more, or drop what its owner queued.
        const std::function<void()> work = std::move(preparations_.front().work);
        preparations_.pop_front();
        work();
    }
    if (!hasWork())
        ticker_->halt();
}

bool FrameDriver::event(QEvent* event) {
    if (event->type() == afterFrameEvent) {
        prepareAfterFrame();
        return true;
    }
    return QObject::event(event);
}

bool FrameDriver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show)
        run();
    return QObject::eventFilter(watched, event);
}

} // namespace corvelle
