#pragma once

#include "CorvelleUIKit/Motion.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace corvelle {

// The one frame source of a window (overlay panels included): every running animation of the
// window advances on its frames, and the frames stop once nothing moves. Frames run only while
// the window is shown, so off-screen renders and hidden windows cost nothing; an animation
// followed while the window is hidden gets its frames once the window shows.
//
// The driver also keeps the window's work made ahead of its need (a picture a coming moment
// blends, the next page): a small queue of closures, run in the window's quiet frames, one a
// frame. Main thread only.
class FrameDriver : public QObject {
    Q_OBJECT
public:
    // The driver of `widget`'s window, made on first use; it lives as long as the window.
    static FrameDriver& of(QWidget* widget);

    // Runs `frame` on every frame until it answers false. `key` names the animation: following
    // it again replaces the earlier frame function. The animation ends with `owner`.
    void follow(const void* key, QObject* owner, std::function<bool()> frame);
    // Repaints `widget` on every frame while `isAnimating` answers true, then once more.
    void follow(QWidget* widget, std::function<bool()> isAnimating);
    // Ends the animation; harmless when it is not followed, and allowed inside its own frame.
    void unfollow(const void* key);

    // Queues `work` to run in a later quiet frame: one whose own work (its animations and the
    // window's paint, measured in the main thread's processor time) took less than quietWork.
    // It runs once that frame has painted, one closure a frame in the order queued; while work
    // waits and nothing moves, the driver still ticks for it. Work is dropped with `owner`, and
    // the whole queue with the window.
    void prepare(QObject* owner, std::function<void()> work);
    // Drops the work `owner` queued that has not run yet.
    void dropPreparations(const QObject* owner);
    std::size_t preparationsWaiting() const { return preparations_.size(); }
    // The most work a frame may have done and still take a closure of the queue: a closure is a
    // few milliseconds of work, and the two together fit in a frame of 60 a second.
    static constexpr double quietWork = 0.004; // seconds

    bool isFollowing(const void* key) const { return followed_.count(key) != 0; }
    bool isRunning() const;
    // One frame now; the frame source calls it.
    void frame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit FrameDriver(QWidget* window);
    void run();
    // After the frame's paint: one closure of the queue if the frame was quiet.
    void prepareAfterFrame();
    bool hasWork() const { return !followed_.empty() || !preparations_.empty(); }

    struct Entry {
        QPointer<QObject> owner;
        std::function<bool()> frame;
        quint64 serial = 0;
    };
    struct Preparation {
        QPointer<QObject> owner;
        std::function<void()> work;
    };
    QWidget* window_;
    FrameTicker* ticker_;
    std::map<const void*, Entry> followed_;
    std::deque<Preparation> preparations_;
    quint64 serial_ = 0;
    bool starting_ = false;
    // The main thread's processor time when the last frame began, and whether a closure waits
    // for that frame's paint.
    double frameStart_ = 0;
    bool afterFramePosted_ = false;
};

} // namespace corvelle
