#include "CorvellePlatform/Linux/AtspiEventQueue.h"

#include <QCoreApplication>

namespace corvelle {

namespace {
constexpr std::string_view defunct = "object:state-changed:defunct";
}

bool AtspiEventQueue::Event::isDefunct() const {
    return kind == Kind::atspi && type.compare(0, defunct.size(), defunct) == 0;
}

AtspiEventQueue::AtspiEventQueue(Handler handler) : handler_(std::move(handler)) {}

AtspiEventQueue::Event AtspiEventQueue::fromAtspi(const AtspiEvent& event) {
    Event queued;
    queued.type = event.type ? event.type : "";
    queued.detail1 = event.detail1;
    queued.busName = AtspiCalls::busNameOf(event.source);
    queued.path = AtspiCalls::pathOf(event.source);
    if (!queued.isDefunct())
        queued.source = AccessibleRef::retain(event.source);
    return queued;
}

AtspiEventQueue::Event AtspiEventQueue::nameLost(const std::string& busName) {
    Event queued;
    queued.kind = Event::Kind::nameLost;
    queued.busName = busName;
    return queued;
}

void AtspiEventQueue::enqueue(Event event) {
    queue_.push_back(std::move(event));
    if (scheduled_ || !QCoreApplication::instance())
        return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        &context_, [this] { deliver(); }, Qt::QueuedConnection);
}

void AtspiEventQueue::deliver() {
    scheduled_ = false;
    // Only what has arrived so far: handling may block on a call during which more arrives, and
    // that waits for the next delivery. The handler may end the queue; the batch is its own.
    std::deque<Event> arrived;
    arrived.swap(queue_);
    const Handler handler = handler_;
    handler(arrived);
}

} // namespace corvelle
