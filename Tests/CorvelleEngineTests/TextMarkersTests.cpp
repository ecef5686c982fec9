/*
 * Checks text marker handling against a scripted field: reading support flags, stepping markers,
 * choosing ways to turn a character range into markers, and computing caret and anchor rectangles.
 * Each test that needs an element builds a MarkerField, whose handler answers parameterized
 * requests from a plain string. The code under test sees markers just as bytes, while the tests
 * read them as positions. Because the field's value, failure state and message count stay open to
 * the tests, they can change the answers midway.
 */
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvelleEngine/Accessibility/MarkerRangeFinder.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

// The marker's bytes are the position in decimal, so position 12 becomes "12" and markers for the
// same position compare equal.
AXTextMarker markerAt(int64_t index) {
    return AXTextMarker{QByteArray::number(qlonglong(index))};
}
int64_t indexOf(const AXTextMarker& marker) {
    return marker.data.toLongLong();
}

// A field that hands out markers over its value the way a browser's fields do: one marker per
// code unit position, with glyphs 10 points wide on one line starting at (100, 200).
struct MarkerField {
    ScriptedPlatform platform;
    std::shared_ptr<ScriptedElementState> state;
    AccessibilityElement element;
    QString value;
    int markerMessages = 0;

    // The support list fills only the advertised names. The handler ignores it and answers by the
    // name requested.
    MarkerField(const QString& text, QStringList support) : value(text) {
        platform.install();
        state = platform.accessibility().makeElement(42);
        state->parameterizedNames = support;
        element = platform.accessibility().element(state);
        // The handler captures this, so the field must stay at its address while the state can
        // still call it. It reads value at each call, so a later assignment changes the answers.
        state->parameterized = [this](const QString& name, const AXValue& parameter) -> AXAnswer {
            // Counts each request that reaches the handler, including those it then refuses.
            ++markerMessages;
            const auto* marker = parameter.as<AXTextMarker>();
            const auto* range = parameter.as<AXTextMarkerRange>();
            if (name == AXNames::textMarkerRangeForUIElement)
                return {AXError::success, AXTextMarkerRange{markerAt(0), markerAt(value.size())}};
            // Stepping past an edge succeeds and returns the edge again: in "Hello world", next
            // from 11 gives 11.
            if (name == AXNames::nextTextMarkerForTextMarker && marker)
                return {AXError::success, markerAt(std::min<int64_t>(indexOf(*marker) + 1, value.size()))};
            if (name == AXNames::previousTextMarkerForTextMarker && marker)
                return {AXError::success, markerAt(std::max<int64_t>(indexOf(*marker) - 1, 0))};
            if (name == AXNames::indexForTextMarker && marker)
                return {AXError::success, indexOf(*marker)};
            if (name == AXNames::textMarkerForIndex && parameter.integer())
                return {AXError::success, markerAt(*parameter.integer())};
            if (name == AXNames::stringForTextMarkerRange && range) {
                // The ends may arrive in either order, so they are sorted before the length is
                // taken.
                const auto a = std::min(indexOf(range->start), indexOf(range->end));
                const auto b = std::max(indexOf(range->start), indexOf(range->end));
                return {AXError::success, value.mid(a, b - a)};
            }
            if (name == AXNames::boundsForTextMarkerRange && range) {
                const auto a = std::min(indexOf(range->start), indexOf(range->end));
                const auto b = std::max(indexOf(range->start), indexOf(range->end));
                // Range 6 to 11 gives x 160 and width 50. A collapsed range gives width 0.
                return {AXError::success, QRectF(100 + 10 * a, 200, 10 * (b - a), 18)};
            }
            return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
        };
    }
    // Runs before the members are destroyed, so platform still exists during the reset.
    ~MarkerField() { Platform::reset(); }
};

const QStringList allMarkers{AXNames::textMarkerRangeForUIElement,
                             AXNames::stringForTextMarkerRange,
                             AXNames::boundsForTextMarkerRange,
                             AXNames::textMarkerForIndex,
                             AXNames::indexForTextMarker,
                             AXNames::nextTextMarkerForTextMarker,
                             AXNames::previousTextMarkerForTextMarker};

TEST(TextMarkers, SupportFromNames) {
    const TextMarkers::Support partial(
        {AXNames::textMarkerRangeForUIElement, AXNames::boundsForTextMarkerRange});
    // The whole-field range name alone is not enough for text; the string request is missing here.
    EXPECT_FALSE(partial.text);
    EXPECT_TRUE(partial.bounds);
    const TextMarkers::Support all(allMarkers);
    EXPECT_TRUE(all.text && all.bounds && all.indexConversion && all.stepping);
    EXPECT_EQ(TextMarkers::Support(QStringList{}), TextMarkers::Support());
}

TEST(TextMarkers, WalkStopsAtTheEdgeAndZeroStepsSendsNothing) {
    MarkerField field("0123456789", allMarkers);
    const AXTextMarkerRange whole{markerAt(0), markerAt(10)};
    // Two steps back reach 0, and the remaining three must not go beyond it. The next line does
    // the same at 10.
    EXPECT_EQ(TextMarkers::walk(field.element, markerAt(2), -5, whole), markerAt(0));
    EXPECT_EQ(TextMarkers::walk(field.element, markerAt(8), 5, whole), markerAt(10));
    EXPECT_EQ(TextMarkers::walk(field.element, markerAt(3), 4, whole), markerAt(7));
    // Clears the count left by the walks above, so the check covers the zero-step walk alone.
    field.markerMessages = 0;
    EXPECT_EQ(TextMarkers::walk(field.element, markerAt(4), 0, whole), markerAt(4));
    EXPECT_EQ(field.markerMessages, 0);
    // A field that stops answering mid-walk: nothing.
    field.state->failure = AXError::cannotComplete;
    EXPECT_FALSE(TextMarkers::walk(field.element, markerAt(3), 2, whole));
}

TEST(MarkerRangeFinder, WalkPlans) {
    using Plan = MarkerRangeFinder::WalkPlan;
    // Each plan entry holds whether to count from the end, then the number of steps. Range {10, 5}
    // covers 10 to 15, both nearer the start.
    EXPECT_EQ(MarkerRangeFinder::walkPlan({10, 5}, 100), (Plan{{false, 10}, {false, 15}}));
    // The range ends at 95, so its edges lie 10 and 5 steps from the end.
    EXPECT_EQ(MarkerRangeFinder::walkPlan({90, 5}, 100), (Plan{{true, 10}, {true, 5}}));
    // The range is valid, but its start is 1000 steps from the nearer edge, which is too far to
    // walk.
    EXPECT_FALSE(MarkerRangeFinder::walkPlan({1000, 10}, 3000));
    // At an equal distance from both edges, the start is used.
    EXPECT_EQ(MarkerRangeFinder::walkPlan({50, 0}, 100), (Plan{{false, 50}, {false, 50}}));
    EXPECT_FALSE(MarkerRangeFinder::walkPlan({-1, 2}, 100));
    // 99 + 2 is 101, one past the length.
    EXPECT_FALSE(MarkerRangeFinder::walkPlan({99, 2}, 100));
}

TEST(MarkerRangeFinder, WholeField) {
    const QString value = QStringLiteral("abcdefghijk\n");
    // The value has 12 units; leaving out just the final newline still counts as the whole field.
    EXPECT_TRUE(MarkerRangeFinder::isWholeField({0, 11}, value));
    EXPECT_FALSE(MarkerRangeFinder::isWholeField({0, 10}, value));
    // Reaches the same end as the first case but misses "a".
    EXPECT_FALSE(MarkerRangeFinder::isWholeField({1, 10}, value));
    EXPECT_FALSE(MarkerRangeFinder::isWholeField({0, 0}, value));
}

TEST(MarkerRangeFinder, CandidatesInOrderAndEachFindsTheRange) {
    MarkerField field("Hello world", allMarkers);
    const auto whole = TextMarkers::range(field.element);
    const TextMarkers::Support support(allMarkers);
    auto candidates = MarkerRangeFinder::candidates({6, 5}, field.element, whole, field.value, support);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].method, "index conversion");
    EXPECT_EQ(candidates[1].method, "walk");
    for (const auto& candidate : candidates) {
        const auto range = candidate.make();
        ASSERT_TRUE(range) << candidate.method.toStdString();
        EXPECT_EQ(TextMarkers::string(field.element, *range), QStringLiteral("world"));
    }
    // Selecting all 11 units puts the whole-field candidate ahead of the other two, and it returns
    // the range passed in.
    candidates = MarkerRangeFinder::candidates({0, 11}, field.element, whole, field.value, support);
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_TRUE(candidates[0].isWholeField);
    EXPECT_EQ(candidates[0].make(), whole);
    EXPECT_TRUE(MarkerRangeFinder::candidates({6, 5}, field.element, whole, field.value, {}).isEmpty());
}

TEST(MarkerGeometry, CaretAndAnchorThroughMarkers) {
    MarkerField field("Hello world", allMarkers);
    FocusedTextReader reader(field.platform.services().accessibility, field.platform.services().monotonic);
    reader.markerSupport = TextMarkers::Support(allMarkers);
    field.state->set(AXNames::selectedTextMarkerRange, AXTextMarkerRange{markerAt(5), markerAt(5)});
    const QRectF frame(90, 900 - 190 - 40, 400, 40); // screen space, around the line

    // The collapsed range at the caret has no width here, so the character before it is used.
    auto caret = reader.freshMarkerCaretRect(field.element, frame);
    ASSERT_TRUE(caret);
    // The character from 4 to 5 covers x 140 to 150; the caret takes its right edge and no width.
    EXPECT_EQ(*caret, QRectF(150, 900 - 200 - 18, 0, 18));

    // The anchor: the last character of "world" (index 10).
    auto anchor = reader.markerAnchorRect(field.element, {6, 5}, field.value, frame);
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, QRectF(200, 900 - 218, 10, 18));

    // Without index conversion, stepping back more than 32 units from the end gives nothing.
    reader.markerSupport.indexConversion = false;
    const QString longer = QStringLiteral("Hello") + QString(40, 'x');
    // The field must hold the longer text too, so its end marker moves to 45. The range ends at 5,
    // which is 40 steps back.
    field.value = longer;
    EXPECT_FALSE(reader.markerAnchorRect(field.element, {0, 5}, longer, frame));
}

} // namespace
} // namespace corvelle
