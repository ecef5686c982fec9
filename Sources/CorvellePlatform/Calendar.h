#pragma once

#include <QCalendar>
#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace corvelle {

// The user's calendar as far as days and weeks go: the calendar system, the first day of the
// week and the time zone. Stores take one at creation, so tests pass a fixed one.
struct Calendar {
    QCalendar system{};
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;
    QTimeZone timeZone = QTimeZone::utc();

    // The system locale's first day of the week and the system time zone, as they are now.
    static Calendar current();

    // First moment of the day that contains the moment, in the calendar's time zone.
    QDateTime startOfDay(const QDateTime& moment) const;
    // First moment of the week that contains the moment; nothing when the calendar cannot place it.
    std::optional<QDateTime> startOfWeek(const QDateTime& moment) const;
};

} // namespace corvelle
