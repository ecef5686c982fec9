/*
 * Checks the pure decisions behind the overlay: which badge state and card content a suggestion
 * phase leads to, and where badge and card go around the text. Nothing here opens a window; plain
 * values go in and the returned states or rectangles are compared. The phase tests build on one
 * shared text context, while the layout tests feed hand-made caret, line and field rectangles
 * through tables of rows. Rectangles have y growing upward, so a smaller y is lower on the screen
 * and a rectangle's y is its bottom edge.
 */
#include "CorvelleOverlay/OverlayLayout.h"
#include "CorvelleOverlay/OverlayModels.h"

#include <gtest/gtest.h>

namespace corvelle {
namespace {

using Case = IndicatorState::Case;

// Leaves every rectangle unset, which the geometry test relies on for its first case. The bundle
// identifier must not be one of the prompt apps, or the analyzing card built from this context
// would drop its tells.
TextContext context(const QString& text = "Hello there") {
    TextContext c;
    c.appName = "Mail";
    c.bundleIdentifier = QStringLiteral("org.gnome.Evolution");
    c.processIdentifier = 3;
    c.text = text;
    return c;
}

TEST(IndicatorStateOfPhase, EveryPhase) {
    TextContext c = context();
    Suggestion s;
    s.context = c;
    struct Row {
        SuggestionPhase phase;
        std::optional<IndicatorState> state;
    };
    // Ready and idle give no state from the phase alone. The numbers in tooLong and applied must
    // come through unchanged, the sign included.
    const std::vector<Row> rows = {
        {SuggestionPhase::watching(c), IndicatorState::watching()},
        {SuggestionPhase::analyzing(c), IndicatorState::analyzing()},
        {SuggestionPhase::streaming(c, "x"), IndicatorState::streaming()},
        {SuggestionPhase::ready(s), std::nullopt},
        {SuggestionPhase::applying(s), IndicatorState::applying()},
        {SuggestionPhase::polished(c), IndicatorState::polished()},
        {SuggestionPhase::tooLong(c, 1240), IndicatorState::tooLong(1240)},
        {SuggestionPhase::applied(c, -2), IndicatorState::applied(-2)},
        {SuggestionPhase::copiedToClipboard(c), IndicatorState::copied()},
        {SuggestionPhase::failed(std::nullopt, "Busy"), IndicatorState::failed("Busy")},
        {SuggestionPhase::idle(), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(logName(row.phase).toStdString());
        EXPECT_EQ(IndicatorState::from(row.phase), row.state);
    }
    // Kind is coarser than equality: analyzing and applying share one, and the count in ready
    // changes the state but not its kind.
    EXPECT_EQ(IndicatorState::analyzing().kind(), IndicatorState::applying().kind());
    EXPECT_NE(IndicatorState::ready(3), IndicatorState::ready(5));
    EXPECT_EQ(IndicatorState::ready(3).kind(), IndicatorState::ready(5).kind());
    // Both carry 3, so the hashes can differ only if the case is hashed along with the number.
    EXPECT_NE(IndicatorState::ready(3).hash(), IndicatorState::applied(3).hash());
}

TEST(IndicatorModelPill, ExpandsOnlyWithoutCardAndNotWhenApplied) {
    IndicatorModel model;
    EXPECT_FALSE(model.isPillExpanded());
    model.setIsHovering(true);
    EXPECT_TRUE(model.isPillExpanded());
    model.setIsCardPresented(true);
    EXPECT_FALSE(model.isPillExpanded());
    // Closes the card again so that it can't be what keeps the pill collapsed in the last check.
    // Hovering has been on since the start and the message is pinned as well, so only the applied
    // state is left to hold it shut.
    model.setIsCardPresented(false);
    model.setIsMessagePinned(true);
    model.setState(IndicatorState::applied(4));
    EXPECT_FALSE(model.isPillExpanded());
}

TEST(CardContentOfPhase, TellsAndReplacement) {
    TextContext message = context("We should delve into it");
    TextContext prompt = context("Write a poem about it");
    // Only the bundle identifier turns this context into a prompt. The list of prompt apps must
    // not be empty, since its first entry is taken unchecked.
    prompt.bundleIdentifier = PromptApps::all().first().bundleIdentifier;
    // Start 10, length 5 covers "delve" in the message.
    const QList<TextRange> tells{{10, 5}};

    // Streaming never carries tells; analyzing a prompt carries none either.
    const auto streaming = CardContent::from(SuggestionPhase::streaming(message, "We"));
    // Stops the test here if there is no content, because the next line dereferences the optional.
    ASSERT_TRUE(streaming);
    EXPECT_TRUE(streaming->original().tellRanges.isEmpty());
    EXPECT_EQ(CardContent::from(SuggestionPhase::analyzing(message, tells))->original().tellRanges, tells);
    EXPECT_TRUE(
        CardContent::from(SuggestionPhase::analyzing(prompt, tells))->original().tellRanges.isEmpty());
    EXPECT_FALSE(CardContent::from(SuggestionPhase::watching(message)));

    Suggestion s;
    s.context = message;
    s.original = message.text;
    // Seven words against the original's five, so the words saved come to 5 - 7 = -2.
    s.revised = "Let us look into it now please";
    s.tells = tells;
    const std::optional<CardContent> ready = CardContent::ready(ReadySuggestion(s));
    // A ready suggestion with more words than its original saves a negative number of words.
    EXPECT_EQ(ready->readySuggestion().readability.wordsBefore -
                  ready->readySuggestion().readability.wordsAfter,
              -2);

    // The copy keeps the id of s, and only its anchor moves. An empty result from replacement
    // means the card keeps what it shows, so text that merely moves doesn't rebuild the card.
    Suggestion moved = s;
    moved.context.anchorRect = QRectF(1, 2, 3, 4);
    EXPECT_FALSE(CardContent::replacement(SuggestionPhase::ready(moved), ready));    // same suggestion stays
    EXPECT_FALSE(CardContent::replacement(SuggestionPhase::applying(moved), ready)); // also while applying
    // Watching has no card content of its own, and that must not clear a card already showing a
    // suggestion.
    EXPECT_FALSE(CardContent::replacement(SuggestionPhase::watching(message), ready));
    const auto afterStreaming = CardContent::replacement(SuggestionPhase::ready(s), streaming);
    ASSERT_TRUE(afterStreaming);
    EXPECT_EQ(afterStreaming->kind(), CardContent::Kind::ready);
    Suggestion other = s;
    // The text is the same as in s; the new id alone makes it another suggestion and replaces the
    // content.
    other.id = QUuid::createUuid();
    EXPECT_TRUE(CardContent::replacement(SuggestionPhase::ready(other), ready));
    EXPECT_FALSE(CardContent::replacement(SuggestionPhase::streaming(message, "We"), streaming)); // equal
}

TEST(TextGeometryOfContext, CaretLinesAndField) {
    TextContext c = context();
    EXPECT_FALSE(TextGeometry::from(c)); // no rectangle at all
    c.caretRect = QRectF(10, 10, 2, 0);
    EXPECT_FALSE(TextGeometry::from(c)); // a flat caret is no caret
    c.caretRect = QRectF(10, 10, 2, 17);
    ASSERT_TRUE(TextGeometry::from(c));
    EXPECT_FALSE(TextGeometry::from(c)->lineStart()); // no last line

    struct Row {
        std::optional<QRectF> caret;
        QRectF line;
        std::optional<qreal> start;
    };
    // The start is the smaller x of line and caret, so a caret at 30 wins over a line at 40. In
    // the last row the caret's bottom, 134, is 17 points above the line's top at 117, so the line
    // says nothing about where the caret's own line starts.
    const std::vector<Row> rows = {
        {std::nullopt, QRectF(40, 100, 200, 17), 40},
        {QRectF(120, 100, 2, 17), QRectF(40, 100, 200, 17), 40},
        {QRectF(30, 102, 2, 14), QRectF(40, 100, 200, 17), 30},
        {QRectF(120, 134, 2, 17), QRectF(40, 100, 200, 17), std::nullopt}, // two lines above
    };
    for (const Row& row : rows) {
        TextGeometry g{row.caret, row.line, std::nullopt};
        EXPECT_EQ(g.lineStart(), row.start);
    }
}

// MARK: Layout

TEST(ScreenLayoutVisibleFrame, PicksTheScreenShowingMost) {
    // Each visible frame is smaller than its screen, by 25 points at the top on the left and 40 at
    // the bottom on the right, so returning the full frame by mistake would fail.
    const ScreenArea left{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 775)};
    const ScreenArea right{QRectF(1000, 0, 1000, 800), QRectF(1000, 40, 1000, 760)};
    const QList<ScreenArea> both{left, right};
    struct Row {
        const char* name;
        QRectF rect;
        QList<ScreenArea> screens;
        std::optional<ScreenArea> main;
        QRectF expected;
    };
    // The first rect spans x 950 to 1150, 50 points on the left screen and 150 on the right. The
    // third spans 900 to 1100, 100 on each, so list order decides. The caret has no area, so area
    // alone would score it zero on both screens. With no screen at all, the text grows by 800
    // points on each side and 600 above and below: 10 - 800 = -790, and 10 + 1600 = 1610 wide.
    const std::vector<Row> rows = {
        {"mostly right", QRectF(950, 100, 200, 20), both, left, right.visibleFrame},
        {"zero-height caret still scores", QRectF(1500, 100, 2, 0), both, left, right.visibleFrame},
        {"equal overlap: the earlier screen", QRectF(900, 100, 200, 20), both, left, left.visibleFrame},
        {"off every screen: the nearest", QRectF(2600, 100, 10, 10), both, left, right.visibleFrame},
        {"no screens: the main one", QRectF(10, 10, 10, 10), {}, right, right.visibleFrame},
        {"nothing at all: the text enlarged",
         QRectF(10, 10, 10, 10),
         {},
         std::nullopt,
         QRectF(-790, -590, 1610, 1210)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScreenLayout::visibleFrame(row.rect, row.screens, row.main), row.expected);
    }
}

TEST(IndicatorLayoutBadge, RulesInOrder) {
    // A 1440 by 875 visible area less 6 points on each side, so a badge must end by x 1434.
    const QRectF within(6, 6, 1428, 863);
    struct Row {
        const char* name;
        TextGeometry geometry;
        QRectF rect;
        BadgeSpot spot;
    };
    // After the line, x is the caret's right edge plus 8: 302 + 8 = 310. At 1422 that would end at
    // 1456, past 1434, so the badge goes 4 points under the line: 400 - 4 - 26 = 370. A field
    // starting at y 390 rules that out, and above would end at 447, past its top at 430, which
    // leaves 1200 - 8 - 26 = 1166. In the last row, above gives 19 + 4 = 23, and x is clamped to
    // 1434 - 26 = 1408.
    const std::vector<Row> rows = {
        {"after the line, hanging from its top",
         {QRectF(300, 400, 2, 17), QRectF(100, 400, 200, 17), std::nullopt},
         QRectF(310, 391, 26, 26),
         BadgeSpot::afterLine},
        {"after a line as tall as it, centred",
         {QRectF(300, 400, 2, 30), QRectF(100, 400, 200, 30), std::nullopt},
         QRectF(310, 402, 26, 26),
         BadgeSpot::afterLine},
        {"a tall caret puts it at its bottom",
         {QRectF(300, 400, 2, 60), std::nullopt, std::nullopt},
         QRectF(310, 400, 26, 26),
         BadgeSpot::afterLine},
        {"near the right edge: below the line",
         {QRectF(1420, 400, 2, 17), QRectF(1200, 400, 222, 17), QRectF(1190, 300, 240, 140)},
         QRectF(1404, 370, 26, 26),
         BadgeSpot::belowOrAboveLine},
        {"below would leave the field: before the line",
         {QRectF(1420, 400, 2, 17), QRectF(1200, 400, 222, 17), QRectF(1190, 390, 240, 40)},
         QRectF(1166, 391, 26, 26),
         BadgeSpot::beforeLine},
        {"only a short field: centred on it",
         {std::nullopt, std::nullopt, QRectF(100, 100, 300, 30)},
         QRectF(368, 102, 26, 26),
         BadgeSpot::fieldCorner},
        {"a tall field: 6 points above its bottom",
         {std::nullopt, std::nullopt, QRectF(100, 100, 300, 80)},
         QRectF(368, 106, 26, 26),
         BadgeSpot::fieldCorner},
        {"at the screen's bottom right: clamped",
         {QRectF(1430, 2, 2, 17), std::nullopt, std::nullopt},
         QRectF(1408, 23, 26, 26),
         BadgeSpot::belowOrAboveLine}, // above: below would touch the line
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto placed = IndicatorLayout::badgeRect(row.geometry, within);
        EXPECT_EQ(placed.rect, row.rect);
        EXPECT_EQ(placed.spot, row.spot);
    }
}

TEST(CardLayoutPlacement, KeepsItsSideWhileItFits) {
    const QRectF visible(0, 0, 1440, 875);
    const TextGeometry geometry{QRectF(300, 400, 2, 17), QRectF(100, 400, 200, 17), std::nullopt};
    // The badge spans y 395 to 422, beyond the line's 400 to 417 both ways, so the card clears the
    // badge by 8 points: 395 - 8 = 387 and 422 + 8 = 430. Its left edge follows the start of the
    // line, not the badge.
    const CardLayout layout(geometry, QRectF(310, 395, 26, 27), visible);
    EXPECT_EQ(layout.belowTop, 387);
    EXPECT_EQ(layout.aboveBottom, 430);
    EXPECT_EQ(layout.originX, 100);
    struct Row {
        double height;
        CardPlacement current;
        bool showing;
        CardPlacement expected;
    };
    // Up to the screen's edges there are 387 points below and 875 - 430 = 445 above. A height of
    // 300 fits either side, so the side an open card already has decides.
    const std::vector<Row> rows = {
        {300, CardPlacement::below, false, CardPlacement::below},
        {300, CardPlacement::above, true, CardPlacement::above},  // an open card stays above
        {420, CardPlacement::below, false, CardPlacement::above}, // no room below
        {440, CardPlacement::above, true, CardPlacement::above},  // fits above, not below
        {500, CardPlacement::below, false, CardPlacement::above}, // fits nowhere: more room above
    };
    for (const Row& row : rows)
        EXPECT_EQ(layout.placement(row.height, row.current, row.showing), row.expected);
    // Near the right edge the card stays 6 points inside.
    const CardLayout right(TextGeometry{QRectF(1400, 400, 2, 17), QRectF(1300, 400, 100, 17), std::nullopt},
                           QRectF(1410, 395, 26, 27), visible);
    // Starting at the line's 1300, a card 400 wide would run to 1700, so it is pulled back to
    // 1034.
    EXPECT_EQ(right.originX, 1440 - 6 - 400);
}

} // namespace
} // namespace corvelle
