/*
 * Checks how DiffText turns diff segments, or a plain text with highlighted phrases, into styled
 * text, and how that text paints and wraps. Most style checks need no drawing: the format runs are
 * merged for each character and written as one letter, so expected styling reads as a string
 * beside its text. TellRanges supplies highlight ranges from phrases and WordDiff supplies
 * segments from two texts. The later tests paint to an image and count colours, or measure the
 * laid-out size.
 */
#include "CorvelleShared/Text/DiffText.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <QTextCharFormat>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Kind = DiffSegment::Kind;
using Style = DiffText::Style;

// What one character of a styled string ends up with once its runs are merged.
struct Look {
    QColor foreground; // invalid: the painter's pen
    QColor background; // invalid: none
    bool struck = false;
    bool underlined = false;
    // Filled in together with underlined, so it stays invalid for text without an underline
    // property.
    QColor underline;
};

Look lookAt(const DiffText::Styled& styled, qsizetype pos) {
    Look look;
    for (const auto& f : styled.formats) {
        // Ranges are half open and may overlap. They are applied in list order, so a later run
        // replaces just the properties it sets and leaves the others from earlier runs in place.
        if (pos < f.start || pos >= f.start + f.length)
            continue;
        // The property is tested first because foreground() on a format without one returns a
        // default brush with a valid black colour, which would pass for a colour set on purpose.
        if (f.format.hasProperty(QTextFormat::ForegroundBrush))
            look.foreground = f.format.foreground().color();
        if (f.format.hasProperty(QTextFormat::BackgroundBrush))
            look.background = f.format.background().color();
        if (f.format.hasProperty(QTextFormat::FontStrikeOut))
            look.struck = f.format.fontStrikeOut();
        if (f.format.hasProperty(QTextFormat::TextUnderlineStyle)) {
            look.underlined = f.format.underlineStyle() != QTextCharFormat::NoUnderline;
            look.underline = f.format.underlineColor();
        }
    }
    return look;
}

// One letter per character: p plain, d removed (del, struck), i inserted (ins
// background), f removed tell (del, struck, filled), u kept tell (filled, underlined).
QString looks(const DiffText::Styled& styled, Appearance a) {
    const QColor del = Theme::del().resolved(a), ins = Theme::ins().resolved(a);
    const QColor fill = DiffText::highlightFill(a), line = DiffText::highlightLine(a);
    QString out;
    for (qsizetype k = 0; k < styled.text.size(); ++k) {
        const Look l = lookAt(styled, k);
        // Stays '?' for a mix that none of the letters describes, such as strikeout without the
        // del colour, so an unexpected style fails the comparison instead of passing as a similar
        // one.
        QChar c = '?';
        const bool removed = l.foreground == del && l.struck;
        if (!l.foreground.isValid() && !l.background.isValid() && !l.struck && !l.underlined)
            c = 'p';
        else if (removed && !l.background.isValid() && !l.underlined)
            c = 'd';
        else if (removed && l.background == fill && !l.underlined)
            c = 'f';
        else if (!l.foreground.isValid() && l.background == ins && !l.struck && !l.underlined)
            c = 'i';
        else if (!l.foreground.isValid() && l.background == fill && l.underlined && l.underline == line)
            c = 'u';
        out += c;
    }
    return out;
}

// In the original text "We will " takes offsets 0 to 7, "delve" 8 to 12 and " into it" 13 to 20.
// The highlight {8, 5} is therefore the removed word and {3, 4} is "will".
const QList<DiffSegment> delve = {{0, Kind::equal, "We will "},
                                  {1, Kind::removed, "delve"},
                                  {2, Kind::inserted, "look"},
                                  {3, Kind::equal, " into it"}};

struct StyleCase {
    const char* name;
    QList<DiffSegment> segments;
    Style style;
    // Offsets count in the original text, made of the equal and removed segments, whatever the
    // style shows. With "new " inserted, {2, 3} still means "old" in "a old end", although inline
    // that word is displayed from position 6.
    QList<TextRange> highlights;
    QString text;
    // Has one letter per UTF-16 unit of text, in the notation of looks().
    QString looks;
};

TEST(DiffTextTest, StylesAndTellMarks) {
    // "so much " already ends in a space, so inline adds none before "a lot ". After "delve" it
    // does add one, and that space is plain: 8 p, 5 d, 1 p, 4 i and 8 p.
    const QList<DiffSegment> soMuch = {{0, Kind::equal, "Thanks "},
                                       {1, Kind::removed, "so much "},
                                       {2, Kind::inserted, "a lot "},
                                       {3, Kind::equal, "!"}};
    // A highlight is cut at segment borders and loses its outer spaces in each part. {7, 7} covers
    // " delve " and marks the word alone, {7, 1} is a single space and disappears, and {3, 10}
    // splits into "will" and "delve" with the space between them unmarked. A marked part becomes u
    // in kept text and f in removed text.
    const StyleCase cases[] = {
        {"inline puts a space between",
         delve,
         Style::inlined,
         {},
         "We will delve look into it",
         "ppppppppdddddpiiiipppppppp"},
        {"revised only", delve, Style::revisedOnly, {}, "We will look into it", "ppppppppiiiipppppppp"},
        {"original only", delve, Style::originalOnly, {}, "We will delve into it", "ppppppppdddddpppppppp"},
        {"no space after a removal ending in one",
         soMuch,
         Style::inlined,
         {},
         "Thanks so much a lot !",
         "pppppppddddddddiiiiiip"},
        {"tell on a removed word, inline",
         delve,
         Style::inlined,
         {{8, 5}},
         "We will delve look into it",
         "ppppppppfffffpiiiipppppppp"},
        {"tell on a removed word, original only",
         delve,
         Style::originalOnly,
         {{8, 5}},
         "We will delve into it",
         "ppppppppfffffpppppppp"},
        {"tell on a kept word, original only",
         delve,
         Style::originalOnly,
         {{3, 4}},
         "We will delve into it",
         "pppuuuupdddddpppppppp"},
        {"kept words are not marked inline",
         delve,
         Style::inlined,
         {{3, 4}},
         "We will delve look into it",
         "ppppppppdddddpiiiipppppppp"},
        {"nothing is marked on the rewrite",
         delve,
         Style::revisedOnly,
         {{3, 4}, {8, 5}},
         "We will look into it",
         "ppppppppiiiipppppppp"},
        {"spaces around a tell stay unmarked",
         delve,
         Style::originalOnly,
         {{7, 7}},
         "We will delve into it",
         "ppppppppfffffpppppppp"},
        {"a tell of spaces only is not marked",
         delve,
         Style::originalOnly,
         {{7, 1}},
         "We will delve into it",
         "ppppppppdddddpppppppp"},
        {"a tell across segments is marked in each",
         delve,
         Style::originalOnly,
         {{3, 10}},
         "We will delve into it",
         "pppuuuupfffffpppppppp"},
        {"inserted text does not move the offsets",
         {{0, Kind::equal, "a "},
          {1, Kind::inserted, "new "},
          {2, Kind::removed, "old"},
          {3, Kind::equal, " end"}},
         Style::inlined,
         {{2, 3}},
         "a new old end",
         "ppiiiifffpppp"},
        {"two tells in one piece",
         delve,
         Style::originalOnly,
         {{0, 2}, {3, 4}, {14, 4}},
         "We will delve into it",
         "uupuuuupdddddpuuuuppp"},
    };
    for (const auto& c : cases) {
        const auto styled =
            DiffText(c.segments, c.style, Theme::systemFont(13), c.highlights).styledText(Appearance::light);
        EXPECT_EQ(styled.text, c.text) << c.name;
        EXPECT_EQ(looks(styled, Appearance::light), c.looks) << c.name;
    }
}

TEST(DiffTextTest, PlainTextWithTells) {
    // The emoji is a surrogate pair at offsets 0 and 1, so the space is at 2 and "great" starts at
    // 3. Plain text counts as kept, which is why its tells come out as u.
    const QString text = QString::fromUtf8("👍 great idea, truly");
    const auto tells = TellRanges::of({"great", "truly"}, text);
    ASSERT_EQ(tells, (QList<TextRange>{{3, 5}, {15, 5}})) << "the emoji counts two units";
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        const auto styled = DiffText(text, tells, Theme::systemFont(13)).styledText(a);
        EXPECT_EQ(styled.text, text);
        EXPECT_EQ(looks(styled, a), "pppuuuuupppppppuuuuu");
    }
    // A tell whose edge falls inside the emoji's pair of units cannot be marked.
    const auto split = DiffText(text, {{1, 4}}, Theme::systemFont(13)).styledText(Appearance::light);
    // {1, 4} starts on the second half of the pair. The whole tell is dropped, so the letters "gr"
    // that it also covers stay plain.
    EXPECT_EQ(looks(split, Appearance::light), "pppppppppppppppppppp");
}

TEST(DiffTextTest, TellColoursFollowTheAppearance) {
    // The tolerance is there because QColor stores alpha as an integer, so 0.24 does not come back
    // exactly.
    EXPECT_NEAR(DiffText::highlightFill(Appearance::light).alphaF(), 0.24, 1e-3);
    EXPECT_NEAR(DiffText::highlightFill(Appearance::dark).alphaF(), 0.26, 1e-3);
    // Compares red, green and blue alone, since the fill is the warning colour made translucent.
    EXPECT_EQ(DiffText::highlightFill(Appearance::dark).rgb() & 0xFFFFFF,
              Theme::warning().resolved(Appearance::dark).rgb() & 0xFFFFFF);
    EXPECT_EQ(DiffText::highlightLine(Appearance::light), QColor::fromRgbF(0.85f, 0.52f, 0.0f));
    EXPECT_EQ(DiffText::highlightLine(Appearance::dark), QColor::fromRgbF(1.0f, 0.72f, 0.28f));
}

TEST(TellRangesTest, FindsPhrasesInOrder) {
    const QString text = "We will delve into it";
    // The search moves forward: each phrase is looked for after the previous match. In the next
    // line "it" is found at 19, so "delve" at 8 is already behind and gives no range.
    EXPECT_EQ(TellRanges::of({"delve", "it"}, text), (QList<TextRange>{{8, 5}, {19, 2}}));
    EXPECT_EQ(TellRanges::of({"it", "delve"}, text), (QList<TextRange>{{19, 2}}));
    // A phrase that is missing or empty is skipped without moving the search position, so "will"
    // and "into" are still found.
    EXPECT_EQ(TellRanges::of({"missing", "will", "", "into"}, text), (QList<TextRange>{{3, 4}, {14, 4}}));
    EXPECT_EQ(TellRanges::of({"We", "we"}, text), (QList<TextRange>{{0, 2}})) << "letter case is literal";
    EXPECT_TRUE(TellRanges::of({QString::fromUtf8("cafe\u0301")}, QString::fromUtf8("café")).isEmpty())
        << "no canonical equivalence";
}

// Counts pixels of exactly one colour.
int count(const QImage& image, const QColor& color) {
    // An exact match leaves out antialiased edge pixels, which are blends with the background.
    // Counts for text are therefore much lower than the area its letters cover.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
    return n;
}

bool anyPixel(const QImage& image, const std::function<bool(QColor)>& test) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

QImage render(const DiffText& diff, Appearance a, int width = 600) {
    QImage image(width, 120, QImage::Format_RGB32);
    // The ground is opaque, so a translucent highlight blends with a known colour, and the pen is
    // its opposite because unmarked text is drawn with the painter's pen.
    image.fill(a == Appearance::light ? Qt::white : Qt::black);
    QPainter painter(&image);
    painter.setPen(a == Appearance::light ? Qt::black : Qt::white);
    // Leaves a margin of 4 pixels on each side, hence width - 8 and 120 - 8 = 112.
    diff.paint(painter, QRectF(4, 4, width - 8, 112), a);
    return image;
}

TEST(DiffTextTest, RendersMarksInTheirColours) {
    // Fonts and text layout in Qt need a running application object, so this comes before the
    // first font is made.
    testing::ensureGuiApp();
    const QFont font = Theme::systemFont(20);
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(a == Appearance::light ? "light" : "dark");
        const QColor del = Theme::del().resolved(a), ins = Theme::ins().resolved(a);
        const QImage inlined = render(DiffText(delve, Style::inlined, font), a);
        // The band behind inserted text is a solid area and easily passes 100 pixels. The del
        // colour appears just in letter strokes and the strike line, where few pixels are pure, so
        // its limit is 5.
        EXPECT_GT(count(inlined, ins), 100) << "the inserted word sits on its band";
        EXPECT_GT(count(inlined, del), 5) << "the removed word is drawn and struck in del";
        const QImage revised = render(DiffText(delve, Style::revisedOnly, font), a);
        EXPECT_GT(count(revised, ins), 100);
        EXPECT_EQ(count(revised, del), 0);
        const QImage original = render(DiffText(delve, Style::originalOnly, font), a);
        EXPECT_EQ(count(original, ins), 0);
        EXPECT_GT(count(original, del), 5);
    }
    // A tell on kept text: filled in warning over white, underlined in orange.
    const QImage tell = render(DiffText("We will delve", {{3, 4}}, font), Appearance::light);
    // The fill has alpha 0.24 and the ground is white, so each channel is 0.24 of the warning
    // colour plus 0.76 * 255, about 194. The margin of 2 absorbs rounding.
    EXPECT_TRUE(anyPixel(tell, [](QColor c) {
        return std::abs(c.red() - 254) <= 2 && std::abs(c.green() - 234) <= 2 &&
               std::abs(c.blue() - 203) <= 2;
    }));
    // The light underline colour is about (217, 133, 0) in bytes. The wide limits accept it even
    // where its edges are softened.
    EXPECT_TRUE(anyPixel(
        tell, [](QColor c) { return c.red() > 180 && c.green() > 90 && c.green() < 170 && c.blue() < 60; }));
}

TEST(DiffTextTest, WrapsToTheOfferedWidth) {
    testing::ensureGuiApp();
    const DiffText diff(delve, Style::inlined, Theme::systemFont(20));
    const QSizeF wide = diff.sizeThatFits(2000);
    // Too narrow for the whole sentence, so it has to wrap. The size reported is that of the text
    // and not the width offered, which is why the wide result can be compared with this one below.
    const QSizeF narrow = diff.sizeThatFits(80);
    EXPECT_GT(wide.height(), 15);
    EXPECT_LT(wide.height(), 40) << "one line";
    EXPECT_GE(narrow.height(), wide.height() * 3) << "several lines";
    EXPECT_LE(narrow.width(), 80);
    EXPECT_GT(wide.width(), narrow.width());
}

// Line breaks of the texts stay line breaks on screen, in every style: a text layout would
// otherwise draw a line feed as nothing and run the two lines together.
TEST(DiffTextTest, KeepsTheLinesOfTheTexts) {
    testing::ensureGuiApp();
    const QFont font = Theme::systemFont(20);
    // The height of a single line in the same font serves as the unit, so the line counts below do
    // not depend on the metrics of the installed font.
    const double line = DiffText("one line", {}, font).sizeThatFits(2000).height();
    struct Case {
        const char* name;
        QString original, revised;
        int inlined, revisedOnly, originalOnly; // lines shown
    };
    // Inline shows removed and inserted text together, so it keeps the break of a line that exists
    // on one side only. Removing "\nok" gives 2 lines inline, 1 revised and 2 original, and adding
    // it gives 2, 2 and 1. CR LF must not count as two breaks, which would give 3.
    const std::vector<Case> cases = {
        {"word changed after the break", "Could you send them.\ni think so", "Could you send them.\nI think so.",
         2, 2, 2},
        {"word removed after the break", "fine\nok", "fine\nOK", 2, 2, 2},
        {"line removed", "fine\nok", "fine", 2, 1, 2},
        {"line added", "fine", "fine\nok", 2, 2, 1},
        {"blank line between", "Hi,\n\nthanks", "Hi,\n\nThanks.", 3, 3, 3},
        {"CR LF is one break", "fine\r\nok", "Fine\r\nok", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segments come from the real word diff here and not from a hand-written list, so a
        // break lost while splitting the texts into words would fail as well.
        const QList<DiffSegment> segments = WordDiff::diff(c.original, c.revised);
        for (const auto& [style, lines] : {std::pair{Style::inlined, c.inlined},
                                           std::pair{Style::revisedOnly, c.revisedOnly},
                                           std::pair{Style::originalOnly, c.originalOnly}}) {
            const DiffText diff(segments, style, font);
            // Rounding to the nearest whole line absorbs small differences in height, while a
            // missing or extra line still changes the result by one.
            EXPECT_EQ(std::lround(diff.sizeThatFits(2000).height() / line), lines)
                << "style " << int(style) << ": " << diff.styledText(Appearance::light).text.toStdString();
        }
    }
}

} // namespace
} // namespace corvelle
