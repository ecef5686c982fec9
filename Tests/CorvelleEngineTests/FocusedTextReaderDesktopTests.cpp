#include "CorvelleEngine/Accessibility/AXElement.h"
#include "CorvelleEngine/Accessibility/AXNames.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvellePlatform/Linux/X11Desktop.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "DesktopTestSupport.h"
#include "FieldTestSupport.h"
#include "Support/AccessibilityBusMonitor.h"
#include "Support/XTestKeyboard.h"

#include <QElapsedTimer>
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace corvelle::testing {
namespace {

using Kind = FieldApp::Kind;

class ReaderDesktopTest : public DesktopTest, public ::testing::WithParamInterface<Kind> {
protected:
    // The field's frame (within `frameSlack`: toolkits differ on whether it holds the border) and
    // its caret rectangle are where the application says they are.
    void expectWhereTheApplicationHasThem(const FocusedField& field, FieldApp& app, double frameSlack) {
        const auto frame = app.geometry(0);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(field.context.elementFrame);
        const QRectF expectedFrame = toScreenSpace(*frame);
        EXPECT_NEAR(field.context.elementFrame->x(), expectedFrame.x(), frameSlack);
        EXPECT_NEAR(field.context.elementFrame->y(), expectedFrame.y(), frameSlack);
        EXPECT_NEAR(field.context.elementFrame->width(), expectedFrame.width(), 2 * frameSlack);
        EXPECT_NEAR(field.context.elementFrame->height(), expectedFrame.height(), 2 * frameSlack);

        const auto caret = app.caret(0);
        ASSERT_TRUE(caret);
        ASSERT_TRUE(field.context.caretRect);
        const QRectF expectedCaret = toScreenSpace(*caret);
        EXPECT_NEAR(field.context.caretRect->x(), expectedCaret.x(), 4);
        EXPECT_NEAR(field.context.caretRect->center().y(), expectedCaret.center().y(), 6);
        EXPECT_TRUE(field.context.elementFrame->contains(field.context.caretRect->center()));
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

    // The field's frame is where the application says it is; the caret stands after the last
    // character, on its line.
    ASSERT_NO_FATAL_FAILURE(expectWhereTheApplicationHasThem(*field, app, 12));
    EXPECT_EQ(field->context.caretRect->width(), 0);
    const qreal caretAtEnd = field->context.caretRect->x();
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
    EXPECT_LT(field->context.caretRect->x(), caretAtEnd);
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

// GTK 4 announces no focus for a view that has had it since the application started, offers no
// Collection, marks none of its containers as showing, and answers window coordinates where
// screen coordinates are asked (and none at all for characters).
TEST_F(ReaderDesktopTest, FindsAGtk4ViewFocusedSinceItsStartWithItsRectanglesOnTheScreen) {
    FieldApp app(desktop(), Kind::gtk4TextView, 1, "GTK 4 editor");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    const QString text = QStringLiteral("Hi \U0001F600 caf\u00E9");
    ASSERT_TRUE(app.setText(0, text));
    FocusedTextReader reader;

    auto field = readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == text; });
    ASSERT_TRUE(field);
    EXPECT_EQ(field->caret, text.size());
    ASSERT_NO_FATAL_FAILURE(expectWhereTheApplicationHasThem(*field, app, 2));
    ASSERT_TRUE(field->context.anchorRect);
    EXPECT_TRUE(field->context.elementFrame->contains(field->context.anchorRect->center()));
}

// GTK 4 offers no Collection: a document focused from the start is found by a search of the
// window, here behind another document's hidden tab of a few hundred elements. Each element is
// asked its states and its children once, each in a single question (not a child at a time), and
// the window the document lies in comes from the way down, not from a walk back up.
TEST_F(ReaderDesktopTest, FindsAGtk4DocumentBehindAHiddenTabAskingEachElementOnce) {
    FieldApp app(desktop(), Kind::gtk4TextView, 1, "GTK 4 tabs");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    const QString text = QStringLiteral("the document");
    ASSERT_TRUE(app.setText(0, text));
    AccessibilityBusMonitor bus(desktop().accessibilityBusAddress());
    ASSERT_EQ(bus.failure(), "");
    FocusedTextReader reader;
    bus.calls();
    // Over the reads until the document is found (a search may go on over a few of them).
    std::map<std::string, int> asked, askedTwiceInARead;
    ASSERT_TRUE(waitUntil([&] {
        const FocusRead read = reader.read();
        const auto calls = bus.calls();
        askedTwiceInARead.merge(AccessibilityBusMonitor::repeats(calls));
        for (const auto& call : calls)
            ++asked[call.member == "Get" ? call.arguments.substr(call.arguments.find(',') + 1) : call.member];
        const FocusedField* field = read.focusedField();
        return field && field->context.processIdentifier == app.pid() && field->value == text;
    }));
    EXPECT_EQ(askedTwiceInARead, (std::map<std::string, int>{}));
    EXPECT_GT(asked["GetChildren"], 20);
    // Children by index only on the way down to what was found, a question or a few a level.
    EXPECT_LT(asked["GetChildAtIndex"] + asked["\"ChildCount\""], 60);
    EXPECT_EQ(asked["\"Parent\""], 0);
}

// A clock on a loaded machine: every look at it finds it a step later. The reader schedules nothing.
class LoadedClock final : public Clock {
public:
    explicit LoadedClock(Duration step) : step_(step) {}
    TimePoint now() const override { return now_ += step_; }
    TimerHandle after(Duration, std::function<void()>) override { return {}; }
    void advance(Duration by) { now_ += by; }

private:
    Duration step_;
    mutable TimePoint now_{};
};

// A GTK 4 view focused since its application started is found by a search of its window, however
// large the window: at the first read while the read keeps within its time (an idle machine), and
// over several reads when it does not (a loaded one), each going on where the last one stopped.
class SearchedWindowTest : public ReaderDesktopTest {
protected:
    // The application up, its view holding `text`, and nothing asked of it yet but what the bus
    // monitor sees from now on.
    void start(const QString& title) {
        app = std::make_unique<FieldApp>(desktop(), GetParam(), 1, title);
        ASSERT_TRUE(app->failure().empty()) << app->failure();
        ASSERT_TRUE(app->setText(0, text));
        ASSERT_TRUE(waitUntil([&] {
            return X11Desktop::activeWindowProcess() == app->pid() &&
                   !Platform::current().accessibility->application(app->pid()).isNull();
        }));
        bus = std::make_unique<AccessibilityBusMonitor>(desktop().accessibilityBusAddress());
        ASSERT_EQ(bus->failure(), "");
        bus->calls();
    }
    // Each element's children asked since the last look, by element.
    void countChildren(std::map<std::string, int>& asked) {
        for (const auto& call : bus->calls())
            if (call.member == "GetChildren")
                ++asked[call.destination + call.path];
    }
    bool isView(const FocusRead& read) const {
        const FocusedField* field = read.focusedField();
        return field && field->context.processIdentifier == app->pid() && field->value == text;
    }

    // Whether the application left a question of the last read unanswered within the messaging
    // time-out (a busy machine may keep a just-started application from answering in time): the
    // reader then backs off, and its next read asks that question again.
    static bool wentUnanswered() { return std::exchange(unanswered(), false); }

    void SetUp() override {
        ReaderDesktopTest::SetUp();
        unanswered() = false;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (message.contains(QLatin1String("did not answer")))
                    unanswered() = true;
                if (previous_)
                    previous_(type, context, message);
            });
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        ReaderDesktopTest::TearDown();
    }

    const QString text = QStringLiteral("the document");
    std::unique_ptr<FieldApp> app;
    std::unique_ptr<AccessibilityBusMonitor> bus;

private:
    static bool& unanswered() {
        static bool seen = false;
        return seen;
    }
    static inline QtMessageHandler previous_ = nullptr;
};

TEST_P(SearchedWindowTest, FindsTheViewAtTheFirstReadOnAnIdleMachine) {
    ASSERT_NO_FATAL_FAILURE(start("Searched at once"));
    // No time goes by during a read.
    FocusedTextReader reader(accessibility(), std::make_shared<ManualClock>());

    // The first read the application answers in time finds the view, past a hundred elements.
    std::map<std::string, int> asked;
    FocusRead read;
    for (int unanswered = 0; unanswered < 20; ++unanswered) {
        read = reader.read();
        countChildren(asked);
        if (!wentUnanswered())
            break;
        reader.unresponsiveUntil.clear();
    }
    EXPECT_TRUE(isView(read)) << "read " << int(read.kind());
    EXPECT_GT(asked.size(), 100u);
}

TEST_P(SearchedWindowTest, GoesOnWhereTheLastReadStoppedOnALoadedMachine) {
    ASSERT_NO_FATAL_FAILURE(start("Searched over reads"));
    // A tenth of a second goes by at each look at the clock: a read reaches its limit after a few
    // steps of the search.
    auto clock = std::make_shared<LoadedClock>(std::chrono::milliseconds(100));
    FocusedTextReader reader(accessibility(), clock);

    std::map<std::string, int> asked;
    int reads = 0;
    bool found = false;
    while (!found && reads < 300) {
        const FocusRead read = reader.read();
        ++reads;
        // What a read asked in vain is asked again by the next one.
        std::map<std::string, int> askedNow;
        countChildren(askedNow);
        if (!wentUnanswered())
            for (const auto& [element, times] : askedNow)
                asked[element] += times;
        found = isView(read);
        if (!found) {
            // Too slow to tell whether a field is focused: the application is left alone a while.
            ASSERT_EQ(read.kind(), FocusRead::Case::unavailable) << "read " << reads;
            ASSERT_TRUE(reader.unresponsiveUntil.count(app->pid()));
            EXPECT_EQ(reader.read().kind(), FocusRead::Case::unavailable);
            clock->advance(FocusedTextReader::backOff);
        }
    }
    EXPECT_TRUE(found);
    EXPECT_GT(reads, 3);
    EXPECT_GT(asked.size(), 100u);
    // Each element asked once over all the reads: every read went on from where the last one stopped.
    for (const auto& [element, times] : asked)
        EXPECT_EQ(times, 1) << element;
}

INSTANTIATE_TEST_SUITE_P(LargeWindows, SearchedWindowTest,
                         ::testing::Values(Kind::gtk4TextViewInDeepWindow, Kind::gtk4TextViewInWideWindow),
                         [](const auto& info) { return FieldApp::name(info.param); });

// A browser's field right after typing answers no frame and empty boxes for its characters, while
// the extents of a range of them are real: the caret stands at the end of the line's part before
// it from that first read on, and the frame comes with a later read.
TEST_F(ReaderDesktopTest, PlacesTheCaretByTheLineWhileTheCharactersHaveNoBoxes) {
    FieldApp app(desktop(), Kind::qtLateGeometryEditor, 1, "Late geometry");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    const QString text = QStringLiteral("first line\nsecond");
    ASSERT_TRUE(app.setText(0, text));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader reader;
    ASSERT_TRUE(readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == text; }));
    const auto caret = app.caret(0);
    ASSERT_TRUE(caret);
    const QRectF expected = toScreenSpace(*caret);

    ASSERT_TRUE(app.makeGeometryLate(0));
    const auto late = readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == text; });
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->context.elementFrame);
    ASSERT_TRUE(late->context.caretRect);
    EXPECT_EQ(late->context.caretRect->width(), 0);
    EXPECT_NEAR(late->context.caretRect->x(), expected.x(), 4);
    EXPECT_NEAR(late->context.caretRect->center().y(), expected.center().y(), 6);
    ASSERT_TRUE(late->context.anchorRect);
    EXPECT_NEAR(late->context.anchorRect->right(), expected.x(), 4);

    const auto later = readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == text; });
    ASSERT_TRUE(later);
    ASSERT_TRUE(later->context.elementFrame);
    EXPECT_TRUE(later->context.elementFrame->contains(later->context.caretRect->center()));
}

// A read asks each element each question once, however deep the element lies in its window
// (GTK 4 answers window coordinates, so each rectangle needs the window the field lies in).
TEST_F(ReaderDesktopTest, AsksEachQuestionOncePerRead) {
    for (const Kind kind : {Kind::gtk4TextView, Kind::qtTextEdit}) {
        SCOPED_TRACE(FieldApp::name(kind));
        FieldApp app(desktop(), kind, 1, "Counted " + QString::fromStdString(FieldApp::name(kind)));
        ASSERT_TRUE(app.failure().empty()) << app.failure();
        ASSERT_TRUE(app.setText(0, QStringLiteral("first line\nsecond line")));
        ASSERT_TRUE(app.focus(0));
        AccessibilityBusMonitor bus(desktop().accessibilityBusAddress());
        ASSERT_EQ(bus.failure(), "");
        FocusedTextReader reader;
        // Each read on its own: the first read of the field inspects it too.
        const auto countedRead = [&](std::vector<AccessibilityBusMonitor::Call>& calls) {
            bus.calls();
            FocusRead read = reader.read();
            calls = bus.calls();
            EXPECT_EQ(AccessibilityBusMonitor::repeats(calls), (std::map<std::string, int>{})) << [&] {
                std::string all;
                for (const auto& call : calls)
                    all += call.question() + "\n";
                return all;
            }();
            return read;
        };
        std::vector<AccessibilityBusMonitor::Call> calls;
        ASSERT_TRUE(waitUntil([&] {
            const FocusRead read = countedRead(calls);
            const FocusedField* f = read.focusedField();
            return f && f->value == QStringLiteral("first line\nsecond line") && f->context.caretRect &&
                   f->context.anchorRect;
        }));
        ASSERT_TRUE(app.select(0, 3, 8));
        FocusRead read;
        ASSERT_TRUE(waitUntil([&] {
            read = countedRead(calls);
            return read.focusedField() && read.focusedField()->caret == 8;
        }));
        EXPECT_EQ(read.focusedField()->context.textRange, (TextRange{3, 5}));
        // The focus, the role, the states, the text, the selection and caret, the frame and two
        // character boxes: a question or two each, not one for each element up to the window.
        EXPECT_LE(calls.size(), 16u);
    }
}

// A panel left marked focused beside the focused field (LibreOffice's document panel) does not hide
// the field, whether it was the last to announce the focus or is met first by a search.
TEST_F(ReaderDesktopTest, ReadsTheFocusedFieldBesideAPanelLeftMarkedFocused) {
    FieldApp app(desktop(), Kind::qtBesideStaleFocusedPanel, 1, "Writer");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, QStringLiteral("a paragraph")));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader reader;
    const auto field = readUntil(
        reader, app.pid(), [](const FocusedField& f) { return f.value == QStringLiteral("a paragraph"); },
        std::chrono::seconds(10));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, QStringLiteral("a paragraph"));
    EXPECT_EQ(AXElement::string(*field->element, AXNames::role), AXNames::textAreaRole);
}

// KDE's editor gives its characters no height: the caret and the anchor take the line's.
TEST_F(ReaderDesktopTest, GivesFlatCharactersTheLinesHeight) {
    FieldApp app(desktop(), Kind::qtEditorKeepingCursor, 1, "Flat characters");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    const QString text = QStringLiteral("first line\nsecond");
    ASSERT_TRUE(app.setText(0, text));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader reader;
    const auto field = readUntil(reader, app.pid(), [&](const FocusedField& f) { return f.value == text; });
    ASSERT_TRUE(field);
    const auto caret = app.caret(0);
    ASSERT_TRUE(caret);
    ASSERT_TRUE(field->context.caretRect);
    const QRectF expected = toScreenSpace(*caret);
    EXPECT_EQ(field->context.caretRect->width(), 0);
    EXPECT_NEAR(field->context.caretRect->x(), expected.x(), 4);
    // Screen space runs upwards: the line's top edge is the rectangle's bottom() here.
    EXPECT_NEAR(field->context.caretRect->bottom(), expected.bottom(), 4);
    EXPECT_NEAR(field->context.caretRect->height(), expected.height(), 8);
    ASSERT_TRUE(field->context.anchorRect);
    EXPECT_NEAR(field->context.anchorRect->height(), expected.height(), 8);
    EXPECT_NEAR(field->context.anchorRect->right(), expected.x(), 4);
}

// A stopped application costs one messaging time-out, whatever the toolkit's connection: each
// read is made by a reader of its own, so none is spared by the back-off.
class StoppedApplicationTest : public ReaderDesktopTest {};

TEST_P(StoppedApplicationTest, IsReadAsUnavailableWithinTheMessagingTimeout) {
    FieldApp app(desktop(), GetParam(), 1, "Stopped " + QString::fromStdString(FieldApp::name(GetParam())));
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, "still here"));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader first;
    ASSERT_TRUE(readUntil(first, app.pid(), [](const FocusedField& f) { return f.value == "still here"; }));

    app.freeze();
    for (int round = 0; round < 3; ++round) {
        FocusedTextReader reader;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(reader.read().kind(), FocusRead::Case::unavailable);
        // One time-out and the few local questions around it; a second time-out would double
        // it. A loaded machine may stretch the local part, never by a whole time-out.
        const auto timeout = qint64(AXElement::messagingTimeout * 1000);
        EXPECT_LT(timer.elapsed(), 2 * timeout) << "round " << round;
    }
    app.thaw();
}

INSTANTIATE_TEST_SUITE_P(FieldApplications, StoppedApplicationTest,
                         ::testing::Values(Kind::gtkTextView, Kind::qtTextEdit),
                         [](const auto& info) { return FieldApp::name(info.param); });

// Seconds of processor time this process used.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A dialog whose fields take the focus and go away while their events are still queued here:
// once the events are handled, the process idles.
TEST_F(ReaderDesktopTest, IdlesAfterTheAccessiblesOfQueuedEventsWereDestroyed) {
    FieldApp app(desktop(), Kind::gtkTextView, 1, "Dialog opener");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, "before the dialog"));
    ASSERT_TRUE(app.focus(0));
    FocusedTextReader reader;
    ASSERT_TRUE(
        readUntil(reader, app.pid(), [](const FocusedField& f) { return f.value == "before the dialog"; }));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(app.churn(30));
        reader.read();
    }
    ASSERT_TRUE(
        readUntil(reader, app.pid(), [](const FocusedField& f) { return f.value == "before the dialog"; }));
    waitUntil([] { return false; }, std::chrono::seconds(1));

    const double before = processorSeconds();
    waitUntil([] { return false; }, std::chrono::seconds(5));
    EXPECT_LT(processorSeconds() - before, 0.25) << "processor seconds used in 5 s of idling";
}

} // namespace
} // namespace corvelle::testing
