/*
 * Words one logged message for its row: the source, the age, and a badge whose symbol and tone
 * follow the outcome. The constructor takes the age from relativeTime, in the platform's calendar.
 * A reason is set for messages sent as written and left empty for the other outcomes, so its
 * presence can decide whether a row shows a note.
 */
#include "CorvelleAppUI/MainWindow/AgentMessageRowContent.h"

#include "CorvellePlatform/Platform.h"

#include <cmath>

namespace corvelle {

AgentMessageRowContent::AgentMessageRowContent(const AgentMessageRecord& record, const QDateTime& now)
    : source(
          QString::fromUtf8(displayName(record.agent).data(), qsizetype(displayName(record.agent).size())) +
          QStringLiteral(" \u00B7 ") + record.connectorName),
      time(relativeTime(record.date, now, Platform::current().calendar)),
      isChanged(record.original != record.sent) {
    switch (record.outcome) {
    case AgentWire::Outcome::polished:
        badge = QStringLiteral("Polished");
        badgeSymbol = QStringLiteral("checkmark");
        tone = AgentsTone::positive;
        break;
    case AgentWire::Outcome::unchanged:
        badge = QStringLiteral("Already good");
        badgeSymbol = QStringLiteral("hand.thumbsup.fill");
        tone = AgentsTone::neutral;
        break;
    case AgentWire::Outcome::sentAsWritten:
        badge = QStringLiteral("Sent as written");
        badgeSymbol = QStringLiteral("arrow.uturn.right");
        tone = AgentsTone::caution;
        // A missing reason and an empty one both get the stock sentence, so this outcome always
        // has a reason to show.
        reason = record.reason && !record.reason->isEmpty() ? *record.reason
                                                            : QStringLiteral("No reason was recorded.");
        break;
    }
}

QString AgentMessageRowContent::relativeTime(const QDateTime& date, const QDateTime& now,
                                             const Calendar& calendar, const QLocale& locale) {
    const double elapsed = date.isValid() && now.isValid() ? double(date.msecsTo(now)) / 1000 : std::nan("");
    // An invalid date gives NaN and ends here, as does a date ahead of now, whose elapsed time is
    // negative.
    if (std::isnan(elapsed) || elapsed < 60)
        return QStringLiteral("Just now");
    if (elapsed < 3600)
        return QStringLiteral("%1 min ago").arg(static_cast<long long>(elapsed / 60));
    if (elapsed < 86400)
        return QStringLiteral("%1 hr ago").arg(static_cast<long long>(elapsed / 3600));
    const QDate from = date.toTimeZone(calendar.timeZone).date();
    const QDate to = now.toTimeZone(calendar.timeZone).date();
    // From 24 hours on, calendar days in the user's zone count: Monday 09:00 seen on Wednesday
    // 08:00 is 47 hours but 2 days. A difference of 0, as across a 25-hour day, reads "Yesterday".
    const qint64 days = from.isValid() && to.isValid() ? from.daysTo(to) : 0;
    if (days < 2)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return QStringLiteral("%1 days ago").arg(days);
    return locale.toString(date.toTimeZone(calendar.timeZone).date(), QStringLiteral("MMM d"),
                           calendar.system);
}

} // namespace corvelle
