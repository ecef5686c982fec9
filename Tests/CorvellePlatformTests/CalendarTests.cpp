/*
 * Checks where a Calendar places the start of a week and of a day, for several first weekdays and
 * time zones. Both the moment and the expected start are written in UTC, so a zone's offset shows
 * as a shifted hour in the expected value. One table drives the week cases; single checks cover an
 * invalid moment and the start of a day.
 */
#include "CorvellePlatform/Calendar.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

QDateTime utc(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

TEST(Calendar, WeekStartsFollowTheFirstWeekdayAndTheTimeZone) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        Qt::DayOfWeek first;
        QTimeZone zone;
        QDateTime moment;
        QDateTime start;
    };
    // 2026-12-14 is a Monday.
    const Case cases[] = {
        {Qt::Monday, QTimeZone::utc(), utc(2026, 12, 14, 0, 0), utc(2026, 12, 14)},
        {Qt::Monday, QTimeZone::utc(), utc(2026, 12, 13, 23, 59), utc(2026, 12, 7)},
        {Qt::Sunday, QTimeZone::utc(), utc(2026, 12, 13, 23, 59), utc(2026, 12, 13)},
        {Qt::Sunday, QTimeZone::utc(), utc(2026, 12, 19, 12, 0), utc(2026, 12, 13)},
        {Qt::Saturday, QTimeZone::utc(), utc(2026, 12, 18, 12, 0), utc(2026, 12, 12)},
        // Late Sunday in UTC is already Monday in Berlin: a new week there.
        {Qt::Monday, berlin, utc(2026, 12, 13, 23, 30), utc(2026, 12, 13, 23, 0)},
        // A week across the spring clock change starts at local midnight before it.
        {Qt::Monday, berlin, utc(2026, 4, 1, 12, 0), utc(2026, 3, 29, 22, 0)},
        {Qt::Monday, berlin, utc(2026, 3, 29, 12, 0), utc(2026, 3, 22, 23, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODate).toStdString());
        Calendar calendar{QCalendar(), c.first, c.zone};
        EXPECT_EQ(calendar.startOfWeek(c.moment), c.start);
    }
    EXPECT_EQ(Calendar{}.startOfWeek(QDateTime()), std::nullopt);
    // At 23:30 UTC Berlin, an hour ahead in winter, is already at 00:30 on the 14th, a day that
    // began at 23:00 UTC. The outer parentheses keep the braces' commas from splitting the macro's
    // arguments.
    EXPECT_EQ((Calendar{QCalendar(), Qt::Monday, berlin}.startOfDay(utc(2026, 12, 13, 23, 30))),
              utc(2026, 12, 13, 23, 0));
}

} // namespace
} // namespace corvelle
