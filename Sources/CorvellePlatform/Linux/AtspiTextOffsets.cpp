/*
 * Translates between an element's own text offsets and UTF-16 positions in the user's text,
 * whether the element counts UTF-16 units or code points. For code points, both directions walk
 * the text from its start and take a surrogate pair as one step, so the cost grows with the
 * position. The same pair test serves to strip Gecko's padding and to rebuild selection edges that
 * were reported too low.
 */
#include "CorvellePlatform/Linux/AtspiTextOffsets.h"

#include <QList>
#include <algorithm>
#include <optional>
#include <vector>

namespace corvelle {

namespace {

bool pairAt(const QString& text, qsizetype i) {
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

// An unpaired surrogate counts here too, although pairAt takes it as a single unit.
bool hasSurrogates(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

} // namespace

QString AtspiTextOffsets::withoutGeckoPadding(const QString& given) {
    if (!given.contains(QChar(0xFEFF)))
        return given;
    QString text;
    text.reserve(given.size());
    for (qsizetype i = 0; i < given.size(); ++i) {
        text += given[i];
        if (pairAt(given, i)) {
            text += given[++i];
            // Just the one U+FEFF right after a pair is dropped. One anywhere else, or a second in
            // a row, is the user's own text and stays.
            if (i + 1 < given.size() && given[i + 1] == QChar(0xFEFF))
                ++i;
        }
    }
    return text;
}

bool AtspiTextOffsets::differsByUnit(const QString& text) {
    return hasSurrogates(text);
}

bool AtspiTextOffsets::countsInUtf16(const QString& text, int characterCount) {
    // Without characters beyond the BMP both counts agree; an element that cannot say how many
    // characters it has counts in the standard's own unit.
    return !hasSurrogates(text) || (characterCount >= 0 && characterCount == text.size());
}

int64_t AtspiTextOffsets::toUtf16(int offset) const {
    if (offset <= 0)
        return 0;
    if (countsUtf16_)
        return std::min<int64_t>(offset, text_.size());
    // In "a😀b" (4 units, 3 code points) offset 2 becomes 1 + 2 = 3. An offset past the end stops
    // at the text's size.
    int64_t units = 0;
    for (int i = 0; i < offset && units < text_.size(); ++i)
        units += pairAt(text_, units) ? 2 : 1;
    return units;
}

int AtspiTextOffsets::toOffset(int64_t utf16) const {
    if (utf16 <= 0)
        return 0;
    if (countsUtf16_)
        return int(std::min<int64_t>(utf16, INT32_MAX));
    // A position inside a pair rounds up to the offset after it: in "a😀b" position 2 gives 2, as
    // does 3. What lies past the end is added unit for unit, so 6 gives 3 + 2 = 5.
    int offset = 0;
    int64_t i = 0;
    for (; i < utf16 && i < text_.size(); ++offset)
        i += pairAt(text_, i) ? 2 : 1;
    return offset + int(std::max<int64_t>(0, utf16 - text_.size()));
}

int AtspiTextOffsets::lengthOf(const QString& inserted) const {
    return countsUtf16_ ? int(inserted.size()) : int(inserted.toUcs4().size());
}

std::pair<int, int> AtspiTextOffsets::undoSelectionUndercount(int start, int end, int caret) const {
    if (countsUtf16_ || start >= end || start == caret || end == caret)
        return {start, end};
    // reported[t]: what Chromium reports for the edge at offset t (t less the characters beyond
    // the BMP before it). Non-decreasing; equal for t and t + 1 when t is such a character.
    std::vector<int> reported{0};
    // For "a😀b" the table becomes {0, 1, 1, 2}: offsets 1 and 2, on either side of the emoji, are
    // both reported as 1.
    int beyond = 0;
    for (qsizetype i = 0; i < text_.size(); i += pairAt(text_, i) ? 2 : 1) {
        beyond += pairAt(text_, i) ? 1 : 0;
        reported.push_back(int(reported.size()) - beyond);
    }
    const auto fits = [&](int edge, int report) {
        return edge >= 0 && edge < int(reported.size()) && reported[size_t(edge)] == report;
    };
    // first takes the lowest offset with this report and last the highest, so an ambiguous edge
    // widens the selection. The binary searches rely on the table never decreasing.
    const auto first = [&](int report) {
        const auto at = std::lower_bound(reported.begin(), reported.end(), report);
        return at != reported.end() && *at == report ? std::optional<int>(int(at - reported.begin()))
                                                     : std::nullopt;
    };
    const auto last = [&](int report) {
        const auto at = std::upper_bound(reported.begin(), reported.end(), report);
        return at != reported.begin() && *(at - 1) == report
                   ? std::optional<int>(int(at - reported.begin()) - 1)
                   : std::nullopt;
    };
    // The caret tells which edge it stands at, and the other edge is looked up. In "a😀b" a report
    // of 1 to 2 with the caret at 3 fits the end, as entry 3 is 2, and the start is found at 1:
    // the result is 1 to 3.
    if (fits(caret, end)) {
        if (const auto from = first(start); from && *from < caret)
            return {*from, caret};
    } else if (fits(caret, start)) {
        if (const auto to = last(end); to && *to > caret)
            return {caret, *to};
    }
    return {start, end};
}

} // namespace corvelle
