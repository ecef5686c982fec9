/*
 * Pins down when a text may be reviewed and how earlier results and decisions are remembered. The
 * first half feeds texts at the edges of the length, word and attachment limits to the rules, and
 * checks that the separate queries agree with each other. The second half covers the memory: texts
 * are reduced to keys, and the keys and results live in bounded collections that drop the least
 * recently used entry. Several of those tests depend on call order, because a successful lookup
 * also counts as a use.
 */
#include "CorvelleEngine/Engine/ReviewMemory.h"
#include "CorvelleEngine/Engine/ReviewRules.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Eligibility = ReviewRules::Eligibility;

QString words(qsizetype count, const QString& word = QStringLiteral("word")) {
    QStringList list;
    for (qsizetype i = 0; i < count; ++i)
        list << word;
    return list.join(u' ');
}

// 1000 words of seven letters and one of eight: exactly 8000 UTF-16 units.
QString atBothLimits() {
    // The 1000 words take 7000 letters and 999 spaces, which is 7999 units. The extra letter joins
    // the last word, so the text reaches 8000 units and stays at 1000 words.
    QString text = words(1000, QStringLiteral("abcdefg"));
    text.append(u'h');
    return text;
}

TEST(ReviewRulesTest, EligibilityByLengthAttachmentAndWordThreshold) {
    const QString attachment(QChar(0xFFFC));
    // One unbroken word of 9000 letters that also has an attachment: the expected result is too
    // long with a word count of 1, so length is judged before the attachment.
    const QString longWithAttachment = QString(9000, u'x') + attachment;
    struct Case {
        const char* name;
        QString text;
        Eligibility automatic;
        Eligibility manual;
    };
    // Each limit is crossed on its own. The 8001-unit text still has 1000 words, while 1001
    // one-letter words take only 2001 units. The attachment case has no spaces around the
    // attachment character, so white space splits it into 19 words, still above the automatic
    // threshold of 15, and only the attachment can rule it out.
    const Case cases[] = {
        {"empty", "", Eligibility::notEligible(), Eligibility::notEligible()},
        {"one word", "Hello", Eligibility::notEligible(), Eligibility::notEligible()},
        {"two words", "Hello there", Eligibility::notEligible(), Eligibility::eligible()},
        {"14 words", words(14), Eligibility::notEligible(), Eligibility::eligible()},
        {"15 words", words(15), Eligibility::eligible(), Eligibility::eligible()},
        {"20 words and an attachment", words(10) + attachment + words(10), Eligibility::notEligible(),
         Eligibility::notEligible()},
        {"8000 units and 1000 words", atBothLimits(), Eligibility::eligible(), Eligibility::eligible()},
        {"8001 units", atBothLimits() + "i", Eligibility::tooLong(1000), Eligibility::tooLong(1000)},
        {"1001 short words", words(1001, "a"), Eligibility::tooLong(1001), Eligibility::tooLong(1001)},
        {"too long before the attachment test", longWithAttachment, Eligibility::tooLong(1),
         Eligibility::tooLong(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReviewRules::eligibility(c.text, false), c.automatic);
        // The flag marks a request made by hand, which lowers the threshold from 15 words to 2 but
        // leaves the upper limits as they are.
        EXPECT_EQ(ReviewRules::eligibility(c.text, true), c.manual);
        const auto over = ReviewRules::overLimitWords(c.text);
        // The over-limit count must be present exactly when the verdict is too long, and must
        // carry the same number.
        if (c.manual.kind() == Eligibility::Kind::tooLong)
            EXPECT_EQ(over, c.manual.words());
        else
            EXPECT_EQ(over, std::nullopt);
    }
}

TEST(ReviewRulesTest, ReasonsForARefusedRequest) {
    // An empty text isn't eligible either, yet it gives no reason to show.
    EXPECT_EQ(ReviewRules::reasonNotReviewable(u""), std::nullopt);
    EXPECT_EQ(ReviewRules::reasonNotReviewable(u"Hi"), "Write a few more words first.");
    EXPECT_EQ(ReviewRules::reasonNotReviewable(QString("See this ") + QChar(0xFFFC) + " picture of the team"),
              "Select the text without the image or file to review it.");
}

TEST(ReviewRulesTest, WordCountSplitsAtUnicodeWhiteSpaceOnly) {
    struct Case {
        QString text;
        qsizetype words;
    };
    // The no-break space, the ideographic space and the paragraph separator each split, which
    // gives 4 words. A zero-width space doesn't, and neither does punctuation.
    const Case cases[] = {
        {"", 0},
        {"   \n\t ", 0},
        {"one", 1},
        {" two  words ", 2},
        {QString("no") + QChar(0x00A0) + "break" + QChar(0x3000) + "ideographic" + QChar(0x2029) + "para", 4},
        {QString("zero") + QChar(0x200B) + "width", 1}, // not white space
        {"emoji 👋🏽 count", 3},
        {"dots...and-dashes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ReviewRules::wordCount(c.text), c.words);
    }
}

TEST(ReviewRulesTest, ATooLongTextWithAnUnspacedScriptIsCountedBySegmentation) {
    // Splitting at white space would give 1001 + 1 = 1002. The expected value is taken from the
    // segmenter instead of being written out, so the test doesn't depend on how it divides the
    // Japanese run.
    const QString text = words(1001, "a") + QString::fromUtf8(" 日本語のテキストです");
    const auto expected = WordDiff::wordCount(text);
    EXPECT_NE(expected, 1002); // segmentation finds more than the one run between spaces
    EXPECT_EQ(ReviewRules::wordCount(text), expected);
    EXPECT_EQ(ReviewRules::overLimitWords(text), expected);
    EXPECT_EQ(ReviewRules::eligibility(text, false), Eligibility::tooLong(expected));
}

TEST(ReviewMemoryTest, TextKeysIgnoreEverythingButLettersAndDigits) {
    const QString key = ReviewMemory::textKey(u"Hello, world 42!");
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(key, key.toLower());
    // Both spellings reduce to the same letters and digits in the same order, so even the space
    // between the word and the number doesn't matter.
    EXPECT_EQ(ReviewMemory::textKey(u"Hello world42"), key);
    EXPECT_EQ(ReviewMemory::textKey(u"  Hello\n\nworld — 42 :-)"), key);
    EXPECT_NE(ReviewMemory::textKey(u"hello, world 42!"), key) << "case counts";
    // No letters or digits: the digest of empty input.
    const QString empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(ReviewMemory::textKey(u"!?  —"), empty);
    EXPECT_EQ(ReviewMemory::textKey(u""), empty);
}

TEST(ReviewMemoryTest, WrittenKeysEvictTheLeastRecentlyUsed) {
    ReviewMemory memory;
    QStringList keys;
    for (int i = 0; i < 51; ++i)
        keys << QString("key%1").arg(i);
    for (int i = 0; i < 50; ++i)
        memory.written.insert(keys[i]);
    // The lookup itself moves key0 to the recent end, which leaves key1 as the oldest. Inserting
    // the 51st key therefore evicts key1. The lookup after that insert touches key0 again, which
    // is why it ends up last in the order.
    EXPECT_TRUE(memory.written.contains(keys[0])); // touched: now the most recent
    memory.written.insert(keys[50]);
    EXPECT_TRUE(memory.written.contains(keys[0]));
    EXPECT_FALSE(memory.written.contains(keys[1]));
    EXPECT_EQ(memory.written.size(), 50);
    EXPECT_EQ(memory.written.order().last(), keys[0]);

    // The same 51 inserts without a lookup drop key0, the first one inserted.
    ReviewMemory untouched;
    for (const auto& k : keys)
        untouched.written.insert(k);
    EXPECT_FALSE(untouched.written.contains(keys[0]));
    EXPECT_EQ(untouched.written.order().first(), keys[1]);
}

TEST(ReviewMemoryTest, ReplacingAResultMovesItWithoutEvicting) {
    LRUCache<QString, ReviewMemory::Result> results(2);
    results.set(ReviewMemory::Result::unchanged(), "a");
    results.set(ReviewMemory::Result::revised("B", "why", {{0, 1}}), "b");
    // Setting an existing key counts as a use, so the order turns from a, b to b, a and the size
    // stays at 2. The later insert of c then evicts b.
    results.set(ReviewMemory::Result::revised("A", "", {}), "a");
    EXPECT_EQ(results.size(), 2);
    EXPECT_EQ(results.order(), (QList<QString>{"b", "a"}));
    EXPECT_EQ(results.value("a"), ReviewMemory::Result::revised("A", "", {}));
    results.set(ReviewMemory::Result::unchanged(), "c");
    EXPECT_EQ(results.value("b"), std::nullopt);
    EXPECT_EQ(results.order(), (QList<QString>{"a", "c"}));
    // A miss leaves the order alone; removing forgets.
    results.removeValue("a");
    results.removeValue("zzz");
    EXPECT_EQ(results.order(), QList<QString>{"c"});

    EXPECT_EQ(ReviewMemory::Result::unchanged(), ReviewMemory::Result::unchanged());
    // Equality includes the ranges: these two differ only in a length of 1 against 2.
    EXPECT_NE(ReviewMemory::Result::revised("x", "", {{0, 1}}),
              ReviewMemory::Result::revised("x", "", {{0, 2}}));
}

TEST(ReviewMemoryTest, LoadsTheLastFiftyPersistedKeysInOrder) {
    QStringList persisted;
    for (int i = 0; i < 60; ++i)
        persisted << QString("f%1").arg(i);
    ReviewMemory memory(persisted);
    // Of f0 to f59 the first ten are dropped, leaving f10 to f59 with the oldest first.
    EXPECT_EQ(memory.written.order(), persisted.mid(10));

    // A repeated key keeps its latest position, so a moves behind b.
    ReviewMemory repeated({"a", "b", "a", "c"});
    EXPECT_EQ(repeated.written.order(), (QList<QString>{"b", "a", "c"}));
}

TEST(ReviewMemoryTest, DismissedOrWrittenLooksAtBothSets) {
    // The constructor takes stored keys, not texts, so the text has to be reduced first.
    ReviewMemory memory({ReviewMemory::textKey(u"Written by us.")});
    memory.dismissed.insert(ReviewMemory::textKey(u"Dismissed text"));
    EXPECT_FALSE(memory.isDismissedOrWritten(u"dismissed text")) << "case counts";
    EXPECT_TRUE(memory.isDismissedOrWritten(u"Dismissed text!"));
    EXPECT_TRUE(memory.isDismissedOrWritten(u"Written by us"));
    EXPECT_TRUE(memory.isWritten(u"Written  by us."));
    // A dismissed text doesn't count as written; only the combined query sees both sets.
    EXPECT_FALSE(memory.isWritten(u"Dismissed text"));
    EXPECT_FALSE(memory.isDismissedOrWritten(u"Something else"));
}

} // namespace
} // namespace corvelle
