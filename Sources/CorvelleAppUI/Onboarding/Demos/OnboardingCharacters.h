#pragma once

#include <QString>
#include <QStringList>

namespace corvelle {

// Characters as the demonstrations type and count them: extended grapheme clusters.
namespace OnboardingCharacters {
// The characters of the text, in order.
QStringList of(const QString& text);
// The first `count` characters (the whole text when it has fewer).
QString prefix(const QString& text, qsizetype count);
// The text without its last character.
QString droppingLast(const QString& text);
} // namespace OnboardingCharacters

} // namespace corvelle
