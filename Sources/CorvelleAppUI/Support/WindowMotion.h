#pragma once

#include "CorvelleUIKit/Motion.h"
#include "CorvellePlatform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace corvelle {

// The one frame driver of a window: every animating view of the window repaints on its frames,
// and the frames stop once nothing moves. Views ask for frames from their paint event while
// their animations run (PaintedView does so); frames run only while the window is shown, so
// off-screen renders and hidden windows cost nothing. Main thread only.
class WindowMotion : public QObject {
    Q_OBJECT
public:
    // The motion of `widget`'s window, made on first use; it lives as long as the window.
    static WindowMotion& of(QWidget* widget);

    // Repaints `widget` on every frame while `isAnimating` answers true for the widget's clock's
    // now, then once more. Asking again replaces the question.
    void follow(QWidget* widget, std::function<bool()> isAnimating);
    bool isRunning() const;

private:
    explicit WindowMotion(QWidget* window);
    void tick();

    QWidget* window_;
    std::unique_ptr<FrameTicker> ticker_;
    std::map<QWidget*, std::pair<QPointer<QWidget>, std::function<bool()>>> followed_;
};

} // namespace corvelle
