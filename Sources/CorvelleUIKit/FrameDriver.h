#pragma once

#include "CorvelleUIKit/Motion.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace corvelle {

// The one frame source of a window (overlay panels included): every running animation of the
// window advances on its frames, and the frames stop once nothing moves. Frames run only while
// the window is shown, so off-screen renders and hidden windows cost nothing; an animation
// followed while the window is hidden gets its frames once the window shows. Main thread only.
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

    bool isFollowing(const void* key) const { return followed_.count(key) != 0; }
    bool isRunning() const;
    // One frame now; the frame source calls it.
    void frame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameDriver(QWidget* window);
    void run();

    struct Entry {
        QPointer<QObject> owner;
        std::function<bool()> frame;
        quint64 serial = 0;
    };
    QWidget* window_;
    FrameTicker* ticker_;
    std::map<const void*, Entry> followed_;
    quint64 serial_ = 0;
    bool starting_ = false;
};

} // namespace corvelle
