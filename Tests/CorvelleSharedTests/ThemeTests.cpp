/*
 * Checks the palette, fonts, springs and colour mixing of the theme against fixed values and
 * against rules that the values must obey. Colours are resolved for the light or dark appearance
 * first and then compared directly or through their contrast ratio. Springs are sampled over time
 * and compared with the settling time they report for themselves. The last test mixes colours in
 * OKLab and compares the 8-bit results.
 */
#include "CorvelleShared/Theme/OKLab.h"
#include "CorvelleShared/Theme/Theme.h"
#include "Support/QtApp.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

// Raw values are the hyphenated names, so "paper2" is not accepted for `paper2`. The loop checks
// that each token's number equals its place in the list and that its raw value leads back to it,
// which fails if two tokens share a name.
TEST(ThemeTest, TokensKeepTheirRawValuesAndOrder) {
    EXPECT_EQ(brandTokenFromRawValue("paper-2"), BrandToken::paper2);
    EXPECT_EQ(brandTokenFromRawValue("paper2"), std::nullopt);
    EXPECT_EQ(brandTokenFromRawValue("card-ink-2"), BrandToken::cardInk2);
    for (size_t k = 0; k < allBrandTokens.size(); ++k) {
        EXPECT_EQ(size_t(allBrandTokens[k]), k);
        EXPECT_EQ(brandTokenFromRawValue(rawValue(allBrandTokens[k])), allBrandTokens[k]);
    }
    EXPECT_EQ(rawValue(BrandToken::accentText), "accent-text");
}

TEST(ThemeTest, DescriptionsOfPaletteValues) {
    // A description has six upper-case digits, padded with zeros, so 1, 2, 255 gives #0102FF. The
    // alpha part is added only when the colour is not opaque.
    const std::pair<RGBA, const char*> cases[] = {
        {light(BrandToken::rule), "#131620 @ 0.18"},
        {light(BrandToken::card), "#FFFFFF"},
        {dark(BrandToken::cardRule), "#F4EFE5 @ 0.12"},
        {RGBA(0x0A0B0C, 0.1), "#0A0B0C @ 0.1"},
        {RGBA(1, 2, 255, 1), "#0102FF"},
    };
    for (const auto& [rgba, text] : cases)
        EXPECT_EQ(rgba.description().toStdString(), text);
    // The one-number constructor splits 0x2545C9 into the bytes 0x25, 0x45 and 0xC9.
    EXPECT_EQ(RGBA(0x2545C9, 1), RGBA(0x25, 0x45, 0xC9, 1));
}

TEST(ThemeTest, AppearancePicksTheValue) {
    EXPECT_EQ(Theme::paper().resolved(Appearance::dark), QColor(0x13, 0x16, 0x20));
    EXPECT_EQ(Theme::ink().resolved(Appearance::dark), QColor(0xF4, 0xEF, 0xE5));
    EXPECT_EQ(Theme::paper().resolved(Appearance::light), QColor(0xF4, 0xEF, 0xE5));
    // The brand colours and the warning colour do not follow the appearance, unlike ink and paper
    // above, which trade values.
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        EXPECT_EQ(Theme::brandInk().resolved(a), QColor(0x13, 0x16, 0x20));
        EXPECT_EQ(Theme::brandPaper().resolved(a), QColor(0xF4, 0xEF, 0xE5));
        const QColor warning = Theme::warning().resolved(a);
        // `QColor` keeps 16 bits per channel, so a fraction comes back slightly rounded; the
        // tolerance allows for that.
        EXPECT_NEAR(warning.redF(), 0.98, 1e-4);
        EXPECT_NEAR(warning.greenF(), 0.65, 1e-4);
        EXPECT_NEAR(warning.blueF(), 0.15, 1e-4);
    }
    const QColor rule = Theme::rule().resolved(Appearance::light);
    // The mask removes the alpha byte, so colour and transparency are checked separately.
    EXPECT_EQ(rule.rgb() & 0xFFFFFF, 0x131620u);
    EXPECT_NEAR(rule.alphaF(), 0.18, 1e-4);
    EXPECT_EQ(Theme::cardShadow().resolved(Appearance::dark).rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(Theme::cardShadow().resolved(Appearance::dark).alphaF(), 0.45, 1e-4);
}

// WCAG relative luminance of an opaque sRGB colour.
double luminance(const QColor& colour) {
    // Undoes the sRGB transfer curve, which is linear near black and a power curve above. The
    // weights below add up to 1, so white has luminance 1 and black 0.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The lighter colour goes on top whichever argument it is, so the order does not matter. Equal
// colours give 1, and black on white gives 1.05 / 0.05 = 21. Alpha is ignored, so both colours
// have to be opaque.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text colour stays readable on each surface it is written on, in both appearances: 4.5:1,
// the least for body text. A swapped or mistyped palette value drops one of them below.
TEST(ThemeTest, TextColoursAreReadableOnTheirSurfaces) {
    // The ink is held by value, so a colour made on the spot, such as the white one below, can be
    // stored. Surfaces are held by pointer, so they must refer to objects that outlive the table.
    struct Case {
        const char* text;
        AdaptiveColor ink;
        std::vector<std::pair<const char*, const AdaptiveColor*>> surfaces;
    };
    const std::vector<std::pair<const char*, const AdaptiveColor*>> page = {
        {"paper", &Theme::paper()}, {"paper-2", &Theme::paper2()}, {"card", &Theme::card()}};
    const std::vector<std::pair<const char*, const AdaptiveColor*>> card = {
        {"card", &Theme::card()}, {"card-well", &Theme::cardWell()}};
    const std::vector<Case> cases = {
        {"ink", Theme::ink(), page},
        {"ink-2", Theme::ink2(), page},
        {"ink-3", Theme::ink3(), page},
        {"accent-text", Theme::accentText(), page},
        {"card-ink",
         Theme::cardInk(),
         {{"card", &Theme::card()},
          {"card-well", &Theme::cardWell()},
          {"ins", &Theme::ins()},
          {"tell", &Theme::tell()}}},
        {"card-ink-2", Theme::cardInk2(), card},
        {"del", Theme::del(), card},
        {"good", Theme::good(), card},
        {"ink on marked words", Theme::ink(), {{"ins", &Theme::ins()}, {"tell", &Theme::tell()}}},
        // The label of a primary button and of the selected tab, white on the accent.
        {"white", Theme::adaptive(Qt::white, Qt::white), {{"accent", &Theme::accent()}}},
    };
    // Ink and surface are always resolved for the same appearance, since those are the pairs that
    // appear on screen together.
    for (const Case& c : cases)
        for (const auto& [surface, colour] : c.surfaces)
            for (Appearance a : {Appearance::light, Appearance::dark})
                EXPECT_GE(contrast(c.ink.resolved(a), colour->resolved(a)), 4.5)
                    << c.text << " on " << surface << (a == Appearance::dark ? " (dark)" : " (light)");
}

// The text colours step down from main to tertiary, in both appearances, and the inks and papers
// of the two appearances are each other's.
TEST(ThemeTest, TextHierarchyAndSwappedInks) {
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        const QColor paper = Theme::paper().resolved(a), card = Theme::card().resolved(a);
        // Contrast against the paper measures the step in both appearances, although the inks are
        // darker than the paper in one and lighter in the other.
        EXPECT_GT(contrast(Theme::ink().resolved(a), paper), contrast(Theme::ink2().resolved(a), paper));
        EXPECT_GT(contrast(Theme::ink2().resolved(a), paper), contrast(Theme::ink3().resolved(a), paper));
        EXPECT_GT(contrast(Theme::cardInk().resolved(a), card),
                  contrast(Theme::cardInk2().resolved(a), card));
        // Dark text on light paper in light, light text on dark paper in dark.
        EXPECT_EQ(luminance(Theme::ink().resolved(a)) < luminance(paper), a == Appearance::light);
    }
    EXPECT_EQ(Theme::ink().light, Theme::paper().dark);
    EXPECT_EQ(Theme::ink().dark, Theme::paper().light);
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        const QColor rule = Theme::rule().resolved(a), ink = Theme::ink().resolved(a);
        // The rule has the ink's colour and differs only in alpha, so a change to the ink has to
        // be made to the rule as well.
        EXPECT_EQ(rule.rgb() & 0xFFFFFF, ink.rgb() & 0xFFFFFF);
        EXPECT_LT(rule.alphaF(), 0.25); // a faint line, not text
    }
}

TEST(ThemeTest, FontTableUsesTheInstalledFamilies) {
    // Font lookup in Qt needs a running GUI application, so this comes before any font is made.
    testing::ensureGuiApp();
    const QFont serif = Theme::serif(20);
    const QFont system = Theme::systemFont(13, QFont::DemiBold);
    // `QFontInfo` reports the font that was really matched, not the one requested, so a family
    // that is not installed shows up here as its substitute.
    EXPECT_EQ(QFontInfo(serif).family(), "EB Garamond");
    EXPECT_EQ(QFontInfo(system).family(), "Inter");
    EXPECT_EQ(QFontInfo(system).weight(), QFont::DemiBold);
    // One point is one pixel of an image drawn at scale 1.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(QFontInfo(serif).pixelSize(), 20);
    EXPECT_NEAR(QFontMetricsF(Theme::serif(20), &image).height(), 20, 1.0);
}

TEST(ThemeTest, SpringsStartAtRestAndSettleOnTarget) {
    for (const Spring& spring : {Theme::spring, Theme::snappy, Theme::gentle}) {
        EXPECT_EQ(spring.value(0), 0);
        EXPECT_NEAR(spring.value(spring.response * 10), 1, 1e-3);
        // Under-damped: it overshoots once, by little.
        double peak = 0;
        // Samples 1000 points at 1/200 of the response, which covers five responses.
        for (int k = 0; k < 1000; ++k)
            peak = std::max(peak, spring.value(k * spring.response / 200));
        EXPECT_GT(peak, 1);
        EXPECT_LT(peak, 1.05);
        const double settled = spring.settlingDuration();
        EXPECT_GT(settled, spring.response * 0.5);
        EXPECT_LT(settled, spring.response * 3);
    }
    // The three presets keep their order: snappy settles first, then spring, then gentle.
    EXPECT_LT(Theme::snappy.settlingDuration(), Theme::spring.settlingDuration());
    EXPECT_LT(Theme::spring.settlingDuration(), Theme::gentle.settlingDuration());
    // With a damping fraction of 1 the spring approaches the target without passing it, unlike the
    // three above.
    const Spring critical{0.5, 1, 0};
    for (int k = 0; k < 100; ++k)
        EXPECT_LE(critical.value(k * 0.01), 1.0);
}

// A spring settles when it last strays beyond the tolerance, sampled every 1/240 of its response
// over sixty responses: under-damped, bouncy, critically damped and over-damped alike.
TEST(ThemeTest, SettlingIsTheLastTimeASpringStraysBeyondTheTolerance) {
    for (const Spring& spring : {Theme::spring, Theme::snappy, Theme::gentle, Spring{0.42, 0.84, 0},
                                 Spring{0.3, 0.2, 0}, Spring{0.5, 1, 0}, Spring{0.5, 1.6, 0}}) {
        double strays = 0;
        // Each stray sample overwrites the one before, so the last one wins. The time kept is that
        // of the next sample, k + 1, the first from which the spring stays within 0.001. If k =
        // 239 is the last stray, the result is 240 / 240, one full response.
        for (int k = 0; k < 240 * 60; ++k)
            if (std::abs(1 - spring.value(k * spring.response / 240)) > 0.001)
                strays = (k + 1) * spring.response / 240;
        // The comparison allows only rounding error, so `settlingDuration` has to land on this
        // same grid of 1/240 of the response.
        EXPECT_DOUBLE_EQ(spring.settlingDuration(), strays)
            << spring.response << ", " << spring.dampingFraction;
    }
}

} // namespace
} // namespace corvelle

namespace corvelle {
namespace {

TEST(OKLabTest, MixesInThePerceptualSpace) {
    const QColor accent(0x25, 0x45, 0xC9);
    const QColor black(Qt::black);
    struct Case {
        QColor color;
        QColor other;
        double amount;
        QColor expected;
    };
    // The amount is the share of the second colour: 0 gives the first colour back and 1 gives the
    // second.
    const std::vector<Case> cases{
        {accent, black, 0, accent},
        {accent, black, 1, black},
        // OKLab lightness 0.5 is sRGB grey 99 (0.5³ linear), not the 128 of a plain average.
        {QColor(Qt::white), black, 0.5, QColor(99, 99, 99)},
        // The primary button's hover and pressed fills: darker, same hue.
        {accent, black, 0.1, QColor(31, 59, 174)},
        {accent, black, 0.2, QColor(25, 49, 149)},
        {QColor(0x3E, 0x62, 0xD9), black, 0.1, QColor(53, 84, 188)},
    };
    for (const Case& c : cases) {
        const QColor mixed = OKLab::mix(c.color, c.other, c.amount);
        // One step per channel is allowed for rounding to 8 bits.
        EXPECT_NEAR(mixed.red(), c.expected.red(), 1) << c.expected.name().toStdString();
        EXPECT_NEAR(mixed.green(), c.expected.green(), 1) << c.expected.name().toStdString();
        EXPECT_NEAR(mixed.blue(), c.expected.blue(), 1) << c.expected.name().toStdString();
        EXPECT_EQ(mixed.alpha(), 255);
    }
    // Both colours are the same red and differ only in alpha. The mix must halve the alpha and
    // leave the red at 255 instead of darkening it.
    const QColor halfClear = OKLab::mix(QColor(255, 0, 0, 255), QColor(255, 0, 0, 0), 0.5);
    EXPECT_EQ(halfClear.red(), 255);
    EXPECT_NEAR(halfClear.alphaF(), 0.5, 0.01);
}

} // namespace
} // namespace corvelle
