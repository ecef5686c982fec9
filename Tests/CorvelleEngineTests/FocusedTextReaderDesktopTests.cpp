#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "DesktopTestSupport.h"
#include "Support/XTestKeyboard.h"

#include <gtest/gtest.h>

namespace corvelle::testing {
namespace {

using Kind = FieldApp::Kind;

class ReaderDesktopTest : public DesktopTest, public ::testing::WithParamInterface<Kind> {
protected:
    // Reads until the focused field of the application holds `value` (the application and the
    // accessibility bus catch up at their own pace).
    std::optional<FocusedField> readUntil(FocusedTextReader& reader, pid_t pid,
                                          const std::function<bool(const FocusedField&)>& done) {
        std::optional<FocusedField> last;
        waitUntil([&] {
            const FocusRead read = reader.read();
            const FocusedField* field = read.focusedField();
            if (!field || field->context.processIdentifier != pid)
                return false;
            last = *field;
            return done(*field);
        });
        return last;
    }
};

TEST_P(ReaderDesktopTest, ReadsTypedTextSelectionCaretAndRectangles) {
    FieldApp app(desktop(), GetParam(), 1, "Reader " + QString::fromStdString(FieldApp::name(GetParam())));
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.focus(0));
    XTestKeyboard keyboard(desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    FocusedTextReader reader;

    // Wait until the application is frontmost and its field focused, then type.
    ASSERT_TRUE(readUntil(reader, app.pid(), [](const FocusedField&) { return true; }));
    // An emoji (two UTF-16 units) and a combining mark before the caret.
    const QString typed = QStringLiteral("Hi \U0001F600 e\u0301x");
    ASSERT_TRUE(keyboard.typeInto(typed, [&] { return app.text(0); }))
        << app.text(0).value_or("?").toStdString();

    auto field = readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == typed; });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, typed);
    EXPECT_EQ(field->caret, typed.size()); // 9 UTF-16 units
    EXPECT_EQ(field->context.text, typed);
    EXPECT_EQ(field->context.textRange, (TextRange{0, 9}));

    // The field's frame is where the application says it is.
    const auto frame = app.geometry(0);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(field->context.elementFrame);
    const QRectF expectedFrame = toScreenSpace(*frame);
    EXPECT_NEAR(field->context.elementFrame->x(), expectedFrame.x(), 12);
    EXPECT_NEAR(field->context.elementFrame->y(), expectedFrame.y(), 12);
    EXPECT_NEAR(field->context.elementFrame->width(), expectedFrame.width(), 24);
    EXPECT_NEAR(field->context.elementFrame->height(), expectedFrame.height(), 24);

    // The caret stands after the last character, on its line.
    const auto caret = app.caret(0);
    ASSERT_TRUE(caret);
    ASSERT_TRUE(field->context.caretRect);
    const QRectF expectedCaret = toScreenSpace(*caret);
    EXPECT_NEAR(field->context.caretRect->x(), expectedCaret.x(), 4);
    EXPECT_NEAR(field->context.caretRect->center().y(), expectedCaret.center().y(), 6);
    EXPECT_EQ(field->context.caretRect->width(), 0);
    EXPECT_TRUE(field->context.elementFrame->contains(field->context.caretRect->center()));
    ASSERT_TRUE(field->context.anchorRect);
    EXPECT_NEAR(field->context.anchorRect->right(), field->context.caretRect->x(), 2);

    // Selecting the emoji: its UTF-16 range, the caret after it.
    ASSERT_TRUE(app.select(0, 3, 5));
    field = readUntil(reader, app.pid(), [](const FocusedField& f) { return f.caret == 5; });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->context.textRange, (TextRange{3, 2}));
    EXPECT_EQ(field->context.text, QStringLiteral("\U0001F600"));
    // The caret after "e" and its combining mark: the cluster ends at 8.
    ASSERT_TRUE(app.select(0, 8, 8));
    field = readUntil(reader, app.pid(), [](const FocusedField& f) { return f.caret == 8; });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->context.textRange, (TextRange{0, 9})); // no selection: the whole field
    ASSERT_TRUE(field->context.caretRect);
    EXPECT_LT(field->context.caretRect->x(), expectedCaret.x());
}

// A read asks each question of the field once, but what changes after a read began is seen: a
// write, and the next read after the application changed the text, both within one pass of the
// event loop (as a write-back checks what it wrote).
TEST_P(ReaderDesktopTest, ChangesWithinOnePassOfTheEventLoopAreSeen) {
    FieldApp app(desktop(), GetParam(), 1, "Reader " + QString::fromStdString(FieldApp::name(GetParam())));
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, QStringLiteral("first text")));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader reader;
    ASSERT_TRUE(readUntil(reader, app.pid(),
                          [](const FocusedField& f) { return f.value == QStringLiteral("first text"); }));

    // From here on no event is processed.
    FocusRead read = reader.read();
    ASSERT_TRUE(read.focusedField());
    ASSERT_TRUE(read.focusedField()->element);
    const AccessibilityElement element = *read.focusedField()->element;
    ASSERT_EQ(element.setAttribute(AXNames::value, AXValue(QStringLiteral("written text"))),
              AXError::success);
    const AXAnswer written = element.attribute(AXNames::value);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written.value.as<QString>(), QStringLiteral("written text"));

    ASSERT_TRUE(app.setText(0, QStringLiteral("typed text")));
    read = reader.read();
    ASSERT_TRUE(read.focusedField());
    EXPECT_EQ(read.focusedField()->value, QStringLiteral("typed text"));
}

INSTANTIATE_TEST_SUITE_P(FieldApplications, ReaderDesktopTest,
                         ::testing::Values(Kind::qtTextEdit, Kind::qtLineEdit, Kind::gtkTextView),
                         [](const auto& info) { return FieldApp::name(info.param); });

} // namespace
} // namespace corvelle::testing
