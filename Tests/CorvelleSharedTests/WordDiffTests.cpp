/*
 * Checks a word-level text diff from three sides: hand-written segment lists, random edits that
 * must keep general properties, and a second aligner that must give the very same answer. Both
 * aligners use the same tokenizer, so their agreement says nothing about how text is split;
 * separate token, count and script tables pin that down. Random cases are seeded with the loop
 * counter, which failure messages print, so a failing seed can be run again.
 */
#include "CorvelleShared/Text/UnspacedScripts.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <gtest/gtest.h>
#include <random>

namespace corvelle {
namespace {

using Kind = DiffSegment::Kind;

struct Part {
    Kind kind;
    QString text;
};

QString describe(const QList<DiffSegment>& segments) {
    QString out;
    for (const auto& s : segments) {
        const char* kind = s.kind == Kind::equal ? "=" : s.kind == Kind::removed ? "-" : "+";
        out += QString("%1[%2] ").arg(kind, s.text);
    }
    return out;
}

QList<DiffSegment> segments(std::initializer_list<Part> parts) {
    QList<DiffSegment> out;
    // The id is the list's size before the append, so ids run 0, 1, 2 in list order and the tables
    // need not spell them out.
    for (const auto& p : parts)
        out.append({int(out.size()), p.kind, p.text});
    return out;
}

// Both sides spelled back from a diff.
QString side(const QList<DiffSegment>& diff, Kind skipped) {
    QString out;
    // Leaving out inserted text gives the original, and leaving out removed text gives the revised
    // one; equal text belongs to both.
    for (const auto& s : diff)
        if (s.kind != skipped)
            out += s.text;
    return out;
}

struct DiffCase {
    const char* name;
    QString original;
    QString revised;
    QList<DiffSegment> expected;
};

// From "The quick" to "A fast" the space matches, yet it joins the changes on either side, so one
// removed and one inserted segment come out instead of two pairs. In the tie row, keeping a, the
// space or b is equally good; the insertion goes first, so a is kept.
TEST(WordDiffTest, DiffsMatchHandCheckedSegments) {
    const DiffCase cases[] = {
        {"identical", "We will look", "We will look", segments({{Kind::equal, "We will look"}})},
        {"both empty", "", "", {}},
        {"empty original", "", "Hi there", segments({{Kind::inserted, "Hi there"}})},
        {"empty rewrite", "Hi there", "", segments({{Kind::removed, "Hi there"}})},
        {"one word replaced", "We will delve into it", "We will look into it",
         segments({{Kind::equal, "We will "},
                   {Kind::removed, "delve"},
                   {Kind::inserted, "look"},
                   {Kind::equal, " into it"}})},
        {"space joins neighbouring changes", "The quick brown fox", "A fast brown fox",
         segments({{Kind::removed, "The quick"}, {Kind::inserted, "A fast"}, {Kind::equal, " brown fox"}})},
        {"word dropped", "one two three", "one three",
         segments({{Kind::equal, "one "}, {Kind::removed, "two "}, {Kind::equal, "three"}})},
        {"tie takes the insertion first", "a b", "b a",
         segments({{Kind::inserted, "b "}, {Kind::equal, "a"}, {Kind::removed, " b"}})},
        {"words and punctuation", "Thanks so much for your patience!", "Thanks for your patience.",
         segments({{Kind::equal, "Thanks "},
                   {Kind::removed, "so much "},
                   {Kind::equal, "for your patience"},
                   {Kind::removed, "!"},
                   {Kind::inserted, "."}})},
        {"apostrophes are not folded", "It's fine", QString::fromUtf8("It’s fine"),
         segments(
             {{Kind::removed, "It's"}, {Kind::inserted, QString::fromUtf8("It’s")}, {Kind::equal, " fine"}})},
        {"letter case is not folded", "hello world", "Hello world",
         segments({{Kind::removed, "hello"}, {Kind::inserted, "Hello"}, {Kind::equal, " world"}})},
        {"whitespace only", "a  b", "a b",
         segments({{Kind::equal, "a"}, {Kind::removed, "  "}, {Kind::inserted, " "}, {Kind::equal, "b"}})},
        {"final mark added", "Done", "Done!", segments({{Kind::equal, "Done"}, {Kind::inserted, "!"}})},
        {"canonically equivalent words are kept", QString::fromUtf8("café au lait"),
         QString::fromUtf8("cafe\u0301 au lait"),
         segments({{Kind::equal, QString::fromUtf8("café au lait")}})},
        {"emoji replaced", QString::fromUtf8("Great job 👍"), QString::fromUtf8("Great job 🎉"),
         segments({{Kind::equal, "Great job "},
                   {Kind::removed, QString::fromUtf8("👍")},
                   {Kind::inserted, QString::fromUtf8("🎉")}})},
        {"emoji sequence is one character", QString::fromUtf8("Hi 👨‍👩‍👧 all"),
         QString::fromUtf8("Hi 👨‍👩‍👦 all"),
         segments({{Kind::equal, "Hi "},
                   {Kind::removed, QString::fromUtf8("👨‍👩‍👧")},
                   {Kind::inserted, QString::fromUtf8("👨‍👩‍👦")},
                   {Kind::equal, " all"}})},
        {"combining mark stays with its letter", QString::fromUtf8("a nai\u0308ve plan"),
         QString::fromUtf8("a naive plan"),
         segments({{Kind::equal, "a "},
                   {Kind::removed, QString::fromUtf8("nai\u0308ve")},
                   {Kind::inserted, "naive"},
                   {Kind::equal, " plan"}})},
        {"Chinese words", QString::fromUtf8("我喜欢吃苹果"), QString::fromUtf8("我喜欢吃香蕉"),
         segments({{Kind::equal, QString::fromUtf8("我喜欢吃")},
                   {Kind::removed, QString::fromUtf8("苹果")},
                   {Kind::inserted, QString::fromUtf8("香蕉")}})},
        {"Thai words", QString::fromUtf8("ฉันชอบกินข้าว"), QString::fromUtf8("ฉันชอบดื่มน้ำ"),
         segments({{Kind::equal, QString::fromUtf8("ฉันชอบ")},
                   {Kind::removed, QString::fromUtf8("กินข้าว")},
                   {Kind::inserted, QString::fromUtf8("ดื่มน้ำ")}})},
        {"Latin beside Japanese", QString::fromUtf8("Send the 資料 today"),
         QString::fromUtf8("Send the 書類 today"),
         segments({{Kind::equal, "Send the "},
                   {Kind::removed, QString::fromUtf8("資料")},
                   {Kind::inserted, QString::fromUtf8("書類")},
                   {Kind::equal, " today"}})},
    };
    for (const auto& c : cases) {
        const auto result = WordDiff::diff(c.original, c.revised);
        EXPECT_EQ(result, c.expected) << c.name << ": " << describe(result).toStdString();
    }
}

// Random edits of mixed-script texts: whatever the alignment, the diff must spell
// both texts back and keep its segments well formed.
TEST(WordDiffTest, SegmentsAlwaysSpellBothTexts) {
    // Mixes pieces that split differently: 3.14 and e-mail are three tokens each, the family emoji
    // is several code points in one token, and whitespace entries merge with the joining spaces.
    // No two entries are canonically equal, so an equal segment, which keeps the original's
    // spelling, also spells the revised text.
    const QStringList pool = {"the",         "a",    "quick",   "fox",        "don't", "snake_case",
                              "3.14",        ",",    ".",       "!",          "—",     "e-mail",
                              "日本語です",  "東京", "สวัสดีครับ", "안녕하세요", "👍",     "👨‍👩‍👧",
                              "nai\u0308ve", "café", "\n",      "  ",         "\t",    "x"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&] { return pool[int(rng() % pool.size())]; };
        QStringList words;
        for (int k = 0; k < 30; ++k)
            words.append(pick());
        QStringList edited = words;
        // The limit is drawn anew on each pass and is at most 7, so at least 23 of the 30 words
        // remain and the modulo below never divides by zero.
        for (int k = 0; k < int(rng() % 8); ++k) {
            const int at = int(rng() % edited.size());
            switch (rng() % 3) {
            case 0:
                edited[at] = pick();
                break;
            case 1:
                edited.insert(at, pick());
                break;
            default:
                edited.removeAt(at);
                break;
            }
        }
        const QString original = words.join(' ');
        const QString revised = edited.join(' ');
        const auto diff = WordDiff::diff(original, revised);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << describe(diff).toStdString());
        EXPECT_EQ(side(diff, Kind::inserted), original);
        EXPECT_EQ(side(diff, Kind::removed), revised);
        for (qsizetype k = 0; k < diff.size(); ++k) {
            EXPECT_EQ(diff[k].id, k);
            EXPECT_FALSE(diff[k].text.isEmpty());
            if (k > 0) {
                // Neighbours of one kind must have been merged, and the next check keeps a
                // replacement in the order removed, then inserted. Inserted before removed is fine
                // with equal text between them, as in the tie row above.
                EXPECT_NE(diff[k].kind, diff[k - 1].kind);
                EXPECT_FALSE(diff[k - 1].kind == Kind::inserted && diff[k].kind == Kind::removed);
            }
        }
    }
}

// The alignment written the plain way, with a full table of counts, as a check on the
// diff's compact table.
QList<DiffSegment> referenceDiff(const QString& original, const QString& revised) {
    // Splitting is left to the code under test, so a difference between the two results points to
    // the alignment.
    const QStringList a = WordDiff::tokenize(original);
    const QStringList b = WordDiff::tokenize(revised);
    // Compares composed forms, so cafe with a combining accent matches café written with a single
    // accented letter.
    auto same = [](const QString& x, const QString& y) {
        return x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
    };
    const qsizetype n = a.size(), m = b.size();
    qsizetype p = 0;
    while (p < n && p < m && same(a[p], b[p]))
        ++p;
    // The suffix may use only what the prefix has left, or a token would be counted twice. For
    // "one two three" against "one three" there are 5 and 3 tokens: the prefix takes 2, the suffix
    // 1, and the middle left over is "two " with its trailing space.
    qsizetype s = 0;
    while (s < n - p && s < m - p && same(a[n - 1 - s], b[m - 1 - s]))
        ++s;
    const QStringList am = a.mid(p, n - p - s), bm = b.mid(p, m - p - s);
    const qsizetype n2 = am.size(), m2 = bm.size();
    // cell[i][j] is the largest number of tokens that can be matched in order between am from i on
    // and bm from j on. The extra row and column stay 0 and stand for a side that is used up.
    std::vector<std::vector<int>> cell(size_t(n2 + 1), std::vector<int>(size_t(m2 + 1), 0));
    // Goes backwards, since each cell reads the ones below it, to its right and diagonally beyond.
    for (qsizetype i = n2 - 1; i >= 0; --i)
        for (qsizetype j = m2 - 1; j >= 0; --j)
            cell[i][j] =
                same(am[i], bm[j]) ? cell[i + 1][j + 1] + 1 : std::max(cell[i + 1][j], cell[i][j + 1]);
    QList<std::pair<Kind, QString>> parts;
    for (qsizetype k = 0; k < p; ++k)
        parts.append({Kind::equal, a[k]});
    QString removed, inserted;
    // Removed goes first whatever order the walk met the two in. Either string may be empty; the
    // merging loop drops such parts.
    auto flush = [&] {
        parts.append({Kind::removed, removed});
        parts.append({Kind::inserted, inserted});
        removed.clear();
        inserted.clear();
    };
    qsizetype i = 0, j = 0;
    while (i < n2 || j < m2) {
        if (i < n2 && j < m2 && same(am[i], bm[j])) {
            // A matching space inside a change counts as changed when the tokens after it differ
            // too. From "The quick" to "A fast", removed holds The and inserted holds A at the
            // space, and quick differs from fast, so the space goes into both strings. A space
            // that ends either middle stays equal.
            if (am[i].trimmed().isEmpty() && (!removed.isEmpty() || !inserted.isEmpty()) && i + 1 < n2 &&
                j + 1 < m2 && !same(am[i + 1], bm[j + 1])) {
                removed += am[i];
                inserted += bm[j];
            } else {
                flush();
                parts.append({Kind::equal, am[i]});
            }
            ++i, ++j;
        } else if (i == n2) {
            // With one side used up, the other is copied out. These two branches come before the
            // table comparison, which would otherwise read outside the table.
            inserted += bm[j++];
        } else if (j == m2) {
            removed += am[i++];
        } else if (cell[i][j + 1] >= cell[i + 1][j]) {
            // A tie goes to the insertion. For "a b" against "b a" both cells hold 1 at the start,
            // so b is inserted first; the diff under test has to break ties the same way to agree.
            inserted += bm[j++];
        } else {
            removed += am[i++];
        }
    }
    flush();
    for (qsizetype k = n - s; k < n; ++k)
        parts.append({Kind::equal, a[k]});
    QList<DiffSegment> merged;
    for (const auto& [kind, text] : parts) {
        if (text.isEmpty())
            continue;
        // Joins neighbouring tokens of one kind, so We, a space, will and a space become the
        // single segment "We will ".
        if (!merged.isEmpty() && merged.last().kind == kind)
            merged.last().text += text;
        else
            merged.append({int(merged.size()), kind, text});
    }
    return merged;
}

// Among alignments of equal length both must pick the same one, so this also checks the tie rule
// and the space rule. The pool has café in two spellings to exercise matching by canonical
// equivalence.
TEST(WordDiffTest, AlignmentAgreesWithAFullTable) {
    const QStringList pool = {"the", "a",    "fox", "dog",        "ran",  ",",
                              ".",   "日本", "👍",   "cafe\u0301", "café", "  "};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto text = [&](int words) {
            QStringList list;
            for (int k = 0; k < words; ++k)
                list.append(pool[int(rng() % pool.size())]);
            return list.join(' ');
        };
        // Long enough for several 64-bit words per row.
        const int length = 10 + int(rng() % 150);
        const QString original = text(length);
        // The revised text has from 10 fewer to 9 more words, so it can shrink to no words at all
        // when length is 10.
        const QString revised = text(length + int(rng() % 20) - 10);
        EXPECT_EQ(WordDiff::diff(original, revised), referenceDiff(original, revised)) << "seed " << seed;
    }
}

// Middles of `count` tokens each that share one word in their centre.
std::pair<QString, QString> longMiddles(int words, const QString& endA, const QString& endB) {
    QStringList a, b;
    for (int k = 0; k < words; ++k) {
        // The x and y prefixes keep the two sides apart, so besides the spaces this is the one
        // match inside the middles, at index 750 of 1500.
        a.append(k == words / 2 ? QString("common") : QString("x%1").arg(k));
        b.append(k == words / 2 ? QString("common") : QString("y%1").arg(k));
    }
    return {"Start " + a.join(' ') + endA + " end.", "Start " + b.join(' ') + endB + " end."};
}

// Pins the size limit from both sides: 3001 x 3001 is 9,006,001 cells and is not aligned, 3000 x
// 3000 still is. Past the limit the whole middle is removed and inserted, the shared word
// included.
TEST(WordDiffTest, LargeMiddlesAreReplacedWholeBeyondTheTable) {
    // 1500 words and 1499 spaces plus one mark: 3000 tokens a side, 3001 x 3001 cells.
    const auto [tooBigA, tooBigB] = longMiddles(1500, "!", "?");
    const auto replaced = WordDiff::diff(tooBigA, tooBigB);
    ASSERT_EQ(replaced.size(), 4) << describe(replaced.mid(0, 3)).left(200).toStdString();
    EXPECT_EQ(replaced[0], (DiffSegment{0, Kind::equal, "Start "}));
    EXPECT_EQ(replaced[1].kind, Kind::removed);
    EXPECT_EQ(replaced[2].kind, Kind::inserted);
    EXPECT_EQ(replaced[3], (DiffSegment{3, Kind::equal, " end."}));
    EXPECT_EQ(side(replaced, Kind::inserted), tooBigA);
    EXPECT_EQ(side(replaced, Kind::removed), tooBigB);

    // 2999 tokens a side fill exactly 9,000,000 cells and are still aligned.
    const auto [fitsA, fitsB] = longMiddles(1500, "", "");
    const auto aligned = WordDiff::diff(fitsA, fitsB);
    // The spaces around common stay equal too: the one before it is followed by a match, and after
    // it no change is pending, so all three tokens merge into one segment.
    const bool keptCommon = std::any_of(aligned.begin(), aligned.end(), [](const DiffSegment& s) {
        return s.kind == Kind::equal && s.text == " common ";
    });
    EXPECT_TRUE(keptCommon) << aligned.size();
    EXPECT_EQ(side(aligned, Kind::inserted), fitsA);
    EXPECT_EQ(side(aligned, Kind::removed), fitsB);
}

struct TokenCase {
    const char* name;
    QString text;
    QStringList expected;
};

TEST(WordDiffTest, TokenizesMixedScripts) {
    const TokenCase cases[] = {
        {"punctuation and numbers",
         QString::fromUtf8("Hello, world! It’s 3.14"),
         {"Hello", ",", " ", "world", "!", " ", QString::fromUtf8("It’s"), " ", "3", ".", "14"}},
        {"word characters", "don't snake_case 42", {"don't", " ", "snake_case", " ", "42"}},
        {"hyphen splits", "e-mail", {"e", "-", "mail"}},
        {"whitespace run", "a \t\r\n b", {"a", " \t\r\n ", "b"}},
        {"no-break space is whitespace",
         QString::fromUtf8("a\u00A0b"),
         {"a", QString::fromUtf8("\u00A0"), "b"}},
        {"combining marks",
         QString::fromUtf8("cafe\u0301s na\u0308ive"),
         {QString::fromUtf8("cafe\u0301s"), " ", QString::fromUtf8("na\u0308ive")}},
        {"emoji are separate",
         QString::fromUtf8("ok👍🏽👨‍👩‍👧!"),
         {"ok", QString::fromUtf8("👍🏽"), QString::fromUtf8("👨‍👩‍👧"), "!"}},
        {"flags", QString::fromUtf8("🇫🇷🇩🇪"), {QString::fromUtf8("🇫🇷"), QString::fromUtf8("🇩🇪")}},
        {"Hangul is spaced",
         QString::fromUtf8("안녕하세요 세계"),
         {QString::fromUtf8("안녕하세요"), " ", QString::fromUtf8("세계")}},
        {"Japanese then its full stop", QString::fromUtf8("私は学生です。"),
         [] {
             // The expected pieces come from the segmenter itself, so this row checks that the run
             // is handed to it whole and that the full stop is left outside.
             QStringList pieces = UnspacedScripts::words(QString::fromUtf8("私は学生です"));
             pieces.append(QString::fromUtf8("。"));
             return pieces;
         }()},
        {"Latin joined to ideographs is one run", QString::fromUtf8("Hello世界 ok"),
         [] {
             QStringList pieces = UnspacedScripts::words(QString::fromUtf8("Hello世界"));
             pieces.append(" ");
             pieces.append("ok");
             return pieces;
         }()},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        const QStringList tokens = WordDiff::tokenize(c.text);
        EXPECT_EQ(tokens, c.expected) << c.name << ": " << tokens.join('|').toStdString();
        // Tokens must join back to the text without loss, or a diff made of them could not spell
        // its two sides.
        EXPECT_EQ(tokens.join(QString()), c.text) << c.name;
    }
    // The unspaced runs above really are split into several words.
    EXPECT_GT(UnspacedScripts::words(QString::fromUtf8("私は学生です")).size(), 1);
    EXPECT_EQ(UnspacedScripts::words(QString::fromUtf8("Hello世界")),
              (QStringList{"Hello", QString::fromUtf8("世界")}));
}

struct CountCase {
    const char* name;
    QString text;
    qsizetype expected;
};

// Words are not tokens: the first row has 11 tokens but counts 4, because punctuation touching a
// word adds nothing. A dash between spaces does count, which makes that row 3, while the dash
// without spaces leaves 1.
TEST(WordDiffTest, CountsWords) {
    const CountCase cases[] = {
        {"punctuation and numbers", QString::fromUtf8("Hello, world! It’s 3.14"), 4},
        {"empty", "", 0},
        {"only whitespace", " \n\t\u00A0 ", 0},
        {"lone em dash", QString::fromUtf8("—"), 1},
        {"dash without spaces", QString::fromUtf8("one—two"), 1},
        {"dash between spaces", QString::fromUtf8("one — two"), 3},
        {"line breaks separate", "one\ntwo\r\nthree\u2029four", 4},
        {"emoji count as words", QString::fromUtf8("👍 👨‍👩‍👧"), 2},
        {"combining marks", QString::fromUtf8("nai\u0308ve cafe\u0301"), 2},
        {"Hangul by spaces", QString::fromUtf8("안녕하세요 세계"), 2},
        {"Chinese by segmentation", QString::fromUtf8("我喜欢吃苹果"), 4},
        {"Chinese beside Latin", QString::fromUtf8("Hello 世界"), 2},
        {"unspaced punctuation alone still one", QString::fromUtf8("。"), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordDiff::wordCount(c.text), c.expected) << c.name;

    // Unspaced scripts are counted by segmentation, never as one piece.
    for (const char* text : {"私は日本語を勉強しています", "สวัสดีครับวันนี้อากาศดี"}) {
        const QString s = QString::fromUtf8(text);
        EXPECT_EQ(WordDiff::wordCount(s), UnspacedScripts::segmentedWordCount(s)) << text;
        // Guards against both counts agreeing on too small a number, such as 1 for the whole run.
        EXPECT_GT(WordDiff::wordCount(s), 2) << text;
    }
}

TEST(UnspacedScriptsTest, KnowsTheScriptRanges) {
    // Points sit on either side of range edges, such as 0x3134F inside and 0x31350 outside, so an
    // edge moved by one fails. 0xAC00 is a Hangul syllable and lies outside, since Korean is
    // written with spaces.
    const std::pair<char32_t, bool> points[] = {
        {0x0DFF, false}, {0x0E00, true},   {0x0EFF, true},  {0x0F00, false}, {0x0FFF, false},
        {0x1000, true},  {0x109F, true},   {0x10A0, false}, {0x1780, true},  {0x17FF, true},
        {0x1800, false}, {0x303F, false},  {0x3040, true},  {0x30FF, true},  {0x3100, false},
        {0x31F0, true},  {0x31FF, true},   {0x3400, true},  {0x4DBF, true},  {0x4DC0, false},
        {0x4E00, true},  {0x9FFF, true},   {0xAC00, false}, {0xF900, true},  {0xFAFF, true},
        {0xFB00, false}, {0x1FFFF, false}, {0x20000, true}, {0x3134F, true}, {0x31350, false},
        {'a', false}};
    for (const auto& [point, expected] : points)
        EXPECT_EQ(UnspacedScripts::contains(point), expected) << std::hex << uint32_t(point);

    EXPECT_FALSE(UnspacedScripts::appear(u"plain text"));
    EXPECT_FALSE(UnspacedScripts::appear(QString::fromUtf8("한국어")));
    EXPECT_TRUE(UnspacedScripts::appear(QString::fromUtf8("abc日")));
    EXPECT_TRUE(UnspacedScripts::appear(QString::fromUtf8("x\U00020000"))); // beyond 16 bits
    // This emoji is a surrogate pair as well, so the pair has to be read as one code point; lying
    // beyond 16 bits must not be enough to match.
    EXPECT_FALSE(UnspacedScripts::appear(QString::fromUtf8("\U0001F44D")));
}

TEST(UnspacedScriptsTest, PiecesCoverTheText) {
    for (const char* text : {"東京タワー", "'東京", "ສະບາຍດີ", "ខ្ញុំស្រលាញ់", "日本語、です", "", "abc"}) {
        const QString s = QString::fromUtf8(text);
        const QStringList pieces = UnspacedScripts::words(s);
        EXPECT_EQ(pieces.join(QString()), s) << text;
        for (const auto& piece : pieces)
            EXPECT_FALSE(piece.isEmpty()) << text;
    }
    // A gap before the first word becomes a piece of its own.
    EXPECT_EQ(UnspacedScripts::words(QString::fromUtf8("'東京")).first(), "'");
}

} // namespace
} // namespace corvelle
