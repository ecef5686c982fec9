/*
 * Turns the rectangles an application answers into screen boxes or an error code. Answers pass
 * through take() or textBox(), which sort out failures and empty boxes and free the rectangle.
 * frame() and characterBox() settle which coordinates the toolkit speaks and note it in the
 * session's traits for the application, which rangeExtents() reads too. rangeBox() and caretBox()
 * build on characterBox() and fall back step by step, but stop at once on cannotComplete. A result
 * counts only after success, since it may be written before a later step fails.
 */
#include "CorvellePlatform/Linux/AtspiGeometry.h"

#include "CorvellePlatform/Linux/AtspiSession.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>

namespace corvelle {

namespace {

using AtspiCalls::classify;

// Takes over a rectangle libatspi handed out; an empty one (all zeros, or no height) is none.
AXError take(AtspiRect* rect, GError* error, QRect& result) {
    const AXError failed = classify(error);
    // A width of 0 alone does not make it empty: 5,0 with 0 by 20 passes as a box, while 0,0 with
    // 0 by 20 is dropped.
    const bool empty = !rect || rect->height <= 0 || (rect->x == 0 && rect->y == 0 && rect->width == 0);
    if (failed == AXError::success && !empty)
        result = QRect(rect->x, rect->y, std::max(rect->width, 0), rect->height);
    g_free(rect);
    if (failed != AXError::success)
        return failed;
    return empty ? AXError::noValue : AXError::success;
}

AXError componentExtents(AtspiComponent* component, AtspiCoordType type, QRect& result) {
    GError* error = nullptr;
    AtspiRect* rect = atspi_component_get_extents(component, type, &error);
    return take(rect, error, result);
}

// A few characters (one user-perceived character, mostly) are measured one by one.
constexpr int characterByCharacter = 8;
// How far a window manager's decorations move a window from where its toolkit places it.
constexpr int decorations = 64;

} // namespace

std::optional<QRect> AtspiGeometry::boxOf(const std::optional<QRect>& answered, int lineHeight) {
    if (!answered)
        return std::nullopt;
    const QRect& box = *answered;
    if ((box.x() == 0 && box.y() == 0 && box.width() == 0 && box.height() == 0) ||
        (box.width() <= 0 && box.height() <= 0))
        return std::nullopt;
    const int width = std::max(box.width(), 0);
    if (box.height() >= minimumLineHeight)
        return QRect(box.x(), box.y(), width, box.height());
    if (lineHeight <= 0)
        return std::nullopt;
    // The flat box's own height stays in the sum: 2 pixels with a line height of 19 become 21,
    // while a negative height counts as 0 and gives 19.
    return QRect(box.x(), box.y(), width, std::max(box.height(), 0) + lineHeight);
}

int AtspiGeometry::lineHeightOf(std::optional<double> points) {
    // A 12 point font is 16 pixels high at 96 dots per inch, and 1.2 times that gives 19.2,
    // rounded to 19. Sizes of 0 or less, or of 1000 and up, count as no answer and lead to the
    // desktop's font.
    if (points && *points > 0 && *points < 1000)
        return int(std::lround(*points * 96.0 / 72.0 * 1.2));
    // QGuiApplication::font() needs a GUI application; under a plain QCoreApplication, or none,
    // the cast gives null and the height stays unknown.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    return int(std::ceil(QFontMetricsF(QGuiApplication::font()).lineSpacing()));
}

int AtspiGeometry::lineHeight(AtspiText* text, int offset) const {
    // Asked once for each object: the height found for the first flat box serves later offsets
    // too, even when it is 0.
    if (!lineHeight_)
        lineHeight_ = lineHeightOf(session_.fontSize(accessible_, text, offset));
    return *lineHeight_;
}

AXError AtspiGeometry::textBox(AtspiRect* rect, GError* error, AtspiText* text, int offset,
                               QRect& result) const {
    const AXError failed = classify(error);
    std::optional<QRect> answered;
    // Far beyond any screen: not a box (and kept from overflowing).
    const auto sane = [](int value) { return value > -1000000 && value < 1000000; };
    if (failed == AXError::success && rect && sane(rect->x) && sane(rect->y) && sane(rect->width) &&
        sane(rect->height))
        answered = QRect(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    if (failed != AXError::success)
        return failed;
    // The line's height is asked only of a flat box.
    const bool flat = answered && answered->height() < minimumLineHeight;
    const auto box = boxOf(answered, flat ? lineHeight(text, offset) : 0);
    if (!box)
        return AXError::noValue;
    result = *box;
    return AXError::success;
}

AXError AtspiGeometry::characterExtents(AtspiText* text, int offset, AtspiCoordType type,
                                        QRect& result) const {
    GError* error = nullptr;
    AtspiRect* rect = session_.characterExtents(accessible_, text, offset, type, &error);
    return textBox(rect, error, text, offset, result);
}

const AtspiWindow& AtspiGeometry::window() const {
    // Asked at first need and kept for the object's life, so that its boxes are all moved by the
    // same origin.
    if (!window_)
        window_ = session_.windowOf(accessible_);
    return *window_;
}

AXError AtspiGeometry::fromWindow(QRect& box) const {
    if (!window().origin)
        return AXError::noValue;
    box.translate(*window().origin);
    return AXError::success;
}

AXError AtspiGeometry::frame(QRect& result) const {
    auto component = GObjectRef<AtspiComponent>::adopt(atspi_accessible_get_component_iface(accessible_));
    if (!component)
        return AXError::attributeUnsupported;
    GError* error = nullptr;
    AtspiRect* rect = session_.extents(accessible_, component.get(), &error);
    if (const AXError failed = take(rect, error, result); failed != AXError::success)
        return failed;
    AtspiApplicationTraits& traits = session_.traitsOf(accessible_);
    if (!traits.framesInWindowCoordinates) {
        // Told apart by where the toolkit puts its window: where the window manager has it (give
        // or take its decorations), or at the screen's corner while the window is elsewhere.
        const AtspiWindow& placed = window();
        auto windowComponent = placed.accessible
                                   ? GObjectRef<AtspiComponent>::adopt(
                                         atspi_accessible_get_component_iface(placed.accessible.get()))
                                   : GObjectRef<AtspiComponent>();
        QRect reported;
        if (placed.origin && windowComponent &&
            componentExtents(windowComponent.get(), ATSPI_COORD_TYPE_SCREEN, reported) == AXError::success) {
            // With the window at 300,200, a reported 310,230 is 10 + 30 = 40 away and means screen
            // coordinates, while 0,0 means window ones, so that a frame at 20,30 becomes 320,230.
            // A window that itself stands near the corner, say at 20,30, fits both readings:
            // nothing is noted, this frame is taken as screen coordinates and the next call tries
            // again.
            const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= decorations; };
            if (near(reported.topLeft(), *placed.origin) && !near(*placed.origin, QPoint()))
                traits.framesInWindowCoordinates = false;
            else if (near(reported.topLeft(), QPoint()) && !near(*placed.origin, QPoint()))
                traits.framesInWindowCoordinates = true;
        }
    }
    if (traits.framesInWindowCoordinates.value_or(false))
        return fromWindow(result);
    return AXError::success;
}

AXError AtspiGeometry::characterBox(AtspiText* text, int offset, QRect& result) const {
    AtspiApplicationTraits& traits = session_.traitsOf(accessible_);
    if (!traits.charactersInWindowCoordinates) {
        const AXError failed = characterExtents(text, offset, ATSPI_COORD_TYPE_SCREEN, result);
        // Only a plain failure leads to the second question; noValue and cannotComplete say
        // nothing about coordinates and go back as they are.
        if (failed != AXError::failure)
            return failed;
        // Refused: perhaps in window coordinates only.
        if (characterExtents(text, offset, ATSPI_COORD_TYPE_WINDOW, result) != AXError::success)
            return failed;
        traits.charactersInWindowCoordinates = true;
        return fromWindow(result);
    }
    if (const AXError failed = characterExtents(text, offset, ATSPI_COORD_TYPE_WINDOW, result);
        failed != AXError::success)
        return failed;
    return fromWindow(result);
}

AXError AtspiGeometry::rangeExtents(AtspiText* text, int start, int end, QRect& result) const {
    // characterBox() may have set this earlier in the same rangeBox() call. The range then goes
    // unasked, and a long one is covered by its two end characters.
    if (session_.traitsOf(accessible_).charactersInWindowCoordinates)
        return AXError::noValue;
    GError* error = nullptr;
    AtspiRect* rect = session_.rangeExtents(accessible_, text, start, end, ATSPI_COORD_TYPE_SCREEN, &error);
    return textBox(rect, error, text, start, result);
}

AXError AtspiGeometry::rangeBox(AtspiText* text, int start, int end, QRect& result) const {
    QRect united;
    // False when the application stopped answering.
    const auto add = [&](int offset) {
        QRect box;
        const AXError failed = characterBox(text, offset, box);
        // A character without a box is left out and the others still count.
        if (failed == AXError::success)
            united = united.isNull() ? box : united.united(box);
        return failed != AXError::cannotComplete;
    };
    const auto unitedBox = [&] {
        if (united.isNull())
            return AXError::noValue;
        result = united;
        return AXError::success;
    };
    if (end - start <= characterByCharacter) {
        for (int offset = start; offset < end; ++offset)
            if (!add(offset))
                return AXError::cannotComplete;
        if (!united.isNull())
            return unitedBox();
        // No character answered a box: a toolkit that has not laid them out yet (a browser
        // right after typing) may still measure the range.
        return rangeExtents(text, start, end, result);
    }
    if (const AXError failed = rangeExtents(text, start, end, result);
        failed == AXError::success || failed == AXError::cannotComplete)
        return failed;
    // The end lies after the last character, so a range 10..30 asks characters 10 and 29.
    if (!add(start) || !add(end - 1))
        return AXError::cannotComplete;
    return unitedBox();
}

AXError AtspiGeometry::caretBox(AtspiText* text, int offset, int count, int lineStart, QRect& result) const {
    AXError failed = characterBox(text, offset, result);
    if (failed == AXError::success) {
        result.setWidth(0);
        return failed;
    }
    if (failed == AXError::cannotComplete)
        return failed;
    // With a count of 5, a caret at 5 takes the right edge of character 4: a box at x 100 and 8
    // wide puts it at 108. QRect::right() would give 107, hence the sum.
    if (offset >= count && count > 0) {
        if ((failed = characterBox(text, count - 1, result)) == AXError::success) {
            result = QRect(result.x() + result.width(), result.y(), 0, result.height());
            return failed;
        }
        if (failed == AXError::cannotComplete)
            return failed;
    }
    // Only noValue goes on to the line, and at offset 0 there is no text before the caret to
    // measure.
    if (failed != AXError::noValue || offset <= 0)
        return failed;
    // The characters have no boxes yet while their line may: the caret stands at the right edge
    // of the line's part before it. The line as the toolkit lays it out, where it tells.
    const int end = std::min(offset, count);
    GError* error = nullptr;
    // Asked at the character before the caret, so that a caret at a line wrap is measured on the
    // line that ends there. With offset 12, lineStart 0 and a line that begins at 10, the range
    // becomes 10..12.
    AtspiTextRange* line = atspi_text_get_string_at_offset(text, end - 1, ATSPI_TEXT_GRANULARITY_LINE, &error);
    const AXError lineFailed = classify(error);
    // A line start outside lineStart..end is passed over and the caller's lineStart stands, as it
    // does after an error other than cannotComplete.
    if (lineFailed == AXError::success && line && line->start_offset >= lineStart && line->start_offset < end)
        lineStart = line->start_offset;
    if (line) {
        // The range and its string are separate allocations, so each is freed by itself.
        g_free(line->content);
        g_free(line);
    }
    if (lineFailed == AXError::cannotComplete)
        return lineFailed;
    if (lineStart < 0 || lineStart >= end)
        return AXError::noValue;
    if ((failed = rangeBox(text, lineStart, end, result)) != AXError::success)
        return failed;
    result = QRect(result.x() + result.width(), result.y(), 0, result.height());
    return AXError::success;
}

} // namespace corvelle
