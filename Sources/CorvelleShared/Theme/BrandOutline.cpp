/*
 * Turns path text into painter paths and holds the two brand outlines. The text is split at
 * spaces, each command letter takes a fixed number of operands, and the result is stored with its
 * box and baseline. Parsing never reports an error: it carries on with what it can read. Each
 * outline is parsed once, on first request, and the same object is handed out from then on.
 */
#include "CorvelleShared/Theme/BrandOutline.h"

#include <QList>
#include <charconv>
#include <cmath>

namespace corvelle {

namespace {
// Our own artwork. The mark is a pen nib with a breather hole and a slit; the wordmark
// writes "Corvelle" in monoline geometric letters. Outer contours run clockwise and holes
// the other way round, so the outlines fill the same under either fill rule.
constexpr char16_t markPath[] =
    u"M 373.85 960 C 250 800 60 640 60 420 C 60 200 200 40 373.85 40 C 547.7 40 687.7 200 687.7 420 C "
    u"687.7 640 497.7 800 373.85 960 Z M 443.85 430 C 443.85 391.34 412.51 360 373.85 360 C 335.19 360 "
    u"303.85 391.34 303.85 430 C 303.85 468.66 335.19 500 373.85 500 C 412.51 500 443.85 468.66 443.85 "
    u"430 Z M 363.85 500 L 371.85 880 L 375.85 880 L 383.85 500 Z ";

// The literals are joined with nothing between them, so each one but the last must end in a space,
// or the tokens on either side would fuse.
constexpr char16_t wordmarkPath[] =
    u"M 750.73 623.98 C 677.77 714.15 558.22 747.37 451.55 707.11 C 344.89 666.85 273.9 561.71 273.9 "
    u"444 C 273.9 326.29 344.89 221.15 451.55 180.89 C 558.22 140.63 677.77 173.85 750.73 264.02 L "
    u"681.79 321.87 C 633.15 260.68 553.44 238.14 482.34 265.46 C 411.23 292.78 363.9 364.12 363.9 444 "
    u"C 363.9 523.88 411.23 595.22 482.34 622.54 C 553.44 649.86 633.15 627.32 681.79 566.13 Z M "
    u"1220.9 544 C 1220.9 643.41 1135.83 724 1030.9 724 C 925.97 724 840.9 643.41 840.9 544 C 840.9 "
    u"444.59 925.97 364 1030.9 364 C 1135.83 364 1220.9 444.59 1220.9 544 Z M 1136.9 544 C 1136.9 "
    u"490.98 1089.44 448 1030.9 448 C 972.36 448 924.9 490.98 924.9 544 C 924.9 597.02 972.36 640 "
    u"1030.9 640 C 1089.44 640 1136.9 597.02 1136.9 544 Z M 1320.9 364 L 1404.9 364 L 1404.9 724 L "
    u"1320.9 724 Z M 1341.58 509.27 C 1357.35 450.41 1399.6 402.24 1455.89 378.92 C 1512.19 355.6 "
    u"1576.13 359.79 1628.9 390.26 L 1586.9 463.01 C 1556.75 445.6 1520.21 443.2 1488.04 456.53 C "
    u"1455.87 469.85 1431.73 497.38 1422.72 531.01 Z M 1688.9 364 L 1784.9 364 L 1888.9 640 L 1992.9 "
    u"364 L 2088.9 364 L 1938.9 724 L 1838.9 724 Z M 2531.1 620.07 C 2490.13 703.29 2389.61 743.96 "
    u"2297.83 714.45 C 2206.04 684.93 2152.42 594.69 2173.4 505.04 C 2194.38 415.39 2283.23 355.07 "
    u"2379.58 365.07 C 2475.94 375.07 2548.9 452.17 2548.9 544 L 2464.9 544 C 2464.9 495.03 2424.19 "
    u"453.9 2370.44 448.57 C 2316.69 443.24 2267.12 475.41 2255.41 523.22 C 2243.71 571.04 2273.62 "
    u"619.16 2324.83 634.91 C 2376.03 650.65 2432.12 628.96 2454.97 584.57 Z M 2246.9 544 L 2548.9 544 "
    u"L 2548.9 614 L 2246.9 614 Z M 2648.9 144 L 2732.9 144 L 2732.9 724 L 2648.9 724 Z M 2832.9 144 L "
    u"2916.9 144 L 2916.9 724 L 2832.9 724 Z M 3379.1 620.07 C 3338.13 703.29 3237.61 743.96 3145.83 "
    u"714.45 C 3054.04 684.93 3000.42 594.69 3021.4 505.04 C 3042.38 415.39 3131.23 355.07 3227.58 "
    u"365.07 C 3323.94 375.07 3396.9 452.17 3396.9 544 L 3312.9 544 C 3312.9 495.03 3272.19 453.9 "
    u"3218.44 448.57 C 3164.69 443.24 3115.12 475.41 3103.41 523.22 C 3091.71 571.04 3121.62 619.16 "
    u"3172.83 634.91 C 3224.03 650.65 3280.12 628.96 3302.97 584.57 Z M 3094.9 544 L 3396.9 544 L "
    u"3396.9 614 L 3094.9 614 Z ";

// Reads the whole token as a plain decimal, independent of the locale. The fixed format takes no
// exponent, so "1e3" stops after the 1 and counts as 0, as do an empty token and "inf".
double operand(QStringView token) {
    const QByteArray text = token.toLatin1();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // std::from_chars accepts a minus sign but no plus.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [last, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (error != std::errc() || last != end || !std::isfinite(value))
        return 0;
    return value;
}
} // namespace

QPainterPath BrandOutline::parse(QStringView pathText) {
    // Views into pathText, valid only during this call. Since only spaces separate, "M10" is one
    // unknown token and not a move.
    QList<QStringView> tokens;
    for (QStringView token : pathText.tokenize(u' ', Qt::SkipEmptyParts))
        tokens.append(token);
    QPainterPath path;
    // Under this rule contours that overlap and run the same way stay filled, and a hole has to
    // run against the contour around it.
    path.setFillRule(Qt::WindingFill);
    qsizetype i = 0;
    while (i < tokens.size()) {
        const QStringView token = tokens[i++];
        // Stays -1 for an unknown token, which is then skipped alone; operands after it are
        // skipped the same way, one by one.
        int count = -1;
        if (token == u"M" || token == u"L")
            count = 2;
        else if (token == u"Q")
            count = 4;
        else if (token == u"C")
            count = 6;
        else if (token == u"Z")
            count = 0;
        if (count < 0)
            continue;
        // Parsing ends here, and the path built so far is returned.
        if (i + count > tokens.size())
            break;
        double v[6] = {};
        // Operands are taken by count without looking for commands. In "L 5 M 1 2" the M becomes
        // the second operand and reads as 0, giving a line to (5, 0); the 1 and 2 are then
        // skipped.
        for (int k = 0; k < count; ++k)
            v[k] = operand(tokens[i + k]);
        i += count;
        // Only the single letters matched above get this far, so the first character is enough.
        switch (token.front().unicode()) {
        case 'M':
            path.moveTo(v[0], v[1]);
            break;
        case 'L':
            path.lineTo(v[0], v[1]);
            break;
        case 'Q':
            path.quadTo(v[0], v[1], v[2], v[3]);
            break;
        case 'C':
            path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case 'Z':
            path.closeSubpath();
            break;
        }
    }
    return path;
}

// The height must not be 0. Both outlines here give 724 / 1000, a fraction of 0.724.
BrandOutline::BrandOutline(double width, double height, double baseline, QStringView pathText)
    : width(width), height(height), baselineFraction(baseline / height), path(parse(pathText)) {}

const BrandOutline& BrandOutlines::mark() {
    // A local static is initialised once, even with several threads calling, and lives until the
    // program exits, so shapes may keep a pointer to it. The box leaves 60 units on each side of
    // the nib, which spans 60 to 687.7.
    static const BrandOutline outline(747.7, 1000, 724, markPath);
    return outline;
}

const BrandOutline& BrandOutlines::wordmark() {
    // The letters span 273.9 to 3396.9, so the width leaves 273.9 units on both sides. Their
    // straight stems end at the baseline, 724.
    static const BrandOutline outline(3670.8, 1000, 724, wordmarkPath);
    return outline;
}

} // namespace corvelle
