#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/AppKind.h"
#include "CorvelleEngine/Text/AccessibilityTextApplier.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"

#include <QLoggingCategory>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

constexpr std::int32_t targetProcess = 4242;

// A text field of another application as the applier meets it: a value with a selection, and
// the ways real applications answer writes (taking them, ignoring them, taking them late,
// changing what was written, refusing the selected-text attribute, answering after the time-out).
class SimulatedField final : public WritableTextField {
public:
    enum class SelectedTextWrite { take, ignore, refuse, garble, takeLate, timeOut };
    // What an application whose write timed out does once it answers again: carries the write
    // out, refuses it, carries out only its deletion of the selection, carries it out changed,
    // or never answers.
    enum class LateAnswer { carryOut, refuse, deleteOnly, garble, never };

    explicit SimulatedField(AccessibilityElement element) : element_(std::move(element)) {}

    QString value;
    AXRange selection{0, 0};
    bool reportsSelectedRange = true;
    // The application selects the wanted text but reports its selection one unit later.
    bool reportsShiftedRange = false;
    bool valueReadable = true;
    SelectedTextWrite selectedTextWrite = SelectedTextWrite::take;
    // What the application makes of a text written into it (curly quotes, say).
    std::function<QString(const QString&)> transform = [](const QString& text) { return text; };
    // Runs at each reading of the value, before it answers, and after each selection set.
    std::function<void(SimulatedField&)> onValueRead;
    std::function<void(SimulatedField&)> onSelect;
    int valueReads = 0;
    QStringList writes;
    // After a timed-out write: how many readings of the value go unanswered (or, when given, until
    // what holds), what happens then, how later writes are taken, and the writes made while the
    // application had not answered again.
    int unansweredReads = 3;
    std::function<bool()> answersOnce;
    LateAnswer lateAnswer = LateAnswer::carryOut;
    SelectedTextWrite writesAfterAnswer = SelectedTextWrite::take;
    int writesBeforeAnswer = 0;

    const AccessibilityElement& element() const override { return element_; }

    std::optional<QString> string(const QString& attribute) const override {
        auto* self = const_cast<SimulatedField*>(this);
        if (attribute == AXNames::value) {
            ++self->valueReads;
            if (self->onValueRead)
                self->onValueRead(*self);
            return valueReadable ? std::optional(value) : std::nullopt;
        }
        if (attribute == AXNames::selectedText)
            return value.mid(selection.location, selection.length);
        return std::nullopt;
    }
    std::optional<AXRange> range(const QString& attribute) const override {
        if (attribute != AXNames::selectedTextRange || !reportsSelectedRange)
            return std::nullopt;
        return reportsShiftedRange ? AXRange{selection.location + 1, selection.length} : selection;
    }
    std::optional<AXTextMarkerRange> markerRange(const QString&) const override { return std::nullopt; }
    QStringList parameterizedAttributeNames() const override { return {}; }
    std::optional<QString> string(const AXTextMarkerRange&) const override { return std::nullopt; }

    AXError set(const QString& attribute, const AXValue& newValue) override {
        writes << attribute;
        if (!valueReadable)
            ++writesBeforeAnswer;
        if (attribute == AXNames::selectedTextRange) {
            selection = *newValue.as<AXRange>();
            if (onSelect)
                onSelect(*this);
            return AXError::success;
        }
        if (attribute != AXNames::selectedText)
            return AXError::attributeUnsupported;
        const QString text = *newValue.as<QString>();
        switch (selectedTextWrite) {
        case SelectedTextWrite::take:
            replaceSelection(text);
            break;
        case SelectedTextWrite::ignore:
            break;
        case SelectedTextWrite::refuse:
            return AXError::attributeUnsupported;
        case SelectedTextWrite::garble:
            replaceSelection(text.toUpper());
            break;
        case SelectedTextWrite::takeLate: {
            // Lands after the eleven readings of the verification.
            const int landsAt = valueReads + 12;
            onValueRead = [text, landsAt](SimulatedField& field) {
                if (field.valueReads == landsAt)
                    field.replaceSelection(text);
            };
            break;
        }
        case SelectedTextWrite::timeOut: {
            valueReadable = false;
            const int answersAt = lateAnswer == LateAnswer::never ? std::numeric_limits<int>::max()
                                                                  : valueReads + unansweredReads + 1;
            onValueRead = [text, answersAt, late = lateAnswer,
                           answered = false](SimulatedField& field) mutable {
                if (answered || (field.answersOnce ? !field.answersOnce() : field.valueReads != answersAt))
                    return;
                answered = true;
                field.valueReadable = true;
                field.selectedTextWrite = field.writesAfterAnswer;
                if (late == LateAnswer::carryOut)
                    field.replaceSelection(text);
                else if (late == LateAnswer::deleteOnly)
                    field.replaceSelection({});
                else if (late == LateAnswer::garble)
                    field.replaceSelection(text.toUpper());
            };
            return AXError::cannotComplete;
        }
        }
        return AXError::success;
    }

    void replaceSelection(const QString& text) {
        const QString written = transform(text);
        value.replace(selection.location, selection.length, written);
        selection = {selection.location + written.size(), 0};
    }

private:
    AccessibilityElement element_;
};

// The system's environment over scripted services, with the simulated field standing for the
// target's focused field while the test says it has the focus.
class TestEnvironment final : public SystemApplyEnvironment {
public:
    TestEnvironment(Platform platform, std::shared_ptr<SimulatedField> field)
        : SystemApplyEnvironment(std::move(platform)), field_(std::move(field)) {}

    bool fieldHasFocus = true;
    int fieldLookups = 0;

    std::shared_ptr<WritableTextField> field(const std::optional<AccessibilityElement>& element,
                                             std::int32_t) override {
        ++fieldLookups;
        if (element)
            return *element == field_->element() ? field_ : nullptr;
        return fieldHasFocus ? field_ : nullptr;
    }

private:
    std::shared_ptr<SimulatedField> field_;
};

QCoro::Task<> applyInto(TextApplying& applier, ApplyTarget target, std::optional<ApplyOutcome>& outcome,
                        TextApplying::WrittenLate writtenLate = {}) {
    outcome = co_await applier.apply(std::move(target), std::move(writtenLate));
}

// Collects the "apply" log lines of one test.
class ApplyLog {
public:
    ApplyLog() {
        lines().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category).endsWith(".apply"))
                    lines() << text;
            });
    }
    ~ApplyLog() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    bool contains(const QString& line) const { return lines().contains(line); }

private:
    QtMessageHandler previous_;
};

class TextApplierTest : public ::testing::Test {
protected:
    TextApplierTest() {
        AppKind::resetCacheForTesting();
        scripted.accessibility().addApplication(
            {targetProcess, QString("org.example.Notes"), QString("Notes"), {}});
        scripted.keyboard().setFocusedProcess(targetProcess);
        // The application pastes what the clipboard holds over its selection.
        scripted.keyboard().setOnPost([this](const ScriptedKeyboard::Posted& posted) {
            if (posted.key == Qt::Key_V && pasteTaken)
                if (const auto text = scripted.clipboard().concealedText())
                    field->replaceSelection(*text);
        });
        scripted.clipboard().writeAsAnotherApplication(userClipboard);
        field->value = "Dear team, thanks for teh help! \U0001F44D";
    }

    ApplyTarget target(const QString& original = "thanks for teh help!",
                       const QString& revised = "thank you for the help!") {
        return ApplyTarget{field->element(), targetProcess, {11, original.size()}, original, revised};
    }

    // Runs one apply to its end, moving time on 10 ms at a time (at most a minute).
    ApplyOutcome apply(ApplyTarget target, TextApplying::WrittenLate writtenLate = {}) {
        std::optional<ApplyOutcome> outcome;
        applyInto(applier, std::move(target), outcome, std::move(writtenLate));
        for (int step = 0; !outcome && step < 6000; ++step)
            scripted.clock().advance(10ms);
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(ApplyOutcome::written);
    }

    // Lets what is still pending (a clipboard restore) run out.
    void TearDown() override { scripted.clock().advance(1min); }

    // The field holds `value` again, and its next selected-text write times out; once the
    // application answers, it does what `late` says and takes later writes as `afterAnswer` says.
    void timeOutNextWrite(const QString& value, SimulatedField::LateAnswer late,
                          SimulatedField::SelectedTextWrite afterAnswer) {
        field->value = value;
        field->valueReadable = true;
        field->onValueRead = nullptr;
        field->writesBeforeAnswer = 0;
        field->selectedTextWrite = SimulatedField::SelectedTextWrite::timeOut;
        field->lateAnswer = late;
        field->writesAfterAnswer = afterAnswer;
        field->answersOnce = nullptr;
        field->onSelect = nullptr;
    }

    void useChromium() {
        scripted.accessibility().terminate(targetProcess);
        scripted.accessibility().addApplication(
            {targetProcess, QString("com.google.Chrome"), QString("Chrome"), {}});
    }

    const QList<ClipboardItem> userClipboard{
        ClipboardItem{{{"text/plain", "user text"}, {"image/png", QByteArray("\x89PNG\0", 5)}}}};
    ApplyLog log;
    ScriptedPlatform scripted;
    std::shared_ptr<SimulatedField> field = std::make_shared<SimulatedField>(
        scripted.accessibility().element(scripted.accessibility().makeElement(targetProcess)));
    std::shared_ptr<TestEnvironment> environment =
        std::make_shared<TestEnvironment>(scripted.services(), field);
    AccessibilityTextApplier applier{environment, scripted.services().monotonic, 60ms};
    bool pasteTaken = true;
};

const QString rewritten = "Dear team, thank you for the help! \U0001F44D";

TEST_F(TextApplierTest, AnOrdinaryApplicationTakesTheSelectedTextWrite) {
    EXPECT_EQ(apply(target()), ApplyOutcome::written);
    EXPECT_EQ(field->value, rewritten);
    EXPECT_EQ(field->selection, (AXRange{34, 0}));
    EXPECT_TRUE(scripted.keyboard().posted().isEmpty());
    EXPECT_EQ(scripted.clipboard().ownWrites(), 0);
    EXPECT_TRUE(log.contains("Selection confirmed"));
    EXPECT_TRUE(log.contains("AX write verified"));
}

TEST_F(TextApplierTest, AWriteChangedByTheApplicationWithinReasonIsStillVerified) {
    field->transform = [](QString text) { return text.replace("'", "\u2019").replace("  ", " "); };
    EXPECT_EQ(apply(target("thanks for teh help!", "it's  fine!")), ApplyOutcome::written);
    EXPECT_EQ(field->value, "Dear team, it\u2019s fine! \U0001F44D");
}

TEST_F(TextApplierTest, AnIgnoredWriteGoesOnToThePasteAndTheUserClipboardComesBack) {
    field->selectedTextWrite = SimulatedField::SelectedTextWrite::ignore;
    EXPECT_EQ(apply(target()), ApplyOutcome::written);
    EXPECT_EQ(field->value, rewritten);
    EXPECT_TRUE(log.contains("AX write ignored"));
    EXPECT_TRUE(log.contains("Paste verified"));
    ASSERT_EQ(scripted.keyboard().posted().size(), 1);
    EXPECT_EQ(scripted.keyboard().posted().front(), (ScriptedKeyboard::Posted{Qt::Key_V, targetProcess}));

    // The rewrite stays on the clipboard until 0.6 s after the paste shortcut.
    EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!");
    scripted.clock().advance(600ms);
    EXPECT_EQ(scripted.clipboard().items(), userClipboard);
}

TEST_F(TextApplierTest, AClipboardWrittenBySomeoneElseDuringThePasteIsLeftAlone) {
    field->selectedTextWrite = SimulatedField::SelectedTextWrite::refuse;
    EXPECT_EQ(apply(target()), ApplyOutcome::written);
    EXPECT_TRUE(log.contains("AX write failed: error 5"));
    const QList<ClipboardItem> copied{ScriptedClipboard::textItem("copied by the user")};
    scripted.clipboard().writeAsAnotherApplication(copied);
    scripted.clock().advance(2s);
    EXPECT_EQ(scripted.clipboard().items(), copied);
}

TEST_F(TextApplierTest, AWriteThatChangedTheFieldUnrecognizablyIsNeverFollowedByAPaste) {
    field->selectedTextWrite = SimulatedField::SelectedTextWrite::garble;
    EXPECT_EQ(apply(target()), ApplyOutcome::copiedToClipboard);
    EXPECT_TRUE(scripted.keyboard().posted().isEmpty());
    EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!");
    EXPECT_TRUE(log.contains("Fallback to clipboard: AX write changed the field unrecognizably"));
}

TEST_F(TextApplierTest, AWriteThatLandsLateIsNotPastedAgain) {
    field->selectedTextWrite = SimulatedField::SelectedTextWrite::takeLate;
    EXPECT_EQ(apply(target()), ApplyOutcome::written);
    EXPECT_EQ(field->value, rewritten);
    EXPECT_TRUE(log.contains("Late AX write detected before paste"));
    EXPECT_TRUE(scripted.keyboard().posted().isEmpty());
    EXPECT_EQ(scripted.clipboard().ownWrites(), 0);
}

TEST_F(TextApplierTest, AfterATimedOutWriteNothingIsWrittenBeforeTheFieldIsReadBack) {
    using Late = SimulatedField::LateAnswer;
    using Write = SimulatedField::SelectedTextWrite;
    struct Case {
        const char* name;
        Late late;
        // How the application takes a write once it answers again.
        Write afterAnswer;
        // Whether it answers only once the applier stopped waiting for it.
        bool answersAfterTheWait;
        // Whether the user types into the gap the deletion left once the caret is put there.
        bool typedIntoTheGap;
        ApplyOutcome outcome;
        QString value;
        bool pasted;
        QString line;
    };
    const QString value = field->value;
    const Case cases[] = {
        {"carriedOut", Late::carryOut, Write::take, false, false, ApplyOutcome::written, rewritten, false,
         "Late AX write verified"},
        {"refused", Late::refuse, Write::take, false, false, ApplyOutcome::written, rewritten, true,
         "Timed-out AX write left the field unchanged"},
        // The reviewed text was taken out and nothing put in: the rewrite goes into the gap.
        {"deletionOnly", Late::deleteOnly, Write::take, false, false, ApplyOutcome::written, rewritten, false,
         "AX write verified"},
        {"deletionOnlyThenInsertionIgnored", Late::deleteOnly, Write::ignore, false, false,
         ApplyOutcome::written, rewritten, true, "Paste verified"},
        // The field changed meanwhile: nothing is inserted or pasted into it.
        {"deletionOnlyThenTypedInto", Late::deleteOnly, Write::take, false, true,
         ApplyOutcome::copiedToClipboard, "Dear team, x \U0001F44D", false,
         "Fallback to clipboard: text is no longer at its range"},
        {"carriedOutChanged", Late::garble, Write::take, false, false, ApplyOutcome::copiedToClipboard,
         "Dear team, THANK YOU FOR THE HELP! \U0001F44D", false,
         "Fallback to clipboard: timed-out AX write changed the field unrecognizably"},
        {"neverAnswered", Late::never, Write::take, false, false, ApplyOutcome::copiedToClipboard, value,
         false, "Fallback to clipboard: no answer after the AX write timed out"},
        // The write lands just after the wait for its answer ended: read once more, it is there.
        {"carriedOutAfterTheWait", Late::carryOut, Write::take, true, false, ApplyOutcome::written, rewritten,
         false, "Rewrite read back before falling back (no answer after the AX write timed out)"},
    };
    for (const auto& c : cases) {
        // The clipboard restore of an earlier case's paste and its watch of a late answer end first.
        scripted.clock().advance(15s);
        ApplyLog::lines().clear();
        timeOutNextWrite(value, c.late, c.afterAnswer);
        if (c.typedIntoTheGap)
            field->onSelect = [](SimulatedField& field) {
                if (field.selection == AXRange{11, 0} && field.value.size() == 14) {
                    field.value.insert(11, "x");
                    field.selection = {12, 0};
                }
            };
        if (c.answersAfterTheWait)
            field->answersOnce = [&] { return log.contains("No answer 3000 ms after the write timed out"); };
        const auto posts = scripted.keyboard().posted().size();
        const int clipboardWrites = scripted.clipboard().ownWrites();
        const auto started = scripted.clock().now();

        EXPECT_EQ(apply(target()), c.outcome) << c.name;
        EXPECT_EQ(field->value, c.value) << c.name;
        EXPECT_EQ(field->writesBeforeAnswer, 0) << c.name;
        EXPECT_EQ(scripted.keyboard().posted().size(), posts + (c.pasted ? 1 : 0)) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name;
        if (c.late == Late::deleteOnly) {
            EXPECT_TRUE(log.contains("Timed-out AX write deleted the text only; inserting the rewrite"))
                << c.name;
        }
        if (c.outcome == ApplyOutcome::written) {
            // The caret stands right after the rewrite.
            EXPECT_EQ(field->selection, (AXRange{34, 0})) << c.name;
        }
        if (c.outcome == ApplyOutcome::written && !c.pasted) {
            EXPECT_EQ(scripted.clipboard().ownWrites(), clipboardWrites) << c.name;
        } else if (c.outcome == ApplyOutcome::copiedToClipboard) {
            EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!") << c.name;
        }
        // An application that never answers is waited for a bounded time.
        if (c.late == Late::never) {
            EXPECT_LT(scripted.clock().now() - started, 4s) << c.name;
        }
    }
}

// An application stopped past the wait for its answer (the outcome says the rewrite is on the
// clipboard) is watched a while longer: a rewrite it carries out is told as written, a deletion it
// carries out alone is finished into the gap and told; nothing is pasted this late, and a field
// that holds anything else, or answers only after the watch, is left as it is.
TEST_F(TextApplierTest, AWriteAnsweredAfterTheOutcomeIsFinishedAndTold) {
    using Late = SimulatedField::LateAnswer;
    struct Case {
        const char* name;
        Late late;
        // When the application answers, from the write.
        Clock::Duration answersAfter;
        bool told;
        QString value;
    };
    const QString value = field->value;
    const Case cases[] = {
        {"carriedOut", Late::carryOut, 4s, true, rewritten},
        {"deletionOnly", Late::deleteOnly, 4s, true, rewritten},
        {"refused", Late::refuse, 4s, false, value},
        {"carriedOutChanged", Late::garble, 4s, false, "Dear team, THANK YOU FOR THE HELP! \U0001F44D"},
        // Not asked again after the watch: the deletion it would carry out is never seen.
        {"deletionOnlyAfterTheWatch", Late::deleteOnly, 12s, false, value},
    };
    for (const auto& c : cases) {
        scripted.clock().advance(15s);
        ApplyLog::lines().clear();
        timeOutNextWrite(value, c.late, SimulatedField::SelectedTextWrite::take);
        const auto answersAt = scripted.clock().now() + c.answersAfter;
        field->answersOnce = [&] { return scripted.clock().now() >= answersAt; };
        const auto posts = scripted.keyboard().posted().size();
        int told = 0;

        EXPECT_EQ(apply(target(), [&] { ++told; }), ApplyOutcome::copiedToClipboard) << c.name;
        EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!") << c.name;
        for (int step = 0; step < 1500; ++step)
            scripted.clock().advance(10ms);

        EXPECT_EQ(told, c.told ? 1 : 0) << c.name;
        EXPECT_EQ(field->value, c.value) << c.name;
        EXPECT_EQ(scripted.keyboard().posted().size(), posts) << c.name;
        EXPECT_EQ(log.contains("Rewrite written late"), c.told) << c.name;
        if (c.told) {
            // The caret stands right after the rewrite.
            EXPECT_EQ(field->selection, (AXRange{34, 0})) << c.name;
        }
    }
    // A watched field is asked now and then, not at every verification interval.
    timeOutNextWrite(value, Late::never, SimulatedField::SelectedTextWrite::take);
    EXPECT_EQ(apply(target(), [] {}), ApplyOutcome::copiedToClipboard);
    const int readsBefore = field->valueReads;
    scripted.clock().advance(15s);
    EXPECT_LE(field->valueReads - readsBefore, 16);
}

TEST_F(TextApplierTest, AChromiumApplicationIsNeverWrittenThroughTheSelectedText) {
    useChromium();
    EXPECT_EQ(apply(target()), ApplyOutcome::written);
    EXPECT_FALSE(field->writes.contains(AXNames::selectedText));
    EXPECT_TRUE(log.contains("Markers: not supported by this element"));
    EXPECT_EQ(scripted.keyboard().posted().size(), 1);
}

TEST_F(TextApplierTest, TheFieldIsLeftAsItIsWhenTheOriginalIsNoLongerAtItsRange) {
    struct Case {
        const char* name;
        QString value;
        TextRange range;
    };
    const QString original = "caf\u00E9 soon";
    const Case cases[] = {
        {"edited", "See you at the caf\u00E9 later", {15, 9}},
        {"pastTheEnd", "See you at the caf\u00E9 soon", {15, 10}},
        // Canonically equivalent, yet not the text that was reviewed.
        {"otherNormalisation", "See you at the cafe\u0301 soon", {15, 9}},
    };
    for (const auto& c : cases) {
        field->value = c.value;
        field->writes.clear();
        EXPECT_EQ(apply(ApplyTarget{field->element(), targetProcess, c.range, original, "coffee soon"}),
                  ApplyOutcome::copiedToClipboard)
            << c.name;
        EXPECT_EQ(field->value, c.value) << c.name;
        EXPECT_TRUE(field->writes.isEmpty()) << c.name;
        EXPECT_EQ(scripted.clipboard().concealedText(), "coffee soon") << c.name;
    }
    EXPECT_TRUE(log.contains("Fallback to clipboard: text is no longer at its range"));
    EXPECT_TRUE(scripted.keyboard().posted().isEmpty());
}

TEST_F(TextApplierTest, WithoutAFieldOrItsValueTheRewriteWaitsOnTheClipboard) {
    environment->fieldHasFocus = false;
    auto noElement = target();
    noElement.element.reset();
    EXPECT_EQ(apply(noElement), ApplyOutcome::copiedToClipboard);
    EXPECT_TRUE(log.contains("Fallback to clipboard: no focused element"));

    field->valueReadable = false;
    EXPECT_EQ(apply(target()), ApplyOutcome::copiedToClipboard);
    EXPECT_TRUE(log.contains("Fallback to clipboard: value unreadable"));
    EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!");
}

TEST_F(TextApplierTest, TheModifierKeysAreWaitedForAndAKeyHeldTooLongStopsThePaste) {
    useChromium();
    scripted.keyboard().setModifierFlags(Keyboard::control | Keyboard::option);
    std::optional<ApplyOutcome> outcome;
    applyInto(applier, target(), outcome);
    scripted.clock().advance(300ms);
    EXPECT_FALSE(outcome);
    EXPECT_TRUE(field->writes.isEmpty());
    scripted.clock().advance(300ms);
    EXPECT_EQ(outcome, ApplyOutcome::copiedToClipboard);
    EXPECT_TRUE(field->writes.isEmpty());
    EXPECT_TRUE(scripted.keyboard().posted().isEmpty());
    EXPECT_TRUE(log.contains("Fallback to clipboard: modifier keys still held"));

    // Let go within the wait: the paste goes on.
    scripted.keyboard().setModifierFlags(Keyboard::control | Keyboard::option);
    applyInto(applier, target(), outcome = std::nullopt);
    scripted.clock().advance(200ms);
    scripted.keyboard().setModifierFlags(0);
    for (int step = 0; !outcome && step < 1000; ++step)
        scripted.clock().advance(10ms);
    EXPECT_EQ(outcome, ApplyOutcome::written);
    EXPECT_EQ(field->value, rewritten);
}

TEST_F(TextApplierTest, NothingIsTypedUnlessTheFieldStillHasTheFocusAndTheOriginal) {
    useChromium();
    struct Case {
        const char* name;
        std::function<void()> beforeTheShortcut;
        QString reason;
    };
    const Case cases[] = {
        {"focusInAnotherApplication", [&] { scripted.keyboard().setFocusedProcess(31337); },
         "the keyboard focus is in another application"},
        {"focusInAnotherField", [&] { environment->fieldHasFocus = false; },
         "the field no longer has the focus"},
        {"textEditedMeanwhile", [&] { field->value.insert(11, "many "); }, "text is no longer at its range"},
    };
    for (const auto& c : cases) {
        field->value = "Dear team, thanks for teh help! \U0001F44D";
        environment->fieldHasFocus = true;
        scripted.keyboard().setFocusedProcess(targetProcess);
        // The moment the rewrite is put on the clipboard for the paste.
        const int ownWrites = scripted.clipboard().ownWrites();
        field->onValueRead = [&, ownWrites](SimulatedField&) {
            if (scripted.clipboard().ownWrites() == ownWrites + 1) {
                c.beforeTheShortcut();
                field->onValueRead = nullptr;
            }
        };
        const QString expected = field->value;
        EXPECT_EQ(apply(target()), ApplyOutcome::copiedToClipboard) << c.name;
        EXPECT_TRUE(log.contains("Fallback to clipboard: " + c.reason)) << c.name;
        EXPECT_TRUE(scripted.keyboard().posted().isEmpty()) << c.name;
        EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!") << c.name;
        if (QString(c.name) != "textEditedMeanwhile") {
            EXPECT_EQ(field->value, expected) << c.name;
        }
    }
}

TEST_F(TextApplierTest, AnUnprovenPasteLeavesTheRewriteOnTheClipboard) {
    useChromium();
    pasteTaken = false;
    std::optional<ApplyOutcome> outcome;
    applyInto(applier, target(), outcome);
    // 21 readings 60 ms apart after the shortcut.
    scripted.clock().advance(1199ms);
    EXPECT_FALSE(outcome);
    scripted.clock().advance(1ms);
    EXPECT_EQ(outcome, ApplyOutcome::copiedToClipboard);
    EXPECT_TRUE(log.contains("Fallback to clipboard: paste verify timed out"));
    scripted.clock().advance(5s);
    EXPECT_EQ(scripted.clipboard().concealedText(), "thank you for the help!");
}

TEST_F(TextApplierTest, PasteVerificationGrowsWithTheRewrite) {
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(""), 21);
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(QString(99, 'a')), 21);
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(QString(100, 'a')), 22);
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(QString(7999, 'a')), 100);
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(QString(8000, 'a')), 101);
    EXPECT_EQ(AccessibilityTextApplier::pasteVerifyAttempts(QString(20000, 'a')), 101);
}

} // namespace
} // namespace corvelle

namespace corvelle {
namespace {

// Write safety's own waits and checks, against the simulated field.
class WriteSafetyFieldTest : public ::testing::Test {
protected:
    ~WriteSafetyFieldTest() override { scripted.clock().advance(1min); }

    template <typename T> T finish(QCoro::Task<T> task) {
        std::optional<T> result;
        [](QCoro::Task<T> running, std::optional<T>& into) -> QCoro::Task<> {
            into = co_await running;
        }(std::move(task), result);
        for (int step = 0; !result && step < 1000; ++step)
            scripted.clock().advance(10ms);
        EXPECT_TRUE(result.has_value());
        return result.value_or(T{});
    }

    CheckedField checked(TextRange range, const QString& original) {
        return CheckedField{ApplyTarget{field->element(), targetProcess, range, original, "rewrite"}, field,
                            field->value};
    }

    ApplyLog log;
    ScriptedPlatform scripted;
    std::shared_ptr<SimulatedField> field = std::make_shared<SimulatedField>(
        scripted.accessibility().element(scripted.accessibility().makeElement(targetProcess)));
    WriteSafety safety{60ms, scripted.services().monotonic};
};

TEST_F(WriteSafetyFieldTest, AnIndexSelectionIsConfirmedOnlyByTheRangeAndTheTextTogether) {
    field->value = "one two three";
    // The application selects the original but reports another range: not proven.
    field->reportsShiftedRange = true;
    const auto started = scripted.clock().now();
    EXPECT_FALSE(finish(safety.selectByIndices(checked({4, 3}, "two"))));
    EXPECT_EQ(scripted.clock().now() - started, 80ms);
    EXPECT_TRUE(log.contains("Selection mismatch: wanted 4+3, got 5+3"));

    // It cannot report its range, but the selected text is the original: proven.
    field->reportsShiftedRange = false;
    field->reportsSelectedRange = false;
    EXPECT_TRUE(finish(safety.selectByIndices(checked({4, 3}, "two"))));
    // Without a range the selected text must be the original itself, not merely compact-equal.
    EXPECT_FALSE(finish(safety.selectByIndices(checked({4, 3}, "two "))));
    EXPECT_TRUE(log.contains("Selection mismatch: wanted 4+3, got none"));
}

TEST_F(WriteSafetyFieldTest, AVerificationWithoutReadingsIsIgnored) {
    field->value = "one two three";
    const ConfirmedSelection selection{checked({4, 3}, "two")};
    EXPECT_EQ(finish(safety.verify(selection, 0)).kind, WriteSafety::Verification::Kind::ignored);
    EXPECT_EQ(field->valueReads, 0);

    field->valueReadable = false;
    const auto started = scripted.clock().now();
    EXPECT_EQ(finish(safety.verify(selection, 5)).kind, WriteSafety::Verification::Kind::ignored);
    EXPECT_EQ(field->valueReads, 5);
    EXPECT_EQ(scripted.clock().now() - started, 240ms);
}

// A field of a Chromium-based application that hands out text markers (positions as numbers).
// Its index conversion is off by `indexSkew`, as a buggy application's may be.
struct MarkerField {
    std::shared_ptr<ScriptedElementState> state;
    QString value;
    std::int64_t indexSkew = 0;

    static AXTextMarker marker(std::int64_t index) {
        return AXTextMarker{QByteArray::number(qlonglong(index))};
    }
    static std::int64_t index(const AXTextMarker& marker) { return marker.data.toLongLong(); }

    void install() {
        state->set(AXNames::value, value);
        state->settable[AXNames::selectedTextMarkerRange] = true;
        state->parameterizedNames = {AXNames::textMarkerRangeForUIElement,
                                     AXNames::stringForTextMarkerRange,
                                     AXNames::textMarkerForIndex,
                                     AXNames::indexForTextMarker,
                                     AXNames::nextTextMarkerForTextMarker,
                                     AXNames::previousTextMarkerForTextMarker,
                                     AXNames::textMarkerRangeForUnorderedTextMarkers};
        state->parameterized = [this](const QString& name, const AXValue& parameter) -> AXAnswer {
            const auto ok = [](AXValue value) { return AXAnswer{AXError::success, std::move(value)}; };
            const std::int64_t length = value.size();
            if (name == AXNames::textMarkerRangeForUIElement)
                return ok(AXTextMarkerRange{marker(0), marker(length)});
            if (name == AXNames::stringForTextMarkerRange) {
                const auto& range = *parameter.as<AXTextMarkerRange>();
                return ok(value.mid(index(range.start), index(range.end) - index(range.start)));
            }
            if (name == AXNames::textMarkerForIndex)
                return ok(marker(std::clamp<std::int64_t>(*parameter.integer() - indexSkew, 0, length)));
            if (name == AXNames::indexForTextMarker)
                return ok(index(*parameter.as<AXTextMarker>()));
            if (name == AXNames::nextTextMarkerForTextMarker ||
                name == AXNames::previousTextMarkerForTextMarker) {
                const std::int64_t at = index(*parameter.as<AXTextMarker>());
                const std::int64_t step = name == AXNames::nextTextMarkerForTextMarker ? 1 : -1;
                if (at + step < 0 || at + step > length)
                    return AXAnswer::failed(AXError::noValue);
                return ok(marker(at + step));
            }
            if (name == AXNames::textMarkerRangeForUnorderedTextMarkers) {
                const auto& ends = *parameter.as<std::vector<AXTextMarker>>();
                const std::int64_t first = index(ends[0]), second = index(ends[1]);
                return ok(
                    AXTextMarkerRange{marker(std::min(first, second)), marker(std::max(first, second))});
            }
            return AXAnswer::failed(AXError::parameterizedAttributeUnsupported);
        };
    }

    // Pastes over the selected marker range, as the application does on the paste shortcut.
    void paste(const QString& text) {
        const auto& range =
            *state->attributes.at(AXNames::selectedTextMarkerRange).value.as<AXTextMarkerRange>();
        value.replace(index(range.start), index(range.end) - index(range.start), text);
        state->set(AXNames::value, value);
    }
};

TEST(MarkerSelectionTest, AnotherOccurrenceOfTheSameWordsIsPassedOverForTheRightOne) {
    ApplyLog log;
    AppKind::resetCacheForTesting();
    ScriptedPlatform scripted;
    auto& accessibility = scripted.accessibility();
    const auto application =
        accessibility.addApplication({targetProcess, QString("com.google.Chrome"), {}, {}});
    MarkerField field{accessibility.makeElement(targetProcess), "hi, hi!"};
    // The index conversion lands on the first "hi", whose neighbour is "," and not "!".
    field.indexSkew = 4;
    field.install();
    application->set(AXNames::focusedUIElement, accessibility.element(field.state));
    scripted.keyboard().setFocusedProcess(targetProcess);
    scripted.keyboard().setOnPost(
        [&](const ScriptedKeyboard::Posted&) { field.paste(*scripted.clipboard().concealedText()); });
    AccessibilityTextApplier applier(std::make_shared<SystemApplyEnvironment>(scripted.services()),
                                     scripted.services().monotonic, 60ms);

    std::optional<ApplyOutcome> outcome;
    applyInto(applier, ApplyTarget{std::nullopt, targetProcess, {4, 2}, "hi", "hello"}, outcome);
    for (int step = 0; !outcome && step < 1000; ++step)
        scripted.clock().advance(10ms);
    EXPECT_EQ(outcome, ApplyOutcome::written);
    EXPECT_EQ(field.value, "hi, hello!");
    EXPECT_TRUE(log.contains(
        "Markers: index conversion range text length 2, matches true, neighbors false, took 0 ms"));
    EXPECT_TRUE(log.contains("Markers: walk range text length 2, matches true, neighbors true, took 0 ms"));
    EXPECT_TRUE(log.contains("Markers: selection confirmed by selected marker range"));
    scripted.clock().advance(1min);
}

} // namespace
} // namespace corvelle
