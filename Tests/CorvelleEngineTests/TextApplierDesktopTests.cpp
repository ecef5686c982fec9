#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Text/AccessibilityTextApplier.h"
#include "CorvellePlatform/Linux/X11Keyboard.h"
#include "FieldTestSupport.h"
#include "Support/ClipboardApp.h"
#include "Support/DesktopApp.h"
#include "Support/EventLoop.h"
#include "Support/FieldApp.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;

auto* const desktopApp = registerDesktopApp(/*accessibility=*/true);

using Kind = FieldApp::Kind;

// The user's clipboard before the rewrite: a text, an image and a type of some application's own.
const ClipboardTypes userClipboard{{"text/plain", QByteArray("earlier copy \xF0\x9F\x93\x8B")},
                                   {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1", 20)},
                                   {"application/x-corvelle-notes", QByteArray("\0\1\2\3 notes", 10)}};

// Around the reviewed text: an emoji with a skin tone, a flag and combining marks, before and after.
const QString before = QStringLiteral("Hi \U0001F44B\U0001F3FD team, cafe\u0301 at 5? ");
const QString original = QStringLiteral("thanks for teh help");
const QString after = QStringLiteral(" \U0001F1EB\U0001F1F7 n\u0303o\u0308 \U0001F389");
const QString revised = QStringLiteral("thank you for the help");
// A rewrite whose UTF-8, UTF-16 and code-point lengths all differ: accented letters, combining
// marks and emoji with a skin tone.
const QString richRevised =
    QStringLiteral("thank you \U0001F64F\U0001F3FD for the na\u00EFve caf\u00E9 help, e\u0301 n\u0303");

class ApplierDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
        // The real services: accessibility, keyboard, clipboard and clock of this desktop.
        static const Platform system = Platform::system();
        platform = system;
    }

    FieldApp open(Kind kind) {
        return FieldApp(desktopApp->desktop(), kind, 1, QString::fromStdString(FieldApp::name(kind)));
    }

    // Puts the text into the application's field, focuses it and gives the field's element.
    std::optional<AccessibilityElement> openField(FieldApp& app, const QString& text) {
        if (!app.failure().empty() || !app.setText(0, text) || !app.focus(0))
            return std::nullopt;
        std::optional<AccessibilityElement> element;
        waitUntil([&] {
            const AccessibilityElement application = platform.accessibility->application(app.pid());
            element = application.isNull() ? std::nullopt
                                           : AXElement::element(application, AXNames::focusedUIElement);
            return element && AXElement::string(*element, AXNames::value) == text &&
                   X11Keyboard().focusedProcess() == app.pid();
        });
        return element;
    }

    ApplyOutcome apply(const ApplyTarget& target) { return applyThrough(platform, target); }

    static ApplyTarget target(const std::optional<AccessibilityElement>& element, pid_t pid) {
        return ApplyTarget{element, pid, {before.size(), original.size()}, original, revised};
    }

    // Lets a clipboard restore that is due run.
    static void letTimePass(std::chrono::milliseconds span) {
        waitUntil([] { return false; }, span);
    }

    Platform platform;
};

struct WriteCase {
    Kind kind;
    const char* rewrite;
    QString revised;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << FieldApp::name(c.kind) << "/" << c.rewrite;
}

class WrittenIntoFieldTest : public ApplierDesktopTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WrittenIntoFieldTest, ReplacesExactlyTheOriginalRangeAndVerifiesIt) {
    const WriteCase& c = GetParam();
    ClipboardApp other;
    other.setClipboard(userClipboard);
    FieldApp app = open(c.kind);
    const auto element = openField(app, before + original + after);
    ASSERT_TRUE(element) << FieldApp::name(c.kind);

    ApplyTarget target = ApplierDesktopTest::target(element, app.pid());
    target.revised = c.revised;
    EXPECT_EQ(apply(target), ApplyOutcome::written);
    EXPECT_EQ(app.text(0), before + c.revised + after);
    // The caret stands right after the rewrite.
    const qsizetype end = before.size() + c.revised.size();
    EXPECT_EQ(app.selection(0), std::make_pair(end, end));
    // Written through accessibility: the clipboard was never touched.
    letTimePass(700ms);
    EXPECT_EQ(ClipboardApp::read(), userClipboard);
}

INSTANTIATE_TEST_SUITE_P(Fields, WrittenIntoFieldTest,
                         ::testing::Values(WriteCase{Kind::qtLineEdit, "Plain", revised},
                                           WriteCase{Kind::qtTextEdit, "Plain", revised},
                                           WriteCase{Kind::gtkTextView, "Plain", revised},
                                           WriteCase{Kind::qtLineEdit, "Rich", richRevised},
                                           WriteCase{Kind::qtTextEdit, "Rich", richRevised},
                                           WriteCase{Kind::gtkTextView, "Rich", richRevised},
                                           WriteCase{Kind::gtk4TextView, "Rich", richRevised}),
                         [](const auto& info) {
                             return FieldApp::name(info.param.kind) + info.param.rewrite;
                         });

// What a refusal leaves: the rewrite on the clipboard, concealed from clipboard managers.
void expectRewriteOnClipboard() {
    const ClipboardTypes now = ClipboardApp::read();
    EXPECT_TRUE(now.contains(std::pair<QString, QByteArray>{"text/plain", revised.toUtf8()}));
    EXPECT_TRUE(now.contains(std::pair<QString, QByteArray>{"x-kde-passwordManagerHint", "secret"}));
}

// Lets the held editing call of `app` go once the applier logs a line beginning with `line`: its
// next line about the write, once it stopped waiting for the write's answer, as a busy application
// answers after the time-out; or the line that says it stopped waiting for an answer at all.
class ReleaseAfterTimeOut {
public:
    ReleaseAfterTimeOut(FieldApp& app, const char* line) {
        held() = &app;
        releaseOn() = line;
        previous() = qInstallMessageHandler(&handle);
    }
    ~ReleaseAfterTimeOut() {
        qInstallMessageHandler(previous());
        held() = nullptr;
    }
    ReleaseAfterTimeOut(const ReleaseAfterTimeOut&) = delete;
    ReleaseAfterTimeOut& operator=(const ReleaseAfterTimeOut&) = delete;

private:
    static FieldApp*& held() {
        static FieldApp* app = nullptr;
        return app;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QString& releaseOn() {
        static QString line;
        return line;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (held() && QByteArray(context.category).endsWith(".apply") && text.startsWith(releaseOn())) {
            held()->releaseHeldCall();
            held() = nullptr;
        }
        if (previous())
            previous()(type, context, text);
    }
};

struct LateAnswerCase {
    const char* name;
    FieldApp::EditingCall held;
    bool carriedOut;
    // The applier's line on which the application answers.
    const char* answersOn;
    bool pasted;
};

void PrintTo(const LateAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

// An application that answers a write after the messaging time-out still carries it out: nothing
// is written again before the field has been read back from it, and the write is finished from
// what the field then holds, so that it ends with the rewrite in place exactly once.
class LateAnswerTest : public ApplierDesktopTest, public ::testing::WithParamInterface<LateAnswerCase> {};

TEST_P(LateAnswerTest, EndsWithTheRewriteInTheFieldOnce) {
    const LateAnswerCase& c = GetParam();
    ClipboardApp other;
    other.setClipboard(userClipboard);
    FieldApp app = open(Kind::qtTextEditAnsweringLate);
    const auto element = openField(app, before + original + after);
    ASSERT_TRUE(element);
    ASSERT_TRUE(app.holdEditingCall(0, c.held, c.carriedOut));

    ApplyOutcome outcome;
    {
        ReleaseAfterTimeOut release(app, c.answersOn);
        outcome = apply(target(element, app.pid()));
    }
    EXPECT_EQ(outcome, ApplyOutcome::written);
    EXPECT_EQ(app.text(0), before + revised + after);
    const qsizetype end = before.size() + revised.size();
    EXPECT_EQ(app.selection(0), std::make_pair(end, end));
    if (c.pasted) {
        EXPECT_TRUE(waitUntil([] { return ClipboardApp::read() == userClipboard; }, 5s));
    } else {
        EXPECT_EQ(ClipboardApp::read(), userClipboard);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, LateAnswerTest,
    ::testing::Values(
        // The rewrite lands late: it is found there, and nothing is pasted over it.
        LateAnswerCase{"InsertionCarriedOut", FieldApp::EditingCall::insertion, true, "AX write", false},
        // The field stays as it was: the rewrite is pasted.
        LateAnswerCase{"DeletionRefused", FieldApp::EditingCall::deletion, false, "AX write", true},
        // The application stopped right before the deletion and carried it out late, the
        // insertion never sent: the rewrite is inserted where the reviewed text was.
        LateAnswerCase{"DeletionCarriedOut", FieldApp::EditingCall::deletion, true, "AX write", false},
        // The deletion was carried out, the insertion refused after the time-out: the same.
        LateAnswerCase{"InsertionRefused", FieldApp::EditingCall::insertion, false, "AX write", false},
        // The insertion lands only after the applier stopped waiting for an answer: it is
        // found there before anything is reported.
        LateAnswerCase{"InsertionCarriedOutAfterTheWait", FieldApp::EditingCall::insertion, true, "No answer",
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// An application stopped at the write past the wait for its answer: the outcome says the rewrite
// is on the clipboard. When it then carries out the deletion alone, the rewrite is inserted into
// the gap; when it carries out the whole write, the rewrite is found there. Either way it is told as
// written, with the rewrite in the field once.
TEST_F(ApplierDesktopTest, AWriteAnsweredAfterTheOutcomeIsFinishedAndTold) {
    for (const auto held : {FieldApp::EditingCall::deletion, FieldApp::EditingCall::insertion}) {
        SCOPED_TRACE(held == FieldApp::EditingCall::deletion ? "deletion" : "insertion");
        FieldApp app = open(Kind::qtTextEditAnsweringLate);
        const auto element = openField(app, before + original + after);
        ASSERT_TRUE(element);
        ASSERT_TRUE(app.holdEditingCall(0, held, true));

        bool told = false;
        ApplyOutcome outcome;
        {
            ReleaseAfterTimeOut release(app, "Fallback to clipboard: no answer");
            outcome = applyThrough(platform, target(element, app.pid()), [&] { told = true; });
        }
        EXPECT_EQ(outcome, ApplyOutcome::copiedToClipboard);
        EXPECT_TRUE(waitUntil([&] { return told; }, 30s));
        EXPECT_EQ(app.text(0), before + revised + after);
        const qsizetype end = before.size() + revised.size();
        EXPECT_EQ(app.selection(0), std::make_pair(end, end));
    }
}

// An editor that is editable but offers no editable text (KDE's text editor component) is
// written by select-and-paste; its cursor does not follow a selection made over accessibility,
// and still ends right after the rewrite.
TEST_F(ApplierDesktopTest, PastesIntoAnEditorWithoutEditableTextAndPutsItsCursorAfterTheRewrite) {
    ClipboardApp other;
    other.setClipboard(userClipboard);
    FieldApp app = open(Kind::qtEditorKeepingCursor);
    const auto element = openField(app, before + original + after);
    ASSERT_TRUE(element);
    // Eligible for reading: editable, though not through editable text.
    EXPECT_EQ(AXElement::isSettable(*element, AXNames::value), true);

    ApplyTarget target = ApplierDesktopTest::target(element, app.pid());
    target.revised = richRevised;
    EXPECT_EQ(apply(target), ApplyOutcome::written);
    EXPECT_EQ(app.text(0), before + richRevised + after);
    const qsizetype end = before.size() + richRevised.size();
    EXPECT_EQ(app.selection(0), std::make_pair(end, end));
    EXPECT_TRUE(waitUntil([] { return ClipboardApp::read() == userClipboard; }, 5s));
}

// A field whose text can only be pasted, with the user's clipboard in place, after the rewrite
// was pasted into it.
class PastedRewriteTest : public ApplierDesktopTest {
protected:
    void SetUp() override {
        ApplierDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        other.setClipboard(userClipboard);
        app.emplace(desktopApp->desktop(), Kind::qtTextOnlyLineEdit, 1, "Paste only");
        const auto element = openField(*app, before + original + after);
        ASSERT_TRUE(element);

        ASSERT_EQ(apply(target(element, app->pid())), ApplyOutcome::written);
        EXPECT_EQ(app->text(0), before + revised + after);
        const qsizetype end = before.size() + revised.size();
        EXPECT_EQ(app->selection(0), std::make_pair(end, end));
        // Nothing went anywhere else.
        EXPECT_EQ(other.keys(), "keys");
    }

    ClipboardApp other;
    std::optional<FieldApp> app;
};

TEST_F(PastedRewriteTest, TheUserClipboardComesBackByteForByte) {
    EXPECT_TRUE(waitUntil([] { return ClipboardApp::read() == userClipboard; }, 5s));
}

TEST_F(PastedRewriteTest, AClipboardWrittenBySomeoneElseMeanwhileIsLeftAlone) {
    // The user copies something before the earlier items are due back.
    const ClipboardTypes copied{{"text/plain", "copied meanwhile"}};
    other.setClipboard(copied);
    letTimePass(1s);
    EXPECT_EQ(ClipboardApp::read(), copied);
}

TEST_F(ApplierDesktopTest, RefusesWhenTheFieldChangedSinceTheSuggestion) {
    FieldApp app = open(Kind::gtkTextView);
    const QString edited = before + "thanks so much for teh help" + after;
    const auto element = openField(app, edited);
    ASSERT_TRUE(element);
    EXPECT_EQ(apply(target(element, app.pid())), ApplyOutcome::copiedToClipboard);
    EXPECT_EQ(app.text(0), edited);
    expectRewriteOnClipboard();
}

TEST_F(ApplierDesktopTest, TypesNothingWhenTheFocusMovedToAnotherApplication) {
    FieldApp app = open(Kind::qtTextOnlyLineEdit);
    const auto element = openField(app, before + original + after);
    ASSERT_TRUE(element);
    ClipboardApp other;
    ASSERT_TRUE(other.focus());
    ASSERT_TRUE(waitUntil([&] { return X11Keyboard().focusedProcess() == other.pid(); }));

    EXPECT_EQ(apply(target(element, app.pid())), ApplyOutcome::copiedToClipboard);
    EXPECT_EQ(app.text(0), before + original + after);
    EXPECT_EQ(other.keys(), "keys");
    expectRewriteOnClipboard();
    // The words selected for the rewrite are not left selected: the caret is back at the end,
    // where the user had it.
    const qsizetype end = (before + original + after).size();
    EXPECT_EQ(app.selection(0), std::make_pair(end, end));
}

TEST_F(ApplierDesktopTest, TypesNothingWhenTheTargetProcessIsGone) {
    FieldApp app = open(Kind::qtTextOnlyLineEdit);
    const auto element = openField(app, before + original + after);
    ASSERT_TRUE(element);
    const pid_t pid = app.pid();
    app.quit();
    ClipboardApp other;
    ASSERT_TRUE(other.focus());
    EXPECT_EQ(apply(target(element, pid)), ApplyOutcome::copiedToClipboard);
    EXPECT_EQ(other.keys(), "keys");
    expectRewriteOnClipboard();
}

} // namespace
} // namespace corvelle::testing
