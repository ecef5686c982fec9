/*
 * Counts shown and accepted suggestions and saved words, for all time and for one week, and
 * remembers which first-use tips were handed out. The constructor loads the stored values into
 * members; after that the members are the working state and defaults_ receives a copy on each
 * change. recordAccepted() is the main path: it updates the lifetime counters, then the week, then
 * asks FirstUseTips::next() for a tip using the new count. The private setters publish a change
 * but don't store it, so the methods that call them also write or remove the matching keys.
 */
#include "CorvelleShared/Settings/UsageStats.h"

#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/UserDefaults.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace corvelle {

namespace {

namespace Key {
// Values already saved are found by these exact strings, so renaming one makes the stored value
// under the old name unreachable.
const QString shown = QStringLiteral("stats.shown");
const QString accepted = QStringLiteral("stats.accepted");
const QString wordsSaved = QStringLiteral("stats.wordsSaved");
const QString weekStart = QStringLiteral("stats.week.start");
const QString weekAccepted = QStringLiteral("stats.week.accepted");
const QString weekWordsSaved = QStringLiteral("stats.week.wordsSaved");
const QString tipsSeen = QStringLiteral("tips.seen");
} // namespace Key

// Counters stop at the largest value instead of wrapping.
qint64 plus(qint64 value, qint64 amount) {
    // The test runs before the addition because signed overflow is undefined. With value at max -
    // 1 and amount 5, value exceeds max - 5 and the result is max. The lower end isn't checked, so
    // amounts must be zero or more, as they are in the calls below.
    if (amount > 0 && value > std::numeric_limits<qint64>::max() - amount)
        return std::numeric_limits<qint64>::max();
    return value + amount;
}

} // namespace

UsageStats::UsageStats(UserDefaults& defaults, Calendar calendar, QObject* parent)
    : QObject(parent), defaults_(defaults), calendar_(std::move(calendar)) {
    suggestionsShown_ = defaults_.integer(Key::shown);
    suggestionsAccepted_ = defaults_.integer(Key::accepted);
    wordsSaved_ = defaults_.integer(Key::wordsSaved);
    weekStart_ = defaults_.date(Key::weekStart);
    week_ = WeekTotals{defaults_.integer(Key::weekAccepted), defaults_.integer(Key::weekWordsSaved)};
    // A present but empty list leaves every tip due, whereas a missing list takes the else branch.
    // Names that match no tip are dropped, and they vanish from storage at the next saveTips().
    if (const auto seen = defaults_.stringArray(Key::tipsSeen)) {
        for (const auto& raw : *seen)
            if (auto tip = firstUseTipFromRawValue(raw.toStdString()))
                tipsSeen_.insert(*tip);
    } else {
        tipsSeen_ = FirstUseTips::alreadyKnown(defaults_.integer(Key::accepted));
        saveTips();
    }
}

UsageStats& UsageStats::shared() {
    return SharedInstance<UsageStats>::get([] {
        return std::unique_ptr<UsageStats>(
            new UsageStats(*Platform::current().defaults, Platform::current().calendar));
    });
}

void UsageStats::setSharedForTesting(std::unique_ptr<UsageStats> instance) {
    SharedInstance<UsageStats>::replace(std::move(instance));
}

QDateTime UsageStats::startOfWeek(const QDateTime& moment) const {
    // If the calendar can't give a week start, the day's start stands in, so the totals then cover
    // a single day.
    return calendar_.startOfWeek(moment).value_or(calendar_.startOfDay(moment));
}

void UsageStats::recordShown() {
    setSuggestionsShown(plus(suggestionsShown_, 1));
    defaults_.set(Key::shown, suggestionsShown_);
}

std::optional<FirstUseTip> UsageStats::recordAccepted(qint64 wordsSaved, WritingKind kind,
                                                      const QDateTime& at) {
    // A rewrite longer than its original has a negative saving; clamping it to 0 keeps the
    // lifetime and weekly sums from going down.
    const qint64 saved = std::max<qint64>(wordsSaved, 0);
    setSuggestionsAccepted(plus(suggestionsAccepted_, 1));
    setWordsSaved(plus(wordsSaved_, saved));
    defaults_.set(Key::accepted, suggestionsAccepted_);
    defaults_.set(Key::wordsSaved, wordsSaved_);

    const QDateTime start = startOfWeek(at);
    // This comparison must come before setWeekStart() overwrites weekStart_. Any different week,
    // even an earlier one, replaces the totals: after {4, 30}, accepting in another week with 6
    // words saved gives {1, 6}.
    const WeekTotals totals = weekStart_ && *weekStart_ == start
                                  ? WeekTotals{plus(week_.accepted, 1), plus(week_.wordsSaved, saved)}
                                  : WeekTotals{1, saved};
    // A moment no calendar can place has no week to keep.
    setWeekStart(start.isValid() ? std::optional<QDateTime>(start) : std::nullopt);
    setWeek(totals);
    defaults_.set(Key::weekStart, weekStart_ ? QVariant(*weekStart_) : QVariant());
    defaults_.set(Key::weekAccepted, week_.accepted);
    defaults_.set(Key::weekWordsSaved, week_.wordsSaved);

    // The count was raised above, so the 10th acceptance passes 10 here and can earn the totals
    // tip. The tip is saved as seen before it is returned, so it isn't offered again even if the
    // caller doesn't show it.
    const auto tip = FirstUseTips::next(kind, suggestionsAccepted_, tipsSeen_);
    if (tip) {
        tipsSeen_.insert(*tip);
        saveTips();
    }
    return tip;
}

WeekTotals UsageStats::weekTotals(const QDateTime& at) const {
    // The totals aren't cleared when a week ends. They simply stop matching, and stay stored until
    // the next acceptance replaces them.
    if (weekStart_ && *weekStart_ == startOfWeek(at))
        return week_;
    return WeekTotals::zero();
}

void UsageStats::reset() {
    setSuggestionsShown(0);
    setSuggestionsAccepted(0);
    setWordsSaved(0);
    setWeekStart(std::nullopt);
    setWeek(WeekTotals::zero());
    for (const auto& key :
         {Key::shown, Key::accepted, Key::wordsSaved, Key::weekStart, Key::weekAccepted, Key::weekWordsSaved})
        defaults_.remove(key);
}

void UsageStats::resetTips() {
    tipsSeen_.clear();
    // An empty list is saved instead of removing the key, because a missing key makes the
    // constructor mark tips as seen from the accepted count.
    saveTips();
}

void UsageStats::saveTips() {
    QStringList raw;
    for (auto tip : tipsSeen_)
        raw.append(QString::fromUtf8(rawValue(tip).data(), qsizetype(rawValue(tip).size())));
    // The set iterates in enum order; sorting stores the names alphabetically (promptMode,
    // shortcut, totals), so the list doesn't depend on the order of the enumerators.
    raw.sort();
    defaults_.set(Key::tipsSeen, raw);
}

void UsageStats::setSuggestionsShown(qint64 value) {
    publish(this, suggestionsShown_, value, &UsageStats::suggestionsShownChanged);
}

void UsageStats::setSuggestionsAccepted(qint64 value) {
    publish(this, suggestionsAccepted_, value, &UsageStats::suggestionsAcceptedChanged);
}

void UsageStats::setWordsSaved(qint64 value) {
    publish(this, wordsSaved_, value, &UsageStats::wordsSavedChanged);
}

void UsageStats::setWeekStart(const std::optional<QDateTime>& value) {
    publish(this, weekStart_, value, &UsageStats::weekStartChanged);
}

void UsageStats::setWeek(const WeekTotals& value) {
    publish(this, week_, value, &UsageStats::weekChanged);
}

} // namespace corvelle
