#pragma once

#include "CorvellePlatform/Linux/AtspiCalls.h"

#include <QObject>
#include <algorithm>
#include <deque>
#include <functional>
#include <string>

namespace corvelle {

// The accessibility events of the desktop, taken from libatspi's callbacks (which may come in the
// middle of any blocking call) and handed on from the event loop, so that nothing runs in the
// middle of a read. Main thread only.
//
// An event about an object that is being destroyed holds no reference to it: libatspi announces
// the end of an object ("object:state-changed:defunct") while its last reference is released, and
// a reference taken then would bring the object back, so that releasing it again announces its end
// again, and again. Such events carry the object's identity (connection and path) only.
class AtspiEventQueue {
public:
    struct Event {
        enum class Kind { atspi, nameLost };
        Kind kind = Kind::atspi;
        std::string type;
        int detail1 = 0;
        // The object the event is about; none for a destroyed object and for a lost name.
        AccessibleRef source;
        // The connection the event came from (for nameLost: the name that lost its owner) and the
        // object's path.
        std::string busName;
        std::string path;

        bool isDefunct() const;
    };
    using Handler = std::function<void(const std::deque<Event>& events)>;

    // `handler` gets each batch of events in their order, from the event loop.
    explicit AtspiEventQueue(Handler handler);

    // An event as libatspi handed it to a listener (which keeps ownership of it).
    static Event fromAtspi(const AtspiEvent& event);
    // A connection that left the bus.
    static Event nameLost(const std::string& busName);

    void enqueue(Event event);
    std::size_t pending() const { return queue_.size(); }
    bool anyPending(const std::function<bool(const Event&)>& which) const {
        return std::any_of(queue_.begin(), queue_.end(), which);
    }

private:
    void deliver();

    Handler handler_;
    std::deque<Event> queue_;
    bool scheduled_ = false;
    // Queued deliveries end with the queue.
    QObject context_;
};

} // namespace corvelle
