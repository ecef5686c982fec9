/*
 * Checks how the focused text field of an application is read, using scripted accessibility
 * elements. A test changes what the desk's application or field answers, or advances its clock,
 * then calls read() and compares the kind of the result and, for a field, its value, caret or
 * context. The reader carries state from one read to the next, such as a back-off or a running
 * focus gap, so the order of reads and clock steps matters. Log lines pass through a process-wide
 * message handler into two shared lists. The last tests cover text extraction, log formatting and
 * caret geometry without calling read().
 */
#include "CorvelleEngine/Accessibility/CorvelleLog.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvelleEngine/Accessibility/ReviewableText.h"
#include "ScriptedDesk.h"

#include <gtest/gtest.h>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;
using Case = FocusRead::Case;

// The capture log's lines that are written (enabled), and those of information level.
QStringList capturedAll, capturedInfo;
// Qt takes a plain function pointer as message handler, so this cannot capture a fixture and fills
// lists at namespace scope instead. Messages of other categories are dropped, not passed on to the
// previous handler.
void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QString::fromLatin1(context.category) != "app.corvelle.Corvelle.capture")
        return;
    capturedAll << message;
    if (type == QtInfoMsg)
        capturedInfo << message;
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lists outlive each test, so they are emptied before the handler is installed;
        // otherwise line counts would include an earlier test's reads.
        capturedAll.clear();
        capturedInfo.clear();
        previousHandler_ = qInstallMessageHandler(captureMessages);
    }
    void TearDown() override { qInstallMessageHandler(previousHandler_); }

    // Declared before the reader, so the desk is built first and destroyed last.
    ScriptedDesk desk;
    FocusedTextReader reader;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(ReaderTest, ReadsTheFocusedField) {
    const FocusRead read = reader.read();
    ASSERT_EQ(read.kind(), Case::field);
    const FocusedField& field = *read.focusedField();
    EXPECT_EQ(field.value, "Hello world");
    EXPECT_EQ(field.caret, 11);
    EXPECT_EQ(field.context.appName, "Notes");
    EXPECT_EQ(field.context.bundleIdentifier, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(field.context.processIdentifier, 42);
    // The range covers the whole value, whose 11 units also put the caret at 11.
    EXPECT_EQ(field.context.textRange, (TextRange{0, 11}));
    // (100, 100) 400x200 in accessibility space, on a 900-point-high primary screen.
    EXPECT_EQ(field.context.elementFrame, QRectF(100, 600, 400, 200));
    EXPECT_EQ(desk.app->writes.size(), 1u) << "manual accessibility switched on once";
    // A second read of the same application must not repeat the write, so the count stays at one.
    reader.read();
    EXPECT_EQ(desk.app->writes.size(), 1u);
}

// The log tells what changed (a new field), not every read: the line of each read is a debug line,
// written only when the logging rules ask for it.
TEST_F(ReaderTest, RepeatedReadsOfAnUnchangedFieldWriteNothingByDefault) {
    ASSERT_EQ(reader.read().kind(), Case::field);
    EXPECT_EQ(capturedInfo.filter("Focus: app org.example.Notes").size(), 1);
    // The first read has logged the new field; without this clear, the comparison with an empty
    // list below would fail.
    capturedAll.clear();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(reader.read().kind(), Case::field);
    EXPECT_EQ(capturedAll, QStringList{});

    // Filter rules hold for the whole process. They are set for a single read and reset right
    // after it, or later tests would capture debug lines too.
    QLoggingCategory::setFilterRules(QStringLiteral("app.corvelle.Corvelle.capture.debug=true"));
    reader.read();
    QLoggingCategory::setFilterRules({});
    EXPECT_EQ(capturedAll.filter("Read: length 11").size(), 1);
}

TEST_F(ReaderTest, OwnAppAndExcludedApplications) {
    // 42 is the process of the scripted Notes application, so the focused application now counts
    // as the reader's own.
    desk.ax.setOwnProcess(42);
    EXPECT_EQ(reader.read().kind(), Case::ownApp);
    // Any process but 42 will do here: the next result must come from mayRead, not from the
    // own-process check.
    desk.ax.setOwnProcess(7);

    // The identifier is optional. An application without one compares unequal to the excluded
    // name, so this predicate lets it be read.
    reader.mayRead = [](const std::optional<QString>& id) {
        return id != QStringLiteral("org.example.Notes");
    };
    // Drops the messages of the read above, so that the list shows only what the excluded read
    // sends.
    desk.ax.clearMessages();
    EXPECT_EQ(reader.read().kind(), Case::none);
    EXPECT_TRUE(desk.ax.messages().empty()) << "nothing is asked of an excluded application";
}

TEST_F(ReaderTest, BacksOffFromAnApplicationThatDoesNotAnswer) {
    desk.app->fail(AXNames::focusedUIElement, AXError::cannotComplete);
    EXPECT_EQ(reader.read().kind(), Case::unavailable);
    EXPECT_EQ(reader.read().kind(), Case::unavailable);
    // Two unavailable reads give one line: the second falls within the back-off and does not
    // report the failure again.
    EXPECT_EQ(capturedInfo.filter("did not answer").size(), 1);
    // The application would answer from here on, so what still makes the read at 2.9 s unavailable
    // is the back-off alone. At 3.1 s it is over and the field is read.
    desk.app->set(AXNames::focusedUIElement, desk.ax.element(desk.field));
    desk.platform.clock().advance(2900ms);
    EXPECT_EQ(reader.read().kind(), Case::unavailable);
    desk.platform.clock().advance(200ms);
    EXPECT_EQ(reader.read().kind(), Case::field);
}

// Finding the focused element (a search of the application's windows, where it never said) is
// part of the read: a slow search counts as a slow read, and one that found nothing has not shown
// that no field is focused.
TEST_F(ReaderTest, ASlowReadIsKeptButTheApplicationIsLeftAlone) {
    struct Row {
        const char* name;
        // Pointer to the desk member whose element answers slowly. A delay on the application
        // slows the search for the focused element, one on the field slows reading its attributes.
        std::shared_ptr<ScriptedElementState> ScriptedDesk::*slow;
        Clock::Duration delay;
        bool findsNothing;
        Case expected;
    } rows[] = {
        {"field read", &ScriptedDesk::field, 50ms, false, Case::field}, // many messages: over 0.4 s
        {"focused element found", &ScriptedDesk::app, 450ms, false, Case::field},
        {"nothing found", &ScriptedDesk::app, 450ms, true, Case::unavailable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        capturedInfo.clear();
        // Each row needs its own reader, since the back-off a slow read starts would make the next
        // row's first read unavailable.
        ScriptedDesk fresh;
        FocusedTextReader freshReader;
        (fresh.*row.slow)->delay = row.delay;
        if (row.findsNothing)
            fresh.app->fail(AXNames::focusedUIElement, AXError::noValue);
        EXPECT_EQ(freshReader.read().kind(), row.expected);
        EXPECT_EQ(capturedInfo.filter("Slow read in org.example.Notes").size(), 1);
        (fresh.*row.slow)->delay = 0ms;
        // The element answers at once again, yet the read is refused: the slow read before it
        // started a back-off, even where it returned a field.
        EXPECT_EQ(freshReader.read().kind(), Case::unavailable);
    }
    // Found nothing quickly: no field.
    desk.app->fail(AXNames::focusedUIElement, AXError::noValue);
    EXPECT_EQ(reader.read().kind(), Case::none);
}

// A key grab takes the focus from the application for a moment while the keyboard stays with
// its window: reads then find no focused element. They are unavailable until that has lasted a
// poll; a keyboard that went elsewhere, or a focused element that is no field, counts at once.
TEST_F(ReaderTest, NoFocusedElementWhileTheKeyboardStaysCountsAfterAPoll) {
    // Both numbers count: the rows below change either one or both, and each change is enough to
    // end the waiting.
    const KeyboardFocus editor{100, 100};
    struct Read {
        // The waits add up from the start of the gap. In the first row the reads come at 0, 10,
        // 740 and 750 ms: the one at 740 ms is still unavailable, the one at 750 ms gives none.
        Clock::Duration after; // since the read before
        Case expected;
    };
    struct Row {
        const char* name;
        std::optional<KeyboardFocus> duringGap;
        // Where the focus is in the gap: nothing (no element at all), or a button.
        bool button;
        std::vector<Read> reads;
    };
    const Row rows[] = {
        {"the keyboard stays",
         editor,
         false,
         {{0ms, Case::unavailable},
          {10ms, Case::unavailable},
          {730ms, Case::unavailable},
          {10ms, Case::none}}},
        {"another window has the keyboard", KeyboardFocus{200, 200}, false, {{0ms, Case::none}}},
        {"another window is active", KeyboardFocus{100, 300}, false, {{0ms, Case::none}}},
        {"the desktop cannot tell", std::nullopt, false, {{0ms, Case::none}}},
        {"a button has the focus", editor, true, {{0ms, Case::none}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDesk fresh;
        FocusedTextReader freshReader;
        fresh.ax.setKeyboardFocus(editor);
        // The field is read once with the keyboard in the editor, so that the gap begins from a
        // known field and keyboard focus.
        ASSERT_EQ(freshReader.read().kind(), Case::field);
        fresh.ax.setKeyboardFocus(row.duringGap);
        if (row.button) {
            // The button belongs to process 42 as well, so only the kind of element differs, not
            // the application.
            auto button = fresh.ax.makeElement(42);
            button->set(AXNames::role, QStringLiteral("AXButton"));
            fresh.app->set(AXNames::focusedUIElement, fresh.ax.element(button));
        } else {
            fresh.app->fail(AXNames::focusedUIElement, AXError::noValue);
        }
        for (const Read& read : row.reads) {
            fresh.platform.clock().advance(read.after);
            EXPECT_EQ(freshReader.read().kind(), read.expected);
        }
    }

    // Each gap the field comes back from starts anew.
    desk.ax.setKeyboardFocus(editor);
    // Three gaps of 500 ms make 1500 ms, well beyond the 750 ms at which a single gap counts. The
    // reads stay unavailable only because the field read at the top of each round ends the gap
    // before.
    for (int gap = 0; gap < 3; ++gap) {
        ASSERT_EQ(reader.read().kind(), Case::field);
        desk.app->fail(AXNames::focusedUIElement, AXError::noValue);
        EXPECT_EQ(reader.read().kind(), Case::unavailable);
        desk.platform.clock().advance(500ms);
        EXPECT_EQ(reader.read().kind(), Case::unavailable);
        desk.app->set(AXNames::focusedUIElement, desk.ax.element(desk.field));
    }
}

TEST_F(ReaderTest, FallsBackToTheSystemWideFocusOfAnotherApplication) {
    // Notes reports no focused element, so the reader has to turn to the system-wide element. The
    // context must then name the process that owns the field found, 55, and not Notes.
    desk.app->fail(AXNames::focusedUIElement, AXError::noValue);
    desk.ax.addApplication({55, QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), std::nullopt});
    auto mailField = desk.ax.makeElement(55);
    mailField->set(AXNames::role, AXNames::textFieldRole);
    // Without a settable value or selected text the field would be refused as read-only.
    mailField->settable[AXNames::value] = true;
    mailField->set(AXNames::value, QStringLiteral("Dear team"));
    desk.ax.systemWideState()->set(AXNames::focusedUIElement, desk.ax.element(mailField));
    const FocusRead read = reader.read();
    ASSERT_EQ(read.kind(), Case::field);
    EXPECT_EQ(read.focusedField()->context.appName, "Mail");
    EXPECT_EQ(read.focusedField()->context.processIdentifier, 55);
}

TEST_F(ReaderTest, Eligibility) {
    struct Row {
        const char* name;
        // Changes the field of a fresh desk before its first read, so a row states only how it
        // departs from an eligible field.
        std::function<void(ScriptedElementState&)> change;
        Case expected;
    } rows[] = {
        {"secure subrole", [](auto& f) { f.set(AXNames::subrole, AXNames::secureTextField); }, Case::none},
        {"search role", [](auto& f) { f.set(AXNames::role, AXNames::searchField); }, Case::none},
        {"read-only", [](auto& f) { f.settable.clear(); }, Case::none},
        {"selected text settable",
         [](auto& f) {
             // Replaces the whole map, so the value itself is no longer settable and the selected
             // text alone must make the field eligible.
             f.settable = {{AXNames::selectedText, true}};
         },
         Case::field},
        {"other role with a range", [](auto& f) { f.set(AXNames::role, QStringLiteral("AXGroup")); },
         Case::field},
        {"other role without a range",
         [](auto& f) {
             f.set(AXNames::role, QStringLiteral("AXGroup"));
             // With the role unknown, the selected range is what still marks an element as text;
             // taking it away turns the result from field to none.
             f.attributes.erase(AXNames::selectedTextRange);
         },
         Case::none},
        {"400000 units", [](auto& f) { f.set(AXNames::value, QString(400000, 'a')); }, Case::field},
        {"400001 units", [](auto& f) { f.set(AXNames::value, QString(400001, 'a')); }, Case::none},
    };
    // The last two rows fix the length limit: 400000 units are still read, one more is refused.
    for (const auto& row : rows) {
        ScriptedDesk fresh;
        FocusedTextReader freshReader;
        row.change(*fresh.field);
        EXPECT_EQ(freshReader.read().kind(), row.expected) << row.name;
    }
}

// The caret is location plus length: 5 + 3 gives 8, while 18 + 5 gives 23 and is cut to the 20
// units of the value. A missing selection or a negative location puts the caret at the end, so
// {-1, 3} gives 20 and not 2.
TEST_F(ReaderTest, CaretIsTheSelectionsEndClampedToTheValue) {
    struct Row {
        std::optional<AXRange> selection;
        qsizetype caret;
    } rows[] = {{AXRange{5, 3}, 8}, {AXRange{18, 5}, 20}, {std::nullopt, 20}, {AXRange{-1, 3}, 20}};
    // The rows share one desk, so each must set or erase the selection itself.
    for (const auto& row : rows) {
        desk.field->set(AXNames::value, QString(20, 'x'));
        if (row.selection)
            desk.field->set(AXNames::selectedTextRange, *row.selection);
        else
            desk.field->attributes.erase(AXNames::selectedTextRange);
        const FocusRead read = reader.read();
        ASSERT_EQ(read.kind(), Case::field);
        EXPECT_EQ(read.focusedField()->caret, row.caret);
    }
}

TEST(ReviewableText, ExtractsTheSelectionOrTheTrimmedField) {
    // 15 units: two spaces, 11 of text from index 2, two spaces. A selection of only the space at
    // 7, or one starting at 30, falls back to the trimmed field. {7, 2} selects " w" and is
    // trimmed to "w", so its range moves to {8, 1}.
    const QString value = QStringLiteral("  Hello world  ");
    struct Row {
        std::optional<TextRange> selection;
        QString text;
        TextRange range;
    } rows[] = {
        {std::nullopt, "Hello world", {2, 11}},
        {TextRange{8, 5}, "world", {8, 5}},
        {TextRange{7, 1}, "Hello world", {2, 11}},
        {TextRange{30, 2}, "Hello world", {2, 11}},
        {TextRange{7, 2}, "w", {8, 1}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReviewableText::extract(value, row.selection),
                  (ReviewableText::Extract{row.text, row.range}));
    // A blank field gives empty text and the range {0, 0}, not a position within the spaces.
    EXPECT_EQ(ReviewableText::extract(QStringLiteral("   "), std::nullopt),
              (ReviewableText::Extract{"", {0, 0}}));
}

TEST(ReaderLogText, DescribeAndChunks) {
    // Fractions are cut off, not rounded: 10.7 becomes 10 and 300.9 becomes 300.
    EXPECT_EQ(FocusedTextReader::describe(QRectF(10.7, 20.2, 300.9, 18.5)), "(10,20 300x18)");
    EXPECT_EQ(FocusedTextReader::describe(std::nullopt), "none");
    // 1e300 fits no integer type, so the test asks only for some text and leaves its wording open.
    EXPECT_EQ(FocusedTextReader::describe(QRectF(1e300, 0, 1, 1)).isEmpty(), false);
    // Joined with a comma the names take 14 characters, which fit in 700 but not in 10; a line
    // breaks between names.
    EXPECT_EQ(LogChunks::lines({"AXRole", "AXValue"}, 700), QStringList{"AXRole,AXValue"});
    EXPECT_EQ(LogChunks::lines({"AXRole", "AXValue"}, 10), (QStringList{"AXRole", "AXValue"}));
    EXPECT_TRUE(LogChunks::lines({}, 10).isEmpty());
}

TEST(CaretGeometry, LineBreaksAndTheEndOfTheField) {
    ScriptedDesk desk;
    FocusedTextReader reader;
    // Each character 10 points wide; lines 20 points apart; "ab\ncd\n".
    const QString value = QStringLiteral("ab\ncd\n");
    desk.field->parameterized = [&](const QString& name, const AXValue& parameter) -> AXAnswer {
        const auto* range = parameter.as<AXRange>();
        // Any other query fails as unsupported, so the caret has to be worked out from range
        // bounds alone.
        if (name != AXNames::boundsForRange || !range)
            return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
        const int line = int(value.left(range->location).count('\n'));
        const int column = int(range->location - (value.lastIndexOf('\n', range->location - 1) + 1));
        // Measured downwards from the top of the screen. The expected rectangles are flipped
        // against its height of 900, so a top of 120 and a height of 18 become 762.
        return {AXError::success, QRectF(100 + 10 * column, 100 + 20 * line, 10 * range->length, 18)};
    };
    const auto element = desk.ax.element(desk.field);
    // Right after a line feed with a letter after it: the left edge of that letter.
    EXPECT_EQ(reader.caretRect(element, 3, value), QRectF(100, 900 - 120 - 18, 0, 18));
    // After a letter: its right edge.
    EXPECT_EQ(reader.caretRect(element, 4, value), QRectF(110, 900 - 120 - 18, 0, 18));
    // At the end, after a line feed: the empty range at the caret.
    EXPECT_EQ(reader.caretRect(element, 6, value), QRectF(100, 900 - 140 - 18, 0, 18));
}

} // namespace
} // namespace corvelle::testing
