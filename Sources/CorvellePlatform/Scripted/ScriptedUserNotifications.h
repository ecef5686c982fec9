#pragma once

#include "CorvellePlatform/UserNotifications.h"

#include <QList>
#include <utility>

namespace corvelle {

// Keeps every notice posted, as title and body.
class ScriptedUserNotifications final : public UserNotifications {
public:
    void post(const QString& title, const QString& body) override { posted.append({title, body}); }
    QList<std::pair<QString, QString>> posted;
};

} // namespace corvelle
