#pragma once

#include "CorvelleEngine/Accessibility/FocusRead.h"

#include <functional>

namespace corvelle {

// Why a read was made.
enum class FocusReadOrigin {
    notification, // a workspace or accessibility notification, directly or coalesced
    poll,         // the poll timer, or a refresh the owner asked for
};

// The focus monitor as the suggestion engine holds it.
class FocusMonitoring {
public:
    using UpdateHandler = std::function<void(const FocusRead& read, FocusReadOrigin origin)>;

    virtual ~FocusMonitoring() = default;
    // Called on the main thread with each changed read; set once, before start().
    virtual void setOnUpdate(UpdateHandler handler) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Reads now (only while running) and passes the read on when it changed or when forced;
    // an unavailable read changes nothing.
    virtual void refresh(bool forceNotify, FocusReadOrigin origin) = 0;
};

} // namespace corvelle
