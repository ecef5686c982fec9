/*
 * Checks how word counts become reading times, savings and the line of figures shown to the user.
 * The numbers are tested first as plain values, then as text pieces in each arrangement, then as
 * measured widths, and last as painted pixels. Arrangements go from widest to narrowest, and the
 * available width picks the first one that fits. The tests that measure or paint need the
 * application object before they touch any font.
 */
#include "CorvelleShared/Text/Readability.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Arrangement = ReadabilityStats::Arrangement;

TEST(ReadingTimeTest, RoundsUpToFiveSecondsAndLabels) {
    struct Case {
        qsizetype words;
        qsizetype seconds;
        const char* label;
        const char* spoken;
    };
    // The rate is four words a second, rounded up to the next five seconds: 21 words take 5.25
    // seconds and show as 10. From 60 seconds on the label is in minutes with at most one decimal,
    // so 75 seconds is 1.25 and shows as 1.3, while 120 shows as 2. Negative counts are treated as
    // zero.
    const Case cases[] = {
        {-5, 0, "0 sec", "0 seconds"},       {0, 0, "0 sec", "0 seconds"},
        {1, 5, "5 sec", "5 seconds"},        {20, 5, "5 sec", "5 seconds"},
        {21, 10, "10 sec", "10 seconds"},    {100, 25, "25 sec", "25 seconds"},
        {220, 55, "55 sec", "55 seconds"},   {221, 60, "1 min", "1 minute"},
        {240, 60, "1 min", "1 minute"},      {241, 65, "1.1 min", "1.1 minutes"},
        {300, 75, "1.3 min", "1.3 minutes"}, {480, 120, "2 min", "2 minutes"},
        {2400, 600, "10 min", "10 minutes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadingTime::seconds(c.words), c.seconds) << c.words;
        EXPECT_EQ(ReadingTime::label(c.words).toStdString(), c.label) << c.words;
        EXPECT_EQ(ReadingTime::spokenLabel(c.words).toStdString(), c.spoken) << c.words;
    }
}

TEST(ReadabilityTest, Figures) {
    struct Case {
        Readability r;
        qsizetype saved;
        qsizetype percent;
        std::optional<QString> time;
        std::optional<QString> spoken;
        bool hasChange;
    };
    // From 300 to 200 words saves 100 / 300, or 33 percent. The time appears only when the rounded
    // times differ: 30 and 28 words both round to 10 seconds, so it is left out. A longer text has
    // no percentage but counts as a change when its time moves, and zero words before gives 0
    // percent without a division.
    const Case cases[] = {
        {{300, 200},
         100,
         33,
         QString::fromUtf8("1.3 min → 50 sec read"),
         "reads in 50 seconds instead of 1.3 minutes",
         true},
        {{30, 28}, 2, 7, std::nullopt, std::nullopt, true},
        {{10, 12}, -2, 0, std::nullopt, std::nullopt, false},
        {{200, 300},
         -100,
         0,
         QString::fromUtf8("50 sec → 1.3 min read"),
         "reads in 1.3 minutes instead of 50 seconds",
         true},
        {{0, 0}, 0, 0, std::nullopt, std::nullopt, false},
        {{0, -3}, 3, 0, std::nullopt, std::nullopt, true},
        {{200, 199}, 1, 1, std::nullopt, std::nullopt, true}, // half a percent shows as 1
        {{1000, 999}, 1, 0, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r.wordsBefore << " -> " << c.r.wordsAfter);
        EXPECT_EQ(c.r.wordsSaved(), c.saved);
        EXPECT_EQ(c.r.percentShorter(), c.percent);
        EXPECT_EQ(c.r.readingTime(), c.time);
        EXPECT_EQ(c.r.spokenReadingTime(), c.spoken);
        EXPECT_EQ(c.r.hasChange(), c.hasChange);
    }
    // Words are split at white space, so the lone dash counts and the first text has five: one,
    // two, three, the dash and four.
    EXPECT_EQ(Readability(QString::fromUtf8("one two, three — four"), u"one two"), Readability(5, 2));
}

// Flattens the lines for comparison: word runs stand in brackets and a slash separates lines, so
// one string shows text, emphasis and line breaks together.
QString text(const QList<ReadabilityStats::Line>& lines) {
    QStringList out;
    for (const auto& line : lines) {
        QString s;
        for (const auto& run : line)
            s += run.isWords ? "[" + run.text + "]" : run.text;
        out.append(s);
    }
    return out.join(" / ");
}

TEST(ReadabilityStatsTest, PiecesOfEachArrangement) {
    const ReadabilityStats stats({300, 200}, 11.5);
    EXPECT_EQ(text(stats.lines(Arrangement::oneLine)),
              QString::fromUtf8("[−100 words] · 33% shorter · 1.3 min → 50 sec read"));
    EXPECT_EQ(text(stats.lines(Arrangement::twoLines)),
              QString::fromUtf8("[−100 words] · 33% shorter / 1.3 min → 50 sec read"));
    EXPECT_EQ(text(stats.lines(Arrangement::twoLinesWithoutPercent)),
              QString::fromUtf8("[−100 words] / 1.3 min → 50 sec read"));
    // The narrowest form drops the time along with the percentage.
    EXPECT_EQ(text(stats.lines(Arrangement::wordsOnly)), QString::fromUtf8("[−100 words]"));
    EXPECT_EQ(stats.accessibilityLabel(),
              "100 fewer words, 33 percent shorter, reads in 50 seconds instead of 1.3 minutes");

    const ReadabilityStats same({30, 28}, 11.5);
    // With no difference in time to show, its piece and the dot before it both disappear.
    EXPECT_EQ(text(same.lines(Arrangement::oneLine)), QString::fromUtf8("[−2 words] · 7% shorter"));
    EXPECT_EQ(same.accessibilityLabel(), "2 fewer words, 7 percent shorter");

    const ReadabilityStats longer({200, 300}, 11.5);
    // A longer text has no saving to announce, so the time stands alone in all four forms, even in
    // the one meant for words only.
    for (auto a : {Arrangement::oneLine, Arrangement::twoLines, Arrangement::twoLinesWithoutPercent,
                   Arrangement::wordsOnly})
        EXPECT_EQ(text(longer.lines(a)), QString::fromUtf8("50 sec → 1.3 min read"));
    EXPECT_EQ(longer.accessibilityLabel(), "reads in 1.3 minutes instead of 50 seconds");

    // A saving below one percent leaves the percent out.
    EXPECT_EQ(text(ReadabilityStats({1000, 999}, 11.5).lines(Arrangement::oneLine)),
              QString::fromUtf8("[−1 word]"));
    EXPECT_EQ(ReadabilityStats({1000, 999}, 11.5).accessibilityLabel(), "1 fewer word");

    const ReadabilityStats nothing({10, 12}, 11.5);
    EXPECT_TRUE(nothing.isEmpty());
    // With nothing to show it takes no space, however wide the column is.
    EXPECT_EQ(nothing.sizeThatFits(500), QSizeF(0, 0));
    EXPECT_TRUE(nothing.accessibilityLabel().isEmpty());
}

TEST(ReadabilityStatsTest, NarrowerColumnsTakeTheNextArrangement) {
    // Measuring text uses font metrics, which need a running GUI application.
    testing::ensureGuiApp();
    // Words and percent are wider than the time, which is wider than the words alone.
    const ReadabilityStats stats({30, 10}, 11.5);
    // 30 words take 10 seconds and 10 words take 5, so all the pieces are present and each form
    // has its own width. The assertions below confirm the order that the boundary checks depend
    // on.
    const qreal one = stats.idealSize(Arrangement::oneLine).width();
    const qreal two = stats.idealSize(Arrangement::twoLines).width();
    const qreal three = stats.idealSize(Arrangement::twoLinesWithoutPercent).width();
    const qreal four = stats.idealSize(Arrangement::wordsOnly).width();
    ASSERT_GT(one, two);
    ASSERT_GT(two, three);
    ASSERT_GT(three, four);
    EXPECT_EQ(stats.arrangement(one + 10), Arrangement::oneLine);
    // A form still fits when the width equals its own exactly. One less moves on to the next form.
    EXPECT_EQ(stats.arrangement(one), Arrangement::oneLine);
    EXPECT_EQ(stats.arrangement(one - 1), Arrangement::twoLines);
    EXPECT_EQ(stats.arrangement(two - 1), Arrangement::twoLinesWithoutPercent);
    EXPECT_EQ(stats.arrangement(three - 1), Arrangement::wordsOnly);
    EXPECT_EQ(stats.arrangement(0), Arrangement::wordsOnly) << "the last form shows even when nothing fits";

    const qreal line = stats.idealSize(Arrangement::oneLine).height();
    EXPECT_GT(line, 11.5);
    // The second line adds its own height plus a gap of 1.
    EXPECT_DOUBLE_EQ(stats.idealSize(Arrangement::twoLines).height(), 2 * line + 1);
    EXPECT_DOUBLE_EQ(stats.sizeThatFits(one - 1).height(), 2 * line + 1);
    // At a width of 10 the words-only form is used, so the height is that of one line.
    EXPECT_DOUBLE_EQ(stats.sizeThatFits(10).height(), line);
}

// Rows of the image that hold any pixel other than the background.
std::pair<int, int> inkedRows(const QImage& image, QRgb background) {
    // Both stay at -1 when no pixel differs from the background, which is how a blank picture is
    // recognised.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                // This leaves only the loop over x. Later rows are still visited, so last ends on
                // the lowest row with ink.
                break;
            }
    return {first, last};
}

TEST(ReadabilityStatsTest, PaintsTheWordsInTheGoodColour) {
    testing::ensureGuiApp();
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        const QRgb background = a == Appearance::light ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        // The width passed in decides the arrangement, not the image: at 2000 everything goes on
        // one line, and what runs past the 400 pixels is cut off.
        auto render = [&](const ReadabilityStats& stats, qreal width) {
            // This format has no transparency, so pixels can be compared directly with opaque
            // colours.
            QImage image(400, 80, QImage::Format_RGB32);
            image.fill(background);
            QPainter painter(&image);
            stats.paint(painter, QRectF(0, 0, width, 80), a);
            return image;
        };
        const ReadabilityStats stats({300, 200}, 24);
        const QImage wide = render(stats, 2000);
        const QRgb good = Theme::good().resolved(a).rgb();
        int goodPixels = 0;
        for (int y = 0; y < wide.height(); ++y)
            for (int x = 0; x < wide.width(); ++x)
                goodPixels += wide.pixel(x, y) == good;
        // Smoothed edges blend with the background, so only fully covered pixels match the colour
        // exactly. The bound is therefore low.
        EXPECT_GT(goodPixels, 20);

        const auto [top, bottom] = inkedRows(wide, background);
        const auto [narrowTop, narrowBottom] = inkedRows(render(stats, 250), background);
        // The narrow column must use clearly more rows than the wide one, and 15 is the margin for
        // that.
        EXPECT_GT(narrowBottom - narrowTop, (bottom - top) + 15) << "two lines";
        EXPECT_EQ(inkedRows(render(ReadabilityStats({10, 12}, 24), 2000), background).first, -1);
    }
}

} // namespace
} // namespace corvelle
