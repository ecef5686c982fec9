#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvelle {

// Which appearance a view is drawn in. Always passed explicitly, so that off-screen
// renders of either appearance come out the same on every machine.
enum class Appearance { light, dark };

// One palette colour: 8-bit sRGB components and an opacity.
struct RGBA {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    double alpha = 1;

    constexpr RGBA() = default;
    constexpr RGBA(uint8_t red, uint8_t green, uint8_t blue, double alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}
    // From 0xRRGGBB.
    constexpr RGBA(uint32_t hex, double alpha)
        : red(uint8_t(hex >> 16)), green(uint8_t(hex >> 8)), blue(uint8_t(hex)), alpha(alpha) {}

    // sRGB, each component divided by 255, the opacity unchanged.
    QColor color() const;
    // "#RRGGBB", then " @ " and the opacity in its shortest form when it is below 1.
    QString description() const;

    bool operator==(const RGBA&) const = default;
};

// A colour with one value per appearance.
struct AdaptiveColor {
    QColor light;
    QColor dark;

    QColor resolved(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    bool operator==(const AdaptiveColor&) const = default;
};

// The brand palette, in this order.
enum class BrandToken {
    paper,
    paper2,
    ink,
    ink2,
    ink3,
    rule,
    accent,
    accentText,
    card,
    cardWell,
    cardInk,
    cardInk2,
    cardRule,
    del,
    ins,
    tell,
    good
};
inline constexpr std::array<BrandToken, 17> allBrandTokens{
    BrandToken::paper,   BrandToken::paper2,   BrandToken::ink,        BrandToken::ink2, BrandToken::ink3,
    BrandToken::rule,    BrandToken::accent,   BrandToken::accentText, BrandToken::card, BrandToken::cardWell,
    BrandToken::cardInk, BrandToken::cardInk2, BrandToken::cardRule,   BrandToken::del,  BrandToken::ins,
    BrandToken::tell,    BrandToken::good};
std::string_view rawValue(BrandToken token);
std::optional<BrandToken> brandTokenFromRawValue(std::string_view raw);
RGBA light(BrandToken token);
RGBA dark(BrandToken token);
const AdaptiveColor& color(BrandToken token);

// A spring animation: `response` is the period of the undamped spring in seconds and
// `dampingFraction` how much of its swing is damped (1 = critically damped).
struct Spring {
    double response = 0;
    double dampingFraction = 0;
    double blendDuration = 0;

    // Progress from 0 towards 1 at `seconds` after the start, starting at rest.
    double value(double seconds) const;
    // When the motion stays within `tolerance` of its target for good.
    double settlingDuration(double tolerance = 0.001) const;

    bool operator==(const Spring&) const = default;
};

// The one source of the application's colours, fonts, radii and motion.
namespace Theme {

const AdaptiveColor& paper();
const AdaptiveColor& paper2();
const AdaptiveColor& ink();
const AdaptiveColor& ink2();
const AdaptiveColor& ink3();
const AdaptiveColor& rule();
const AdaptiveColor& accent();
const AdaptiveColor& accentText();
const AdaptiveColor& card();
const AdaptiveColor& cardWell();
const AdaptiveColor& cardInk();
const AdaptiveColor& cardInk2();
const AdaptiveColor& cardRule();
const AdaptiveColor& del();
const AdaptiveColor& ins();
const AdaptiveColor& tell();
const AdaptiveColor& good();

// Fixed colours: the same in both appearances except the card shadow.
const AdaptiveColor& brandInk();
const AdaptiveColor& brandPaper();
const AdaptiveColor& warning();
const AdaptiveColor& cardShadow();

AdaptiveColor adaptive(const QColor& light, const QColor& dark);

// The font table: fixed families, so that renders do not depend on the desktop's
// font settings. Sizes are in points, one point being one device-independent pixel.
inline constexpr const char* systemFontFamily = "Inter";
inline constexpr const char* serifFontFamily = "EB Garamond";
// Monospaced text (a terminal's), and the glyphs the other two faces lack (block elements such
// as the typing cursor "▍").
inline constexpr const char* monospacedFontFamily = "DejaVu Sans Mono";
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont serif(qreal size);
QFont monospaced(qreal size, QFont::Weight weight = QFont::Normal);

inline constexpr qreal cardCornerRadius = 16;
inline constexpr qreal controlCornerRadius = 10;

inline constexpr Spring spring{0.42, 0.82, 0};
inline constexpr Spring snappy{0.25, 0.75, 0};
inline constexpr Spring gentle{0.7, 0.86, 0};

} // namespace Theme
} // namespace corvelle
