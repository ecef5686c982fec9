/*
 * Counts words and decides whether a text may be reviewed, and if not, why. eligibility() compares
 * the word count from WordDiff with a threshold, while the local wordCount() supplies the number
 * reported for a text over the limits.
 */
#include "CorvelleEngine/Engine/ReviewRules.h"

#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/UnspacedScripts.h"
#include "CorvelleShared/Text/WordDiff.h"

#include <QChar>
#include <unicode/uchar.h>

namespace corvelle::ReviewRules {

namespace {

bool isWhitespace(char32_t scalar) {
    // ASCII is decided here without a library call; other characters are left to ICU.
    if (scalar <= 0x7F)
        return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20;
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

} // namespace

qsizetype wordCount(QStringView text) {
    qsizetype count = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        // A surrogate pair is read as one character; a lone surrogate is taken as it stands.
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        // One such character hands the whole text over, and the count so far is dropped.
        if (UnspacedScripts::contains(scalar))
            return WordDiff::wordCount(text);
        if (isWhitespace(scalar)) {
            inWord = false;
        } else {
            if (!inWord)
                ++count;
            inWord = true;
        }
    }
    return count;
}

Eligibility eligibility(QStringView text, bool manual) {
    if (text.isEmpty())
        return Eligibility::notEligible();
    if (ReviewLimits::exceeds(text))
        return Eligibility::tooLong(wordCount(text));
    if (text.contains(QChar(attachmentCharacter)))
        return Eligibility::notEligible();
    const qsizetype words = WordDiff::wordCount(text);
    const qsizetype minimum = manual ? manualMinimumWords : automaticMinimumWords;
    // The comparison is strict: 14 words are too few for an automatic review and 15 are enough,
    // while a manual one needs 2.
    return words > minimum ? Eligibility::eligible() : Eligibility::notEligible();
}

std::optional<qsizetype> overLimitWords(QStringView text) {
    if (text.isEmpty() || !ReviewLimits::exceeds(text))
        return std::nullopt;
    return wordCount(text);
}

std::optional<QString> reasonNotReviewable(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    if (text.contains(QChar(attachmentCharacter)))
        return QStringLiteral("Select the text without the image or file to review it.");
    // Does not count words itself: the caller has already found the text not eligible, so too few
    // words is the reason left.
    return QStringLiteral("Write a few more words first.");
}

} // namespace corvelle::ReviewRules
