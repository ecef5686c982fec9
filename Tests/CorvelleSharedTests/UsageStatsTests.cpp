/*
 * Follows the usage counters, the weekly totals and the first-use tips from a recorded acceptance
 * to the stored defaults and back. Most tests build a store on in-memory defaults and record
 * acceptances at fixed times. They then read the getters, the raw keys, or a second store made
 * from the same defaults. Weeks depend on the calendar passed in, with its first weekday and time
 * zone, so the boundary tests vary both. Tips depend on the kind of writing, the accepted count
 * and the tips already seen.
 */
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvelleShared/Settings/UsageStats.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Tips = std::set<FirstUseTip>;

// The two calendars below take this zone while they are being initialised, so it has to stay above
// them.
const QTimeZone berlin("Europe/Berlin");
const Calendar mondayFirst{QCalendar(), Qt::Monday, berlin};
const Calendar sundayFirst{QCalendar(), Qt::Sunday, berlin};

// Local Berlin time; 2026-12-14 is a Monday.
QDateTime at(int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), berlin);
}

// Creating a store already writes the tip list, even an empty one, while the counter keys stay
// absent until something is recorded.
TEST(UsageStats, AFreshStoreCountsNothingAndWritesTheEmptyTipList) {
    MemoryUserDefaults defaults;
    UsageStats stats(defaults, mondayFirst);
    EXPECT_EQ(stats.suggestionsShown(), 0);
    EXPECT_EQ(stats.suggestionsAccepted(), 0);
    EXPECT_EQ(stats.wordsSaved(), 0);
    EXPECT_TRUE(stats.tipsSeen().empty());
    EXPECT_EQ(stats.weekTotals(at(12, 14)), WeekTotals::zero());
    EXPECT_EQ(defaults.storedValues(), QVariantMap({{"tips.seen", QVariantList{}}}));
}

// Without a valid stored list, the seen tips follow from the count: from 1 acceptance the shortcut
// tip is taken as seen, from 10 the totals tip too. Zero, a negative number or a count stored as
// text gives none. The prompt tip is not derived in any of these cases.
TEST(UsageStats, SeenTipsLoadOrAreDerivedFromTheAcceptedCount) {
    struct Case {
        const char* name;
        QVariantMap stored;
        Tips seen;
        QVariant written; // what "tips.seen" holds after creation
    };
    // A valid list wins over the count, even an empty one beside 50 acceptances. An unknown name
    // is skipped in the set but stays in the stored list. One element that is not text makes the
    // whole list invalid, so the tips are derived from the count and the list is overwritten.
    const Case cases[] = {
        {"3 accepted", {{"stats.accepted", 3}}, {FirstUseTip::shortcut}, QVariantList{"shortcut"}},
        {"9 accepted", {{"stats.accepted", 9}}, {FirstUseTip::shortcut}, QVariantList{"shortcut"}},
        {"10 accepted",
         {{"stats.accepted", 10}},
         {FirstUseTip::shortcut, FirstUseTip::totals},
         QVariantList{"shortcut", "totals"}},
        {"0 accepted", {{"stats.accepted", 0}}, {}, QVariantList{}},
        {"negative", {{"stats.accepted", -4}}, {}, QVariantList{}},
        {"count as text", {{"stats.accepted", "12"}}, {}, QVariantList{}},
        {"stored list",
         {{"stats.accepted", 50}, {"tips.seen", QStringList{"totals", "bogus", "promptMode"}}},
         {FirstUseTip::totals, FirstUseTip::promptMode},
         QVariantList{"totals", "bogus", "promptMode"}},
        {"empty list stays empty",
         {{"stats.accepted", 50}, {"tips.seen", QVariantList{}}},
         {},
         QVariantList{}},
        {"not a list",
         {{"stats.accepted", 2}, {"tips.seen", "totals"}},
         {FirstUseTip::shortcut},
         QVariantList{"shortcut"}},
        {"list with a number",
         {{"stats.accepted", 2}, {"tips.seen", QVariantList{"totals", 1}}},
         {FirstUseTip::shortcut},
         QVariantList{"shortcut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryUserDefaults defaults(c.stored);
        UsageStats stats(defaults, mondayFirst);
        EXPECT_EQ(stats.tipsSeen(), c.seen);
        // Read after the store is created, with nothing recorded, so any difference from the
        // stored input was written by the constructor.
        EXPECT_EQ(defaults.object("tips.seen"), c.written);
    }
}

TEST(UsageStats, TipsComeOnceEachKindsOwnBeforeTheTotals) {
    MemoryUserDefaults defaults;
    UsageStats stats(defaults, mondayFirst);
    EXPECT_EQ(stats.recordAccepted(3, WritingKind::prompt, at(12, 14)), FirstUseTip::promptMode);
    EXPECT_EQ(stats.recordAccepted(3, WritingKind::prompt, at(12, 14)), std::nullopt);
    // Two prompts are accepted before the loop, and its seven turns bring the count to 9, one
    // short of the totals tip.
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(stats.recordAccepted(1, WritingKind::prompt, at(12, 14)), std::nullopt);
    EXPECT_EQ(stats.suggestionsAccepted(), 9);
    // The 10th acceptance is the first in a message field: its own tip goes first.
    EXPECT_EQ(stats.recordAccepted(1, WritingKind::message, at(12, 14)), FirstUseTip::shortcut);
    // This is the 11th acceptance. The totals tip was due at the 10th but gave way to the shortcut
    // tip, so it is kept for the next one and not lost.
    EXPECT_EQ(stats.recordAccepted(1, WritingKind::prompt, at(12, 14)), FirstUseTip::totals);
    EXPECT_EQ(stats.recordAccepted(1, WritingKind::message, at(12, 14)), std::nullopt);
    // The stored list keeps the order in which the tips were shown.
    EXPECT_EQ(defaults.object("tips.seen"), QVariant(QVariantList{"promptMode", "shortcut", "totals"}));

    stats.resetTips();
    EXPECT_TRUE(stats.tipsSeen().empty());
    EXPECT_EQ(defaults.object("tips.seen"), QVariant(QVariantList{}));
    // The count is 12 by now and would mark two tips as seen. The stored empty list prevents that,
    // so a reset of the tips survives a restart.
    EXPECT_TRUE(UsageStats(defaults, mondayFirst).tipsSeen().empty()) << "no derivation from the count again";
    // The tip of the writing kind again goes before the totals, although the count is already past
    // 10.
    EXPECT_EQ(stats.recordAccepted(1, WritingKind::prompt, at(12, 14)), FirstUseTip::promptMode);
}

TEST(UsageStats, AcceptedCountsAndWordsAreWrittenAndNegativeSavingsCountZero) {
    MemoryUserDefaults defaults;
    UsageStats stats(defaults, mondayFirst);
    stats.recordShown();
    stats.recordShown();
    stats.recordAccepted(5, WritingKind::message, at(12, 14));
    // A polish that made the text longer still counts as an acceptance but adds 0 words, so the
    // sums below are 2 acceptances and 5 words, not 1.
    stats.recordAccepted(-4, WritingKind::message, at(12, 15));
    EXPECT_EQ(stats.suggestionsShown(), 2);
    EXPECT_EQ(stats.suggestionsAccepted(), 2);
    EXPECT_EQ(stats.wordsSaved(), 5);
    EXPECT_EQ(stats.weekTotals(at(12, 16)), (WeekTotals{2, 5}));

    UsageStats reloaded(defaults, mondayFirst);
    EXPECT_EQ(reloaded.suggestionsShown(), 2);
    EXPECT_EQ(reloaded.suggestionsAccepted(), 2);
    EXPECT_EQ(reloaded.wordsSaved(), 5);
    // Sunday 23:59 is the last minute of the week that began on Monday the 14th.
    EXPECT_EQ(reloaded.weekTotals(at(12, 20, 23, 59)), (WeekTotals{2, 5}));
    // The week start is stored as a date value; text in its place would be read as no week, as a
    // later test shows.
    EXPECT_EQ(defaults.object("stats.week.start").typeId(), QMetaType::QDateTime);
}

TEST(UsageStats, TheWeekRollsOverAtTheCalendarsWeekBoundary) {
    MemoryUserDefaults defaults;
    UsageStats stats(defaults, mondayFirst);
    // The first instant of Monday and the last minute of Sunday fall into the same week, giving 2
    // acceptances and 2 + 3 = 5 words.
    stats.recordAccepted(2, WritingKind::message, at(12, 14, 0, 0));
    stats.recordAccepted(3, WritingKind::message, at(12, 20, 23, 59));
    EXPECT_EQ(stats.weekTotals(at(12, 17)), (WeekTotals{2, 5}));
    EXPECT_EQ(stats.weekTotals(at(12, 13, 23, 59)), WeekTotals::zero());
    EXPECT_EQ(stats.weekTotals(at(12, 21, 0, 0)), WeekTotals::zero())
        << "an empty week reads zero without a write";
    // Asking for the totals of another week only compares the dates. The old totals stay stored
    // until the next acceptance.
    EXPECT_EQ(defaults.integer("stats.week.accepted"), 2);

    // The first acceptance of the next week replaces the totals.
    stats.recordAccepted(7, WritingKind::message, at(12, 21, 0, 0));
    EXPECT_EQ(stats.weekTotals(at(12, 27)), (WeekTotals{1, 7}));
    // Only one week is kept, so the replaced week now reads zero as well.
    EXPECT_EQ(stats.weekTotals(at(12, 17)), WeekTotals::zero());
    // The overall count does not roll over with the week: 2 + 3 + 7 = 12.
    EXPECT_EQ(stats.wordsSaved(), 12);

    // With Sunday as the first day, that Monday belongs to the week that began the day before,
    // so the stored week counts as another one until an acceptance lands in it.
    UsageStats sunday(defaults, sundayFirst);
    EXPECT_EQ(sunday.weekTotals(at(12, 21)), WeekTotals::zero());
    // Sunday the 20th starts a new week in this calendar, so the stored totals are replaced, not
    // added to. The shortcut tip is already in the shared defaults, and the count is below 10, so
    // no tip comes back.
    EXPECT_EQ(sunday.recordAccepted(1, WritingKind::message, at(12, 20, 8, 0)), std::nullopt);
    EXPECT_EQ(sunday.weekTotals(at(12, 26, 23, 59)), (WeekTotals{1, 1}));

    // Another time zone moves the boundary too: Sunday 23:30 UTC is Monday in Berlin.
    MemoryUserDefaults utcDefaults;
    UsageStats utc(utcDefaults, Calendar{QCalendar(), Qt::Monday, QTimeZone::utc()});
    // 00:30 on the 14th in Berlin is 23:30 UTC on Sunday the 13th, so the acceptance belongs to
    // the week before. The next check, at 02:00 in Berlin, is already Monday in UTC and reads
    // zero.
    utc.recordAccepted(1, WritingKind::message, at(12, 14, 0, 30));
    EXPECT_EQ(utc.weekTotals(at(12, 14, 2, 0)), WeekTotals::zero());
    EXPECT_EQ(utc.weekTotals(at(12, 13, 12, 0)), (WeekTotals{1, 1}));
}

TEST(UsageStats, PublishesEachCounterBeforeStoringIt) {
    MemoryUserDefaults defaults;
    UsageStats stats(defaults, mondayFirst);
    QStringList seen;
    // The signal's value is put beside what the getter answers at that moment, so each line shows
    // both the new and the old count.
    QObject::connect(&stats, &UsageStats::suggestionsAcceptedChanged, [&](qint64 v) {
        seen.append(QString("accepted %1 was %2").arg(v).arg(stats.suggestionsAccepted()));
    });
    QObject::connect(&stats, &UsageStats::wordsSavedChanged, [&](qint64 v) {
        seen.append(QString("words %1 was %2").arg(v).arg(stats.wordsSaved()));
    });
    QObject::connect(&stats, &UsageStats::weekStartChanged, [&](const std::optional<QDateTime>& v) {
        seen.append(QString("week start %1").arg(v ? v->toUTC().toString(Qt::ISODate) : "none"));
    });
    QObject::connect(&stats, &UsageStats::weekChanged, [&](const WeekTotals& v) {
        seen.append(QString("week %1 %2").arg(v.accepted).arg(v.wordsSaved));
    });
    // Nothing is saved here, yet the words are announced as 0 after 0, because an unchanged value
    // is published too. The same holds for the week start in the second acceptance.
    stats.recordAccepted(-1, WritingKind::message, at(12, 16));
    stats.recordAccepted(2, WritingKind::message, at(12, 16));
    // Monday the 14th at 00:00 in Berlin is 23:00 UTC on the 13th. The order is fixed as well:
    // count, words, week start, week totals.
    EXPECT_EQ(seen, QStringList({"accepted 1 was 0", "words 0 was 0", "week start 2026-12-13T23:00:00Z",
                                 "week 1 0", "accepted 2 was 1", "words 2 was 0",
                                 "week start 2026-12-13T23:00:00Z", "week 2 2"}));
}

TEST(UsageStats, ResetClearsTheCountersAndTheirKeysButKeepsTheTips) {
    MemoryUserDefaults defaults({{"unrelated", true}});
    UsageStats stats(defaults, mondayFirst);
    stats.recordShown();
    stats.recordAccepted(4, WritingKind::message, at(12, 14));
    int notifications = 0;
    // Connected only now, so the announcements of the two records above are not counted.
    QObject::connect(&stats, &UsageStats::willChange, [&] { ++notifications; });
    stats.reset();
    // One announcement each for shown, accepted, words saved, week start and week totals.
    EXPECT_EQ(notifications, 5);
    EXPECT_EQ(stats.suggestionsShown(), 0);
    EXPECT_EQ(stats.suggestionsAccepted(), 0);
    EXPECT_EQ(stats.wordsSaved(), 0);
    EXPECT_EQ(stats.weekTotals(at(12, 14)), WeekTotals::zero());
    EXPECT_EQ(stats.tipsSeen(), Tips{FirstUseTip::shortcut});
    // The counter keys are removed, not set to zero. The tips and keys that belong to others stay.
    EXPECT_EQ(defaults.storedValues(),
              QVariantMap({{"unrelated", true}, {"tips.seen", QVariantList{"shortcut"}}}));

    UsageStats reloaded(defaults, mondayFirst);
    EXPECT_EQ(reloaded.suggestionsAccepted(), 0);
    EXPECT_EQ(reloaded.weekTotals(at(12, 14)), WeekTotals::zero());
}

// Text and lists are not converted to numbers and read as 0, while the fraction 7.9 is cut to 7.
// The week start is text here, so the stored week count of 2 is ignored.
TEST(UsageStats, ValuesOfTheWrongTypeReadAsZeroOrNoWeek) {
    MemoryUserDefaults defaults({{"stats.shown", "5"},
                                 {"stats.accepted", QVariantList{1}},
                                 {"stats.wordsSaved", 7.9},
                                 {"stats.week.start", "2026-12-14T00:00:00Z"},
                                 {"stats.week.accepted", 2},
                                 {"tips.seen", QVariantList{}}});
    UsageStats stats(defaults, mondayFirst);
    EXPECT_EQ(stats.suggestionsShown(), 0);
    EXPECT_EQ(stats.suggestionsAccepted(), 0);
    EXPECT_EQ(stats.wordsSaved(), 7);
    EXPECT_EQ(stats.weekTotals(at(12, 14)), WeekTotals::zero());
    // The unreadable count was taken as 0 and the stored tip list is empty, so this counts as a
    // first acceptance and brings the shortcut tip.
    EXPECT_EQ(stats.recordAccepted(1, WritingKind::message, at(12, 14)), FirstUseTip::shortcut);
    EXPECT_EQ(stats.weekTotals(at(12, 14)), (WeekTotals{1, 1}))
        << "a week start that is not a date is no week";
}

TEST(FirstUseTip, TextsQuoteTheThresholdAndRawValuesAreExact) {
    EXPECT_EQ(FirstUseTips::title(FirstUseTip::totals), "10 polished");
    EXPECT_EQ(FirstUseTips::accessibilityText(FirstUseTip::totals),
              "10 polished. Your totals are in the system tray.");
    EXPECT_EQ(FirstUseTips::title(FirstUseTip::shortcut), "Polished");
    EXPECT_EQ(FirstUseTips::detail(FirstUseTip::shortcut), QString::fromUtf8("Ctrl+Alt+P works anytime"));
    EXPECT_EQ(FirstUseTips::detail(FirstUseTip::promptMode), "written for the AI");
    EXPECT_EQ(FirstUseTips::detail(FirstUseTip::totals), "totals in the system tray");
    // Every tip's raw value must lead back to the tip, since that text is what the stored list
    // holds. The match is case-sensitive, as the check below shows.
    for (auto tip : allFirstUseTips)
        EXPECT_EQ(firstUseTipFromRawValue(rawValue(tip)), tip);
    EXPECT_EQ(firstUseTipFromRawValue("PromptMode"), std::nullopt);
    EXPECT_EQ(FirstUseTips::alreadyKnown(9), Tips{FirstUseTip::shortcut});
    // With its own tip already seen, a message gets the totals tip at 10 acceptances and nothing
    // at 9.
    EXPECT_EQ(FirstUseTips::next(WritingKind::message, 10, {FirstUseTip::shortcut}), FirstUseTip::totals);
    EXPECT_EQ(FirstUseTips::next(WritingKind::message, 9, {FirstUseTip::shortcut}), std::nullopt);
}

} // namespace
} // namespace corvelle
