/*
 * Holds the brand palette and derives colours, spring curves and fonts from it and from fixed
 * settings. One constant table carries a raw name and a light and dark value for each token; the
 * lookups read it by position, and color() turns it once into Qt colours that the Theme accessors
 * hand out by reference. Spring gives the progress of an animation in closed form, and its
 * settling time is found by sampling that same curve. The font functions convert the application's
 * pixel-based sizes into Qt's points.
 */
#include "CorvelleShared/Theme/Theme.h"

#include <charconv>
#include <cmath>

namespace corvelle {

namespace {

struct TokenEntry {
    BrandToken token;
    std::string_view raw;
    RGBA light;
    RGBA dark;
};

// The rows must stand in the order of BrandToken, because entry() uses the enumerator as an index.
// A token added to the enum needs its row at the same place, and the size 17 here and in color()
// has to grow with it.
constexpr std::array<TokenEntry, 17> tokens{{
    {BrandToken::paper, "paper", {0xF4EFE5, 1}, {0x131620, 1}},
    {BrandToken::paper2, "paper-2", {0xECE6D9, 1}, {0x191D2A, 1}},
    {BrandToken::ink, "ink", {0x131620, 1}, {0xF4EFE5, 1}},
    {BrandToken::ink2, "ink-2", {0x454957, 1}, {0xC3C5CF, 1}},
    {BrandToken::ink3, "ink-3", {0x5C6070, 1}, {0x9A9DAA, 1}},
    {BrandToken::rule, "rule", {0x131620, 0.18}, {0xF4EFE5, 0.2}},
    {BrandToken::accent, "accent", {0x2545C9, 1}, {0x3E62D9, 1}},
    {BrandToken::accentText, "accent-text", {0x2545C9, 1}, {0x85ADFF, 1}},
    {BrandToken::card, "card", {0xFFFFFF, 1}, {0x222635, 1}},
    {BrandToken::cardWell, "card-well", {0xF5F3EF, 1}, {0x181B27, 1}},
    {BrandToken::cardInk, "card-ink", {0x1A1C25, 1}, {0xF1EDE4, 1}},
    {BrandToken::cardInk2, "card-ink-2", {0x646876, 1}, {0xA3A6B3, 1}},
    {BrandToken::cardRule, "card-rule", {0x131620, 0.1}, {0xF4EFE5, 0.12}},
    {BrandToken::del, "del", {0xB4233C, 1}, {0xFF8D9C, 1}},
    {BrandToken::ins, "ins", {0xC4E8DA, 1}, {0x1E5644, 1}},
    {BrandToken::tell, "tell", {0xF7E1C0, 1}, {0x59431F, 1}},
    {BrandToken::good, "good", {0x0B7A53, 1}, {0x5FD3A6, 1}},
}};

// Indexes directly, with no search and no range check, so the value must be one of the
// enumerators.
const TokenEntry& entry(BrandToken token) {
    return tokens[size_t(token)];
}

AdaptiveColor fixed(const QColor& color) {
    return {color, color};
}

} // namespace

QColor RGBA::color() const {
    QColor made(red, green, blue);
    // The opacity is set as a fraction, so it is not first rounded to one of 256 steps.
    made.setAlphaF(float(alpha));
    return made;
}

QString RGBA::description() const {
    QString text = QString::asprintf("#%02X%02X%02X", red, green, blue);
    if (alpha < 1) {
        char digits[32];
        // to_chars ignores the locale, so the decimal sign is a point everywhere. It writes no
        // terminating zero, which is why the length is taken from the returned pointer. The light
        // rule colour gives "#131620 @ 0.18".
        const auto result = std::to_chars(digits, digits + sizeof digits, alpha); // shortest round trip
        text += " @ " + QString::fromLatin1(digits, result.ptr - digits);
    }
    return text;
}

std::string_view rawValue(BrandToken token) {
    return entry(token).raw;
}

std::optional<BrandToken> brandTokenFromRawValue(std::string_view raw) {
    // Matches the raw spelling exactly: "ink-2" is found, while the enumerator's own spelling
    // "ink2" yields nullopt.
    for (const auto& e : tokens)
        if (e.raw == raw)
            return e.token;
    return std::nullopt;
}

RGBA light(BrandToken token) {
    return entry(token).light;
}
RGBA dark(BrandToken token) {
    return entry(token).dark;
}

const AdaptiveColor& color(BrandToken token) {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // references. Later calls cost no colour conversion.
    static const std::array<AdaptiveColor, 17> colors = [] {
        std::array<AdaptiveColor, 17> made;
        for (const auto& e : tokens)
            made[size_t(e.token)] = {e.light.color(), e.dark.color()};
        return made;
    }();
    return colors[size_t(token)];
}

double Spring::value(double seconds) const {
    // The start is tested first: at or before time zero progress is 0 even for a spring without a
    // response, which otherwise jumps straight to 1.
    if (seconds <= 0 || response <= 0)
        return seconds <= 0 ? 0 : 1;
    const double omega = 2 * M_PI / response; // undamped angular frequency
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double damped = omega * std::sqrt(1 - zeta * zeta);
        // Under critical damping the curve swings past 1 before settling. Theme::spring, with 0.42
        // and 0.82, peaks about 1.1 % beyond its target after roughly 0.37 s.
        return 1 - std::exp(-zeta * omega * seconds) *
                       (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    }
    // Critical damping needs its own formula: the one above would divide by a damped frequency of
    // 0, and the one below by the difference of two equal rates.
    if (zeta == 1)
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    const double root = omega * std::sqrt(zeta * zeta - 1);
    // Above critical damping both rates are negative, so the two exponentials die away and the
    // value climbs to 1 without passing it.
    const double fast = -zeta * omega - root;
    const double slow = -zeta * omega + root;
    return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

double Spring::settlingDuration(double tolerance) const {
    if (response <= 0)
        return 0;
    // Sampled finely over a span that every spring of ours has long settled in, up to where its
    // swing can no longer leave the tolerance: under critical damping past the time its envelope,
    // exp(-zeta omega t) / sqrt(1 - zeta^2), falls below half of it; otherwise it only closes in.
    const double step = response / 240;
    const double omega = 2 * M_PI / response, zeta = dampingFraction;
    // The upper limit is 60 periods of 240 samples. It also serves a damping of 0, for which the
    // estimate below would divide by zero.
    int samples = 240 * 60;
    // For Theme::spring and a tolerance of 0.001 the envelope is small enough after about 0.67 s,
    // so some 380 samples do instead of 14400.
    if (zeta > 0 && zeta < 1)
        samples = std::min(samples, int(std::ceil(std::log(2 / (tolerance * std::sqrt(1 - zeta * zeta))) /
                                                  (zeta * omega) / step)) +
                                        1);
    double settled = 0;
    for (int k = 0; k < samples; ++k) {
        const double t = k * step;
        // A swinging spring can pass through the tolerance and leave it again, so the last sample
        // outside counts, plus one step. From critical damping upwards the curve never turns back,
        // and the first sample inside ends the search.
        if (std::abs(1 - value(t)) > tolerance)
            settled = t + step;
        else if (zeta >= 1)
            break;
    }
    return settled;
}

namespace Theme {

// This and the accessors that follow return references into the table kept by color(), so they
// make no copies.
const AdaptiveColor& paper() {
    return color(BrandToken::paper);
}
const AdaptiveColor& paper2() {
    return color(BrandToken::paper2);
}
const AdaptiveColor& ink() {
    return color(BrandToken::ink);
}
const AdaptiveColor& ink2() {
    return color(BrandToken::ink2);
}
const AdaptiveColor& ink3() {
    return color(BrandToken::ink3);
}
const AdaptiveColor& rule() {
    return color(BrandToken::rule);
}
const AdaptiveColor& accent() {
    return color(BrandToken::accent);
}
const AdaptiveColor& accentText() {
    return color(BrandToken::accentText);
}
const AdaptiveColor& card() {
    return color(BrandToken::card);
}
const AdaptiveColor& cardWell() {
    return color(BrandToken::cardWell);
}
const AdaptiveColor& cardInk() {
    return color(BrandToken::cardInk);
}
const AdaptiveColor& cardInk2() {
    return color(BrandToken::cardInk2);
}
const AdaptiveColor& cardRule() {
    return color(BrandToken::cardRule);
}
const AdaptiveColor& del() {
    return color(BrandToken::del);
}
const AdaptiveColor& ins() {
    return color(BrandToken::ins);
}
const AdaptiveColor& tell() {
    return color(BrandToken::tell);
}
const AdaptiveColor& good() {
    return color(BrandToken::good);
}

const AdaptiveColor& brandInk() {
    // The light value of the ink token in both appearances; unlike ink() it does not turn pale in
    // the dark one.
    static const AdaptiveColor value = fixed(RGBA(0x131620, 1).color());
    return value;
}

const AdaptiveColor& brandPaper() {
    static const AdaptiveColor value = fixed(RGBA(0xF4EFE5, 1).color());
    return value;
}

const AdaptiveColor& warning() {
    static const AdaptiveColor value = fixed(QColor::fromRgbF(0.98f, 0.65f, 0.15f, 1.0f));
    return value;
}

const AdaptiveColor& cardShadow() {
    // The dark appearance takes black at 0.45 instead of ink at 0.12.
    static const AdaptiveColor value{RGBA(0x131620, 0.12).color(), RGBA(0x000000, 0.45).color()};
    return value;
}

AdaptiveColor adaptive(const QColor& light, const QColor& dark) {
    return {light, dark};
}

QFont systemFont(qreal size, QFont::Weight weight) {
    QFont font(QString::fromLatin1(systemFontFamily));
    // Qt sizes text in points of 1/72 inch at a logical 96 dpi; our points are
    // device-independent pixels.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont serif(qreal size) {
    QFont font(QString::fromLatin1(serifFontFamily));
    // The same conversion as in systemFont(): a size of 16 becomes 12 points, which is 16 pixels
    // at 96 dpi.
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

QFont monospaced(qreal size, QFont::Weight weight) {
    QFont font(QString::fromLatin1(monospacedFontFamily));
    // The hint steers Qt towards another fixed-width face if the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

} // namespace Theme
} // namespace corvelle
