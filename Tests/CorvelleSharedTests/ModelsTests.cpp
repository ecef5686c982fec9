/*
 * Pins down the value types used in reviewing text: contexts, length limits, suggestions, phases,
 * errors, requests and shortcut labels. Most tests walk a table of inputs and expected results,
 * and the others change one field of a value and compare again. The shared helper context()
 * supplies a small valid TextContext that the suggestion and phase tests build on. No test here
 * needs an application object or leaves state behind for another.
 */
#include "CorvelleShared/Text/Models.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvelle {
namespace {

// By default there is no bundle identifier, which makes the kind a message. The range {0, 11}
// matches the eleven units of "Hello there".
TextContext context(std::optional<QString> bundleIdentifier = std::nullopt) {
    return TextContext{"Mail", std::move(bundleIdentifier), 42, "Hello there", {0, 11}};
}

TEST(TextContextTest, KindIsPromptOnlyForListedChatApps) {
    // The match is exact and sensitive to letter case. An absent, empty or unlisted identifier
    // falls back to message.
    const std::pair<std::optional<QString>, WritingKind> cases[] = {
        {std::nullopt, WritingKind::message},
        {"org.gnome.Evolution", WritingKind::message},
        {"com.openai.chat", WritingKind::prompt},
        {"com.anthropic.claudefordesktop", WritingKind::prompt},
        {"com.openai.codex", WritingKind::prompt},
        {"ai.opencode.desktop", WritingKind::prompt},
        {"com.openai.chat.helper", WritingKind::message}, // only begins with a listed one
        {"com.openai.Chat", WritingKind::message},        // letter case differs
        {"", WritingKind::message},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(context(identifier).kind(), expected) << identifier.value_or("<none>").toStdString();

    // The size is asserted first because the next line indexes the list. Four is also the number
    // of prompt rows in the table above.
    ASSERT_EQ(PromptApps::all().size(), 4);
    EXPECT_EQ(PromptApps::all()[1], (PromptApps::App{"ChatGPT", "com.openai.chat"}));
}

TEST(TextContextTest, PreferredAnchorAndExactEquality) {
    TextContext c = context();
    c.caretRect = QRectF(5, 5, 1, 12);
    EXPECT_FALSE(c.preferredAnchor()) << "the caret is never the anchor";
    // With no anchorRect the frame of the element serves as anchor.
    c.elementFrame = QRectF(0, 0, 300, 40);
    EXPECT_TRUE(sameRect(c.preferredAnchor(), c.elementFrame));
    // Once anchorRect is set it wins over the element's frame.
    c.anchorRect = QRectF(10, 20, 80, 14);
    EXPECT_TRUE(sameRect(c.preferredAnchor(), c.anchorRect));

    // Rectangles compare exactly, unlike QRectF's own fuzzy comparison.
    TextContext moved = c;
    EXPECT_EQ(moved, c);
    // A shift of 1e-13 is far above the spacing of doubles near 10, so the stored value does
    // change, yet it lies within Qt's relative tolerance. The assertion after it confirms that
    // this example can tell the two comparisons apart.
    moved.anchorRect = QRectF(10 + 1e-13, 20, 80, 14);
    ASSERT_TRUE(*moved.anchorRect == *c.anchorRect) << "QRectF would call these equal";
    EXPECT_NE(moved, c);
    moved = c;
    // A missing rectangle is not equal to a present one.
    moved.elementFrame.reset();
    EXPECT_NE(moved, c);
}

TEST(ReviewLimitsTest, LengthIsTestedBeforeWords) {
    // Joins with single spaces, so the length is count times the word's length plus count - 1.
    auto words = [](int count, const QString& word) {
        QStringList list;
        for (int k = 0; k < count; ++k)
            list.append(word);
        return list.join(' ');
    };
    // 1000 words of seven letters and 999 spaces: exactly 8000 units.
    const QString atBothLimits = words(1000, "abcdefg");
    ASSERT_EQ(atBothLimits.size(), 7999);
    // 1000 * 7 letters and 999 spaces make 7999 units. The extra letter lengthens the last word,
    // so the text reaches 8000 units and still has 1000 words.
    const QString exact = atBothLimits + "h";
    ASSERT_EQ(exact.size(), 8000);
    // Both limits are inclusive: a text that sits exactly on them passes.
    EXPECT_FALSE(ReviewLimits::exceeds(exact));
    // This is 8001 units in still 1000 words, so the length alone rejects it.
    EXPECT_TRUE(ReviewLimits::exceeds(exact + "i"));
    EXPECT_TRUE(ReviewLimits::exceeds(QString(8001, 'a'))) << "one word, too many units";
    // 1001 letters and 1000 spaces are just 2001 units, so here the word count alone rejects the
    // text.
    EXPECT_TRUE(ReviewLimits::exceeds(words(1001, "a")));
    EXPECT_FALSE(ReviewLimits::exceeds(words(1000, "a")));
    // An emoji is two units.
    const QString emojiText = QString(7998, 'a') + QString::fromUtf8("👍");
    // 7998 + 2 gives 8000, which would pass by a wide margin if the limit were in bytes or visible
    // characters misread; the next line shows the edge lies at one more unit.
    EXPECT_FALSE(ReviewLimits::exceeds(emojiText));
    EXPECT_TRUE(ReviewLimits::exceeds(emojiText + "a"));
    // Unspaced scripts are counted by segmentation, so one unbroken run can pass 1000 words.
    QString chinese;
    for (int k = 0; k < 700; ++k)
        chinese += QString::fromUtf8("我们吃饭");
    // 700 * 4 is 2800 units, well inside the length limit. To exceed 1000 words, the
    // four-character phrase must count as more than one word on average.
    EXPECT_LE(chinese.size(), ReviewLimits::maximumCharacters);
    EXPECT_TRUE(ReviewLimits::exceeds(chinese));
}

TEST(SuggestionTest, DiffAndWordsSavedFollowTheTexts) {
    Suggestion s{QUuid::createUuid(), context(), "one two three", "one two three four five", "", {}};
    // 3 words before minus 5 after gives -2, so a text that grows has a negative saving.
    EXPECT_EQ(s.wordsSaved(), -2);
    // One segment holds the unchanged start and one the insertion. The space before "four" belongs
    // to the inserted part.
    ASSERT_EQ(s.diff().size(), 2);
    EXPECT_EQ(s.diff()[1], (DiffSegment{1, DiffSegment::Kind::inserted, " four five"}));
    s.revised = "one";
    // The saving is now 3 - 1 = 2, worked out from the current text.
    EXPECT_EQ(s.wordsSaved(), 2) << "nothing is cached";
    EXPECT_NE(Suggestion{}.id, Suggestion{}.id) << "every suggestion gets a fresh id";
}

TEST(SuggestionPhaseTest, ContextAndSuggestionOfEveryCase) {
    const TextContext ctx = context("org.gnome.Evolution");
    // Its context has another bundle identifier than ctx, so a phase that returned the wrong one
    // of the two would fail the table.
    const Suggestion suggestion{QUuid::createUuid(), context("com.openai.chat"), "a", "b", "why", {{0, 1}}};
    struct Case {
        SuggestionPhase phase;
        SuggestionPhase::Case kind;
        std::optional<TextContext> context;
        bool hasSuggestion;
    };
    // Only ready exposes a suggestion. The applying phase is built from one and takes its context
    // from it, yet suggestion() stays empty there, and a failure may come without a context.
    const Case cases[] = {
        {SuggestionPhase::watching(ctx), SuggestionPhase::Case::watching, ctx, false},
        {SuggestionPhase::analyzing(ctx, {{0, 5}}), SuggestionPhase::Case::analyzing, ctx, false},
        {SuggestionPhase::streaming(ctx, "Hel"), SuggestionPhase::Case::streaming, ctx, false},
        {SuggestionPhase::ready(suggestion), SuggestionPhase::Case::ready, suggestion.context, true},
        {SuggestionPhase::applying(suggestion), SuggestionPhase::Case::applying, suggestion.context, false},
        {SuggestionPhase::polished(ctx), SuggestionPhase::Case::polished, ctx, false},
        {SuggestionPhase::tooLong(ctx, 1200), SuggestionPhase::Case::tooLong, ctx, false},
        {SuggestionPhase::applied(ctx, 3), SuggestionPhase::Case::applied, ctx, false},
        {SuggestionPhase::copiedToClipboard(ctx), SuggestionPhase::Case::copiedToClipboard, ctx, false},
        {SuggestionPhase::failed(ctx, "No"), SuggestionPhase::Case::failed, ctx, false},
        {SuggestionPhase::failed(std::nullopt, "No"), SuggestionPhase::Case::failed, std::nullopt, false},
        {SuggestionPhase::idle(), SuggestionPhase::Case::idle, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(c.phase.kind(), c.kind);
        EXPECT_EQ(c.phase.context(), c.context);
        EXPECT_EQ(c.phase.suggestion().has_value(), c.hasSuggestion);
    }
    EXPECT_EQ(SuggestionPhase(), SuggestionPhase::idle());
    EXPECT_EQ(SuggestionPhase::ready(suggestion).suggestion(), suggestion);
    // Equal only when the case and every payload match.
    EXPECT_EQ(SuggestionPhase::tooLong(ctx, 1200), SuggestionPhase::tooLong(ctx, 1200));
    EXPECT_NE(SuggestionPhase::tooLong(ctx, 1200), SuggestionPhase::tooLong(ctx, 1201));
    // The payload is the same on both sides, so the case alone makes them differ.
    EXPECT_NE(SuggestionPhase::ready(suggestion), SuggestionPhase::applying(suggestion));
    EXPECT_NE(SuggestionPhase::polished(ctx), SuggestionPhase::watching(ctx));
    // Leaving out the ranges equals passing none, which differs from passing one.
    EXPECT_NE(SuggestionPhase::analyzing(ctx), SuggestionPhase::analyzing(ctx, {{0, 1}}));
}

TEST(RewriteErrorTest, DescriptionsAreTheUserFacingTexts) {
    // Details are placed between the parentheses unchanged, so "timed out." keeps its own full
    // stop before the closing one.
    const std::pair<RewriteError, const char*> cases[] = {
        {RewriteError::network("timed out."), "Can’t reach Corvelle (timed out.)."},
        {RewriteError::badResponse("status 502"), "Unexpected response (status 502)."},
        {RewriteError::signedOut(), "Sign in to Corvelle to get suggestions."},
        {RewriteError::upgradeRequired(),
         "This version of Corvelle is no longer supported. Update the app to keep getting suggestions."},
        {RewriteError::tooLong(), "This text is longer than Corvelle reviews (1000 words)."},
        {RewriteError::rateLimited(), "Too many requests right now. Try again in a minute."},
        {RewriteError::overloaded(), "Corvelle is busy. Try again in a moment."},
        {RewriteError::refused(), "This text can’t be edited."},
        {RewriteError::lostSecret(),
         "The rewrite lost a password or key that Corvelle kept on this computer."},
    };
    for (const auto& [error, text] : cases) {
        // description() gives a QString and what() the same text as UTF-8 bytes. The curly
        // apostrophe takes several bytes, so a conversion through another encoding would break the
        // second comparison.
        EXPECT_EQ(error.description(), QString::fromUtf8(text));
        EXPECT_STREQ(error.what(), text);
    }
    EXPECT_EQ(RewriteError::network("a"), RewriteError::network("a"));
    EXPECT_NE(RewriteError::network("a"), RewriteError::network("b"));
    // Equality covers the kind of error as well as its detail.
    EXPECT_NE(RewriteError::network("a"), RewriteError::badResponse("a"));
}

TEST(RewriteRequestTest, PlaceholderSetsIgnoreOrderAndRawValuesRoundTrip) {
    // Both requests get the same two placeholders in opposite order, and must still be equal.
    RewriteRequest a{"text", "Mail", WritingKind::message, {}, RewriteSource::agent};
    RewriteRequest b = a;
    a.placeholders.insert(PlaceholderKind::secrets);
    a.placeholders.insert(PlaceholderKind::formats);
    b.placeholders.insert(PlaceholderKind::formats);
    b.placeholders.insert(PlaceholderKind::secrets);
    EXPECT_EQ(a, b);
    b.placeholders.erase(PlaceholderKind::secrets);
    EXPECT_NE(a, b);

    EXPECT_EQ(writingKindFromRawValue("prompt"), WritingKind::prompt);
    // Raw values are matched with their letter case, and unknown or empty ones give nullopt
    // instead of a default.
    EXPECT_EQ(writingKindFromRawValue("Prompt"), std::nullopt);
    EXPECT_EQ(placeholderKindFromRawValue("secrets"), PlaceholderKind::secrets);
    EXPECT_EQ(placeholderKindFromRawValue("code"), std::nullopt);
    EXPECT_EQ(rewriteSourceFromRawValue("typing"), RewriteSource::typing);
    EXPECT_EQ(rewriteSourceFromRawValue(""), std::nullopt);
    EXPECT_EQ(nlohmann::json(allPlaceholderKinds).dump(), R"(["formats","secrets"])");
    EXPECT_EQ(nlohmann::json("message").get<WritingKind>(), WritingKind::message);
    // Through JSON an unknown name throws std::invalid_argument. That is not one of the JSON
    // library's own exceptions, so a handler for those alone would miss it.
    EXPECT_THROW(nlohmann::json("note").get<WritingKind>(), std::invalid_argument);
}

TEST(ShortcutsTest, KeycapLabels) {
    EXPECT_EQ(Shortcuts::reviewNow.toString(), QString::fromUtf8("Ctrl+Alt+P"));
    EXPECT_EQ(Shortcuts::accept.toString(), QString::fromUtf8("Ctrl+Alt+↩"));
    EXPECT_EQ(Shortcuts::dismiss.toString(), "esc");
}

} // namespace
} // namespace corvelle
