/*
 * Splits and shortens text at the grapheme boundaries Qt finds, so a letter with its combining
 * marks is not cut apart.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCharacters.h"

#include <QTextBoundaryFinder>

namespace corvelle::OnboardingCharacters {

QStringList of(const QString& text) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 past the end, which ends the loop; empty text gives an empty list.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

QString prefix(const QString& text, qsizetype count) {
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype next = finder.toNextBoundary();
        // With too few characters, end keeps the last boundary found, the end of the text.
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString droppingLast(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    // Gives -1 for empty text, hence the clamp below.
    const qsizetype start = finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(start, 0));
}

} // namespace corvelle::OnboardingCharacters
