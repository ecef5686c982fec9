/*
 * Tests text for characters in a table of code point ranges, and splits text into words with ICU's
 * break iterator. The splitting doesn't consult the table, so callers decide when to use it.
 * Offsets are UTF-16 units throughout, so they index the QStringView directly.
 */
#include "CorvelleShared/Text/UnspacedScripts.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace corvelle::UnspacedScripts {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Both ends are inclusive. appear() skips units below the first entry's start, so adding a lower
// range means lowering that limit too.
constexpr Range ranges[] = {
    {0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1780, 0x17FF}, {0x3040, 0x30FF},   {0x31F0, 0x31FF},
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x3134F},
};

// A word break iterator is costly to create; each thread keeps one and points it at
// the text of the moment.
icu::BreakIterator* wordIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        // A failure is kept as null for the life of the thread; creation isn't retried.
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// Calls `word(start, end)` for every range that word segmentation marks as a word
// (letters, numbers, kana, ideographs), in order. Returns false when segmentation is
// unavailable.
template <typename Fn> bool forEachWord(QStringView text, Fn&& word) {
    // The iterator is shared within the thread, so the callback must not start another
    // segmentation.
    icu::BreakIterator* iterator = wordIterator();
    if (!iterator)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext =
        utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    if (U_FAILURE(status))
        return false;
    iterator->setText(utext, status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        return false;
    }
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        // Statuses below this limit mark stretches such as spaces and punctuation.
        if (iterator->getRuleStatus() >= UBRK_WORD_NONE_LIMIT)
            word(qsizetype(start), qsizetype(end));
    }
    // Leave the iterator pointing at nothing that could dangle.
    iterator->setText(icu::UnicodeString());
    utext_close(utext);
    return true;
}

} // namespace

bool contains(char32_t codePoint) {
    for (const auto& range : ranges)
        if (codePoint >= range.first && codePoint <= range.last)
            return true;
    return false;
}

bool appear(QStringView text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x0E00)
            continue;
        char32_t codePoint = unit;
        // Ranges above 0xFFFF match only a joined pair; the increment skips its low half. A lone
        // surrogate falls in no range.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(unit, text[++i].unicode());
        if (contains(codePoint))
            return true;
    }
    return false;
}

// The pieces join back into the exact text, since gaps are kept: "ab, cd" gives "ab", ", " and
// "cd". Without segmentation, a non-empty text comes back as one piece.
QStringList words(QStringView text) {
    QStringList pieces;
    qsizetype cursor = 0;
    const bool segmented = forEachWord(text, [&](qsizetype start, qsizetype end) {
        if (cursor < start)
            pieces.append(text.mid(cursor, start - cursor).toString());
        pieces.append(text.mid(start, end - start).toString());
        cursor = end;
    });
    if (!segmented) {
        pieces.clear();
        cursor = 0;
    }
    if (cursor < text.size())
        pieces.append(text.mid(cursor).toString());
    return pieces;
}

qsizetype segmentedWordCount(QStringView text) {
    qsizetype count = 0;
    // The result is ignored, so unavailable segmentation counts 0, just like text without words.
    forEachWord(text, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

} // namespace corvelle::UnspacedScripts
