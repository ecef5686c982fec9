/*
 * Finds the whole character around a code unit, and recognises line breaks, for code that measures
 * text by index.
 */
#include "CorvelleEngine/Accessibility/ComposedCharacters.h"

#include <QTextBoundaryFinder>

namespace corvelle::ComposedCharacters {

TextRange containing(const QString& text, qsizetype index) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    qsizetype start = index;
    // For "e" plus a combining accent, index 1 is inside the cluster, so start becomes 0 and the
    // range 0+2.
    if (!finder.isAtBoundary()) {
        start = finder.toPreviousBoundary();
        if (start < 0)
            start = 0;
    }
    finder.setPosition(start);
    qsizetype end = finder.toNextBoundary();
    if (end <= index)
        end = index + 1;
    return TextRange{start, end - start};
}

bool isLineBreak(QChar c) {
    const char16_t unit = c.unicode();
    return unit == 0x000A || unit == 0x000D || unit == 0x2028 || unit == 0x2029;
}

} // namespace corvelle::ComposedCharacters
