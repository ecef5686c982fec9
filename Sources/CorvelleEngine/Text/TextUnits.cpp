/*
 * Compares and classifies single UTF-16 code units, without normalisation or grapheme rules.
 */
#include "CorvelleEngine/Text/TextUnits.h"

namespace corvelle::TextUnits {

bool isIdentical(QStringView first, QStringView second) {
    // QStringView's == compares code units and applies no normalisation.
    return first.size() == second.size() && first == second;
}

bool isWhitespace(char16_t unit) {
    switch (unit) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // The remaining white space is one contiguous block; the zero-width space U+200B lies just
        // past its end.
        return unit >= 0x2000 && unit <= 0x200A;
    }
}

} // namespace corvelle::TextUnits
