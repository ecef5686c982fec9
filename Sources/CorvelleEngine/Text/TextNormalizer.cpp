#include "CorvelleEngine/Text/TextNormalizer.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvelle::TextNormalizer {

namespace {

// Calls `visit` with each user-perceived character of `text` and its first code point. An ASCII
// unit followed by another ASCII unit (or the end) is a character of its own, except CR before
// LF; only the rest needs the segmentation rules.
template <typename Visit> void forEachCharacter(QStringView text, Visit&& visit) {
    if (text.isEmpty())
        return;
    // A read-only alias: ICU walks the text where it lies.
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::BreakIterator> characters;
    const auto size = static_cast<int32_t>(text.size());
    for (int32_t start = 0; start < size;) {
        const char16_t unit = text[start].unicode();
        const char16_t next = start + 1 < size ? text[start + 1].unicode() : 0;
        int32_t end = start + 1;
        if (unit >= 0x80 || next >= 0x80 || (unit == u'\r' && next == u'\n')) {
            if (!characters) {
                UErrorCode status = U_ZERO_ERROR;
                characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
                if (U_FAILURE(status))
                    characters.reset();
                if (characters)
                    characters->setText(alias);
            }
            // Without segmentation data every code point stands alone.
            end = characters ? characters->following(start) : start + (QChar::isHighSurrogate(unit) ? 2 : 1);
            if (end == icu::BreakIterator::DONE || end > size)
                end = size;
        }
        const char32_t first = QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(next)
                                   ? QChar::surrogateToUcs4(unit, next)
                                   : char32_t(unit);
        visit(text.mid(start, end - start), first);
        start = end;
    }
}

// White space or a line break (all line breaks, CR LF included, are White_Space).
bool isSeparator(char32_t first) {
    if (first < 0x80)
        return first == ' ' || (first >= '\t' && first <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(first));
}

bool isLetterOrNumber(char32_t first) {
    if (first < 0x80)
        return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
               (first >= '0' && first <= '9');
    const auto c = static_cast<UChar32>(first);
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The replacement of a character that is exactly one typographic quote, or 0.
char16_t straightened(QStringView character) {
    if (character.size() != 1)
        return 0;
    switch (character.front().unicode()) {
    case 0x2018:
    case 0x2019:
    case 0x201B:
    case 0x2032:
        return u'\'';
    case 0x201C:
    case 0x201D:
    case 0x201F:
    case 0x2033:
        return u'"';
    default:
        return 0;
    }
}

QString withoutSeparators(QStringView text) {
    QString result;
    result.reserve(text.size());
    forEachCharacter(text, [&](QStringView character, char32_t first) {
        if (isSeparator(first))
            return;
        // A prepended mark (U+06DD and the like) joins the white space after it into one
        // character: that white space goes, the mark stays.
        for (qsizetype at = 0; at < character.size();) {
            const qsizetype length = character[at].isHighSurrogate() && at + 1 < character.size() &&
                                             character[at + 1].isLowSurrogate()
                                         ? 2
                                         : 1;
            const char32_t code = length == 2 ? QChar::surrogateToUcs4(character[at], character[at + 1])
                                              : char32_t(character[at].unicode());
            if (at == 0 || !isSeparator(code))
                result += character.mid(at, length);
            at += length;
        }
    });
    return result;
}

} // namespace

QString collapse(QStringView text) {
    QString result;
    result.reserve(text.size());
    bool pendingSpace = false;
    forEachCharacter(text, [&](QStringView character, char32_t first) {
        if (isSeparator(first)) {
            pendingSpace = !result.isEmpty();
            return;
        }
        if (pendingSpace)
            result += u' ';
        pendingSpace = false;
        if (const char16_t quote = straightened(character))
            result += QChar(quote);
        else
            result += character;
    });
    return result;
}

QString compact(QStringView text) {
    return withoutSeparators(collapse(text));
}

QString lettersAndDigits(QStringView text) {
    QString result;
    result.reserve(text.size());
    forEachCharacter(text, [&](QStringView character, char32_t first) {
        if (isLetterOrNumber(first))
            result += character;
    });
    return result;
}

bool isCompactEqual(QStringView first, QStringView second) {
    return compact(first).normalized(QString::NormalizationForm_C) ==
           compact(second).normalized(QString::NormalizationForm_C);
}

bool hasSameLettersAndDigits(QStringView first, QStringView second) {
    return lettersAndDigits(first).normalized(QString::NormalizationForm_C) ==
           lettersAndDigits(second).normalized(QString::NormalizationForm_C);
}

} // namespace corvelle::TextNormalizer
