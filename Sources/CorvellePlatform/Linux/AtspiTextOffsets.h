#pragma once

#include <QString>
#include <cstdint>
#include <utility>

namespace corvelle {

// An element's text as the user sees it, and the element's own offsets into it.
//
// AT-SPI counts offsets in "characters", which toolkits take differently: Qt counts UTF-16 code
// units, GTK and Chromium count code points. The two differ only in texts with characters beyond
// the Basic Multilingual Plane. Gecko counts code points of a text in which each such character
// is followed by a U+FEFF of its own (so its offsets are UTF-16 units of the user's text); that
// padding is not the user's text.
class AtspiTextOffsets {
public:
    // `text` is the user's text; `countsUtf16` whether the element counts UTF-16 units in it.
    AtspiTextOffsets(QString text, bool countsUtf16) : text_(std::move(text)), countsUtf16_(countsUtf16) {}

    // Gecko's text without the U+FEFF that follows each character beyond the BMP.
    static QString withoutGeckoPadding(const QString& given);
    // Whether the two ways of counting differ for the text (it has characters beyond the BMP).
    static bool differsByUnit(const QString& text);
    // Whether an element that reports `characterCount` characters for `text` counts UTF-16 units
    // (also when both counts agree); code points otherwise.
    static bool countsInUtf16(const QString& text, int characterCount);

    const QString& text() const { return text_; }
    bool countsUtf16() const { return countsUtf16_; }
    // An element offset as a UTF-16 position in the text, within it.
    int64_t toUtf16(int offset) const;
    // A UTF-16 position in the text as an element offset.
    int toOffset(int64_t utf16) const;
    // How many element offsets `inserted` takes.
    int lengthOf(const QString& inserted) const;

    // Chromium reports the edges of a selection counting each character beyond the BMP before
    // an edge once less than its other offsets do; its caret is right. When the reported edges
    // (element offsets) are off in exactly that way at the caret's end, the edges the selection
    // has; otherwise the report as it is. Where two edges fit (right before or right after such
    // a character), the one that takes the character into the selection.
    std::pair<int, int> undoSelectionUndercount(int start, int end, int caret) const;

private:
    QString text_;
    bool countsUtf16_ = true;
};

} // namespace corvelle
