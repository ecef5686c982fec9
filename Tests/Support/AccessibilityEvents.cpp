/*
 * Registers a libatspi listener for one kind of event and keeps plain copies of what arrives. The
 * callback appends to a vector in the heap-allocated Listener, whose address libatspi holds as
 * user data, so it must stay in place until the destructor deregisters it. Events reach the vector
 * only when the default main context runs, which heard() sees to itself.
 */
#include "Support/AccessibilityEvents.h"

#include <atspi/atspi.h>

namespace corvelle::testing {

struct AccessibilityEvents::Listener {
    std::string kind;
    AtspiEventListener* listener = nullptr;
    bool registered = false;
    std::vector<Event> heard;

    static void receive(AtspiEvent* event, void* self) {
        Event seen;
        const std::string type = event->type ? event->type : "";
        // In "object:children-changed:remove" the last colon is at 23, so the detail starts at 24;
        // without a colon, npos + 1 wraps to 0 and the whole type is kept.
        seen.detail = type.substr(type.rfind(':') + 1);
        if (event->source) {
            gchar* name = atspi_accessible_get_name(event->source, nullptr);
            seen.sourceName = name ? name : "";
            g_free(name);
            seen.process = pid_t(atspi_accessible_get_process_id(event->source, nullptr));
        }
        static_cast<Listener*>(self)->heard.push_back(std::move(seen));
        // The callback owns the event it is handed.
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
};

AccessibilityEvents::AccessibilityEvents(const std::string& kind) : listener_(std::make_unique<Listener>()) {
    atspi_init();
    listener_->kind = kind;
    listener_->listener = atspi_event_listener_new(&Listener::receive, listener_.get(), nullptr);
    listener_->registered = atspi_event_listener_register(listener_->listener, kind.c_str(), nullptr);
}

AccessibilityEvents::~AccessibilityEvents() {
    if (listener_->registered)
        atspi_event_listener_deregister(listener_->listener, listener_->kind.c_str(), nullptr);
    g_object_unref(listener_->listener);
}

bool AccessibilityEvents::isRegistered() const {
    return listener_->registered;
}

const std::vector<AccessibilityEvents::Event>& AccessibilityEvents::heard() {
    // libatspi delivers on the default main context.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return listener_->heard;
}

} // namespace corvelle::testing
