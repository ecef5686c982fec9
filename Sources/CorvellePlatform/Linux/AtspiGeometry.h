#pragma once

#include "CorvellePlatform/Accessibility.h"
#include "CorvellePlatform/Linux/AtspiCalls.h"
#include "CorvellePlatform/Linux/AtspiSession.h"

#include <QRect>
#include <optional>

namespace corvelle {

// Where an element and the characters of its text are on the screen, in pixels of the root
// window, whatever coordinates its toolkit answers in. Some toolkits (GTK 4) answer window
// coordinates where screen coordinates are asked, and refuse screen coordinates for characters;
// those are moved by the origin of the application's window on the screen. An empty box (all
// zeros) is no box. Some (KDE's text editor) give characters no height: such a flat box stands at
// the top of its line and is given the line's height. Main thread only.
class AtspiGeometry {
public:
    // Text is never drawn lower than this (pixels): a box that is not as tall is flat.
    static constexpr int minimumLineHeight = 4;

    // A box as a toolkit answered it, or none when it is no box: no answer, all zeros, or neither
    // width nor height. A flat box is grown by `lineHeight` downwards (none when that is not
    // known, 0).
    static std::optional<QRect> boxOf(const std::optional<QRect>& answered, int lineHeight);
    // The height of a line of text set in a font of `points` (at 96 dots per inch), or, without
    // it, in the desktop's font; 0 when neither is known.
    static int lineHeightOf(std::optional<double> points);

    AtspiGeometry(AtspiSession& session, AtspiAccessible* accessible)
        : session_(session), accessible_(accessible) {}

    // The element's frame (its component's extents).
    AXError frame(QRect& result) const;
    // The box of the character at an element offset.
    AXError characterBox(AtspiText* text, int offset, QRect& result) const;
    // The box of the range start..end of element offsets (end after the last character): the
    // union of the characters' own boxes for a few characters (toolkits disagree on whether a
    // range's end counts in), else the range's extents, else the union of its first and last
    // characters' boxes. A few characters none of which has a box are measured by the range's
    // extents too.
    AXError rangeBox(AtspiText* text, int start, int end, QRect& result) const;
    // Where a caret at the offset stands, as a box of width 0: the left edge of the character
    // there; at the end of a text of `count` characters whose toolkit gives no box there, the
    // right edge of the last character; where the characters have no boxes at all, the right
    // edge of the extents of the line's part before the caret (the line as the toolkit lays it
    // out, else from `lineStart`, where the paragraph begins).
    AXError caretBox(AtspiText* text, int offset, int count, int lineStart, QRect& result) const;

private:
    // Moves a box in window coordinates onto the screen.
    AXError fromWindow(QRect& box) const;
    const AtspiWindow& window() const;
    AXError characterExtents(AtspiText* text, int offset, AtspiCoordType type, QRect& result) const;
    // The range's extents in screen coordinates (noValue for toolkits that answer window ones).
    AXError rangeExtents(AtspiText* text, int start, int end, QRect& result) const;
    AXError textBox(AtspiRect* rect, GError* error, AtspiText* text, int offset, QRect& result) const;
    int lineHeight(AtspiText* text, int offset) const;

    AtspiSession& session_;
    AtspiAccessible* accessible_;
    mutable std::optional<AtspiWindow> window_;
    mutable std::optional<int> lineHeight_;
};

} // namespace corvelle
