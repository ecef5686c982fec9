#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>

namespace corvelle {

// An action run once on a later turn of the event loop however often it is asked for before
// then. The stores announce a change before they store it, so a view reads them a turn later,
// and the changes of one turn share one run. Keep it as a member of `context`: a run still
// queued when the context goes is dropped with it.
class NextTurnCall {
public:
    NextTurnCall(QObject* context, std::function<void()> action)
        : context_(context), action_(std::move(action)) {}
    NextTurnCall(const NextTurnCall&) = delete;
    NextTurnCall& operator=(const NextTurnCall&) = delete;

    void schedule() {
        if (scheduled_)
            return;
        scheduled_ = true;
        QMetaObject::invokeMethod(
            context_,
            [this] {
                scheduled_ = false;
                action_();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* context_;
    std::function<void()> action_;
    bool scheduled_ = false;
};

} // namespace corvelle
