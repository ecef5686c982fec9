#pragma once

#include "CorvelleAppUI/MainWindow/AgentCardContent.h"
#include "CorvellePlatform/Calendar.h"
#include "CorvelleShared/AgentReview/AgentMessageRecord.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace corvelle {

// What one row of the recent AI messages shows. Pure.
struct AgentMessageRowContent {
    QString source; // "Cursor · Slack"
    QString time;   // "4 min ago"
    QString badge;
    QString badgeSymbol;
    AgentsTone tone = AgentsTone::neutral;
    std::optional<QString> reason;
    bool isChanged = false; // the sent text differs from the original

    // The time is told against `now` in the user's calendar (the platform's) and locale.
    AgentMessageRowContent(const AgentMessageRecord& record, const QDateTime& now);
    // "Just now", "12 min ago", "3 hr ago", "Yesterday", "4 days ago", else the month and day.
    static QString relativeTime(const QDateTime& date, const QDateTime& now, const Calendar& calendar,
                                const QLocale& locale = QLocale());

    bool operator==(const AgentMessageRowContent&) const = default;
};

} // namespace corvelle
