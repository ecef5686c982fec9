#pragma once

#include "CorvellePlatform/Calendar.h"
#include "CorvelleShared/Settings/FirstUseTip.h"

#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>
#include <set>

namespace corvelle {

class UserDefaults;

// Accepted suggestions and words saved in one calendar week.
struct WeekTotals {
    qint64 accepted = 0;
    qint64 wordsSaved = 0;

    static WeekTotals zero() { return {}; }
    bool operator==(const WeekTotals&) const = default;
};

// The user's local usage counters and the first-use tips already seen, kept in a user defaults
// domain and written the moment they change. The counters, the week start and the week's totals
// are published: their signals (and willChange) are emitted at every assignment, before the new
// value is stored (see Published.h). Main thread only.
class UsageStats : public QObject {
    Q_OBJECT
public:
    // Over the given domain (which must outlive the store) and calendar. Values of the wrong
    // type read as 0 or no week; without a list of seen tips, the tips a user with the stored
    // accepted count already knows are taken as seen and written at once.
    UsageStats(UserDefaults& defaults, Calendar calendar, QObject* parent = nullptr);

    // The process-wide store over the standard user defaults and the current calendar.
    static UsageStats& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<UsageStats> instance);

    qint64 suggestionsShown() const { return suggestionsShown_; }
    qint64 suggestionsAccepted() const { return suggestionsAccepted_; }
    qint64 wordsSaved() const { return wordsSaved_; }
    const std::set<FirstUseTip>& tipsSeen() const { return tipsSeen_; }

    void recordShown();
    // Counts an accepted suggestion at that moment (a negative word count adds nothing) and
    // returns the tip to show now, already marked seen.
    std::optional<FirstUseTip> recordAccepted(qint64 wordsSaved, WritingKind kind, const QDateTime& at);
    // The stored totals when they belong to the week containing `at`, else zero.
    WeekTotals weekTotals(const QDateTime& at) const;
    // Zeroes the counters and forgets the week; the seen tips stay.
    void reset();
    // Forgets the seen tips (and writes the empty list).
    void resetTips();

signals:
    void willChange();
    void suggestionsShownChanged(qint64 value);
    void suggestionsAcceptedChanged(qint64 value);
    void wordsSavedChanged(qint64 value);
    void weekStartChanged(const std::optional<QDateTime>& value);
    void weekChanged(const corvelle::WeekTotals& value);

private:
    QDateTime startOfWeek(const QDateTime& moment) const;
    void setSuggestionsShown(qint64 value);
    void setSuggestionsAccepted(qint64 value);
    void setWordsSaved(qint64 value);
    void setWeekStart(const std::optional<QDateTime>& value);
    void setWeek(const WeekTotals& value);
    void saveTips();

    UserDefaults& defaults_;
    Calendar calendar_;
    qint64 suggestionsShown_ = 0;
    qint64 suggestionsAccepted_ = 0;
    qint64 wordsSaved_ = 0;
    std::optional<QDateTime> weekStart_;
    WeekTotals week_;
    std::set<FirstUseTip> tipsSeen_;
};

} // namespace corvelle
