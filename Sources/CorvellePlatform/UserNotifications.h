#pragma once

#include <QString>

namespace corvelle {

// Notices the desktop shows the user. Posting never waits: whether the desktop can show one is
// found out on the way, and a desktop that cannot gets nothing. Main thread only.
class UserNotifications {
public:
    virtual ~UserNotifications() = default;

    // Shows a notice at once, when the desktop can; `body` may be empty.
    virtual void post(const QString& title, const QString& body) = 0;
};

} // namespace corvelle
