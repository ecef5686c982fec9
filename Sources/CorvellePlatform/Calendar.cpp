/*
 * Finds where days and weeks begin by moving a moment into the calendar's time zone and working on
 * its date.
 */
#include "CorvellePlatform/Calendar.h"

#include <QLocale>

namespace corvelle {

Calendar Calendar::current() {
    return Calendar{QCalendar(), QLocale::system().firstDayOfWeek(), QTimeZone::systemTimeZone()};
}

QDateTime Calendar::startOfDay(const QDateTime& moment) const {
    return moment.toTimeZone(timeZone).date().startOfDay(timeZone);
}

std::optional<QDateTime> Calendar::startOfWeek(const QDateTime& moment) const {
    if (!moment.isValid())
        return std::nullopt;
    const QDate day = moment.toTimeZone(timeZone).date();
    const int weekday = system.dayOfWeek(day);
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    // Adding 7 keeps the remainder from going negative: with Sunday (7) as first day, a Wednesday
    // (3) gives (3 - 7 + 7) % 7 = 3 days back.
    const int daysIntoWeek = (weekday - static_cast<int>(firstDayOfWeek) + 7) % 7;
    const QDateTime start = day.addDays(-daysIntoWeek).startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

} // namespace corvelle
