#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "DesktopTestSupport.h"
#include "Support/AccessibilityBusMonitor.h"
#include "Support/XTestKeyboard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvelle::testing {
namespace {

struct Update {
    FocusRead read;
    FocusReadOrigin origin;
};

class MonitorDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        reader_ = std::make_shared<FocusedTextReader>();
        monitor_ = std::make_unique<AccessibilityFocusMonitor>(reader_);
        monitor_->setOnUpdate([this](const FocusRead& read, FocusReadOrigin origin) {
            updates_.push_back({read, origin});
        });
    }
    void TearDown() override {
        monitor_.reset();
        DesktopTest::TearDown();
    }

    // The monitor again, on a clock that moves only when told: a poll runs only when the test asks
    // for one (poll()), so none can read a change before its notification does.
    void useManualClock() {
        clock_ = std::make_shared<ManualClock>();
        monitor_ = std::make_unique<AccessibilityFocusMonitor>(reader_, clock_);
        monitor_->setOnUpdate([this](const FocusRead& read, FocusReadOrigin origin) {
            updates_.push_back({read, origin});
        });
    }
    // Always true, to be or-ed after a wait's condition.
    bool poll() {
        clock_->advance(AccessibilityFocusMonitor::pollInterval);
        return true;
    }

    const FocusedField* lastField() const {
        return updates_.empty() ? nullptr : updates_.back().read.focusedField();
    }
    bool waitForField(const std::function<bool(const FocusedField&)>& matches) {
        return waitUntil([&] { return lastField() && matches(*lastField()); });
    }

    std::shared_ptr<FocusedTextReader> reader_;
    std::unique_ptr<AccessibilityFocusMonitor> monitor_;
    std::vector<Update> updates_;
    std::shared_ptr<ManualClock> clock_;
};

TEST_F(MonitorDesktopTest, PassesOnEachRealChangeAndNothingWhileQuiet) {
    FieldApp app(desktop(), FieldApp::Kind::gtkTextView, 1, "Monitor typing");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.focus(0));
    XTestKeyboard keyboard(desktop().display());
    useManualClock();
    monitor_->start();
    ASSERT_TRUE(waitUntil(
        [&] { return (lastField() && lastField()->context.processIdentifier == app.pid()) || !poll(); }));

    QString expected;
    for (const QString& letter : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const size_t before = updates_.size();
        expected += letter;
        keyboard.type(letter);
        // A notification schedules its read beside the pending poll; only that read is let run.
        ASSERT_TRUE(waitUntil([&] {
            if (clock_->pendingCount() > 1)
                clock_->advance(AccessibilityFocusMonitor::coalescingDelay);
            return lastField() && lastField()->value == expected && lastField()->caret == expected.size();
        })) << expected.toStdString();
        // The text and the caret may arrive as two changes; never more.
        EXPECT_GE(updates_.size() - before, 1u);
        EXPECT_LE(updates_.size() - before, 2u);
        EXPECT_EQ(updates_.back().origin, FocusReadOrigin::notification);
    }
    for (size_t i = 1; i < updates_.size(); ++i)
        EXPECT_FALSE(updates_[i].read == updates_[i - 1].read) << "update " << i << " repeats the one before";

    // Several poll ticks with nothing changed pass nothing on.
    const size_t settled = updates_.size();
    for (int tick = 0; tick < 4; ++tick) {
        poll();
        waitUntil([] { return false; }, std::chrono::milliseconds(100));
    }
    EXPECT_EQ(updates_.size(), settled);
    EXPECT_TRUE(monitor_->isRunning());
}

// While the field is watched, a poll with nothing changed asks the application one question (is
// the field still focused?), and what the application changes is still read.
class QuietPollTest : public MonitorDesktopTest, public ::testing::WithParamInterface<FieldApp::Kind> {};

TEST_P(QuietPollTest, AsksOneQuestionAndStillSeesChanges) {
    FieldApp app(desktop(), GetParam(), 1, "Quiet " + QString::fromStdString(FieldApp::name(GetParam())));
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, "nothing happens"));
    ASSERT_TRUE(app.focus(0));
    AccessibilityBusMonitor bus(desktop().accessibilityBusAddress());
    ASSERT_EQ(bus.failure(), "");
    useManualClock();
    monitor_->start();
    ASSERT_TRUE(waitUntil([&] {
        const FocusedField* f = lastField();
        return (f && f->value == "nothing happens" && f->context.caretRect &&
                monitor_->observedPID() == app.pid()) ||
               !poll();
    }));
    const FocusedField field = *lastField();

    // The application settles (its last events arrive); then a poll costs one round trip.
    std::vector<AccessibilityBusMonitor::Call> calls;
    const bool quiet = waitUntil([&] {
        bus.calls();
        poll();
        calls = bus.calls();
        return calls.size() == 1;
    });
    ASSERT_TRUE(quiet) << calls.size() << " calls, the last one "
                       << (calls.empty() ? "-" : calls.back().question());
    EXPECT_EQ(calls.front().member, "GetState");
    ASSERT_NE(monitor_->current().focusedField(), nullptr);
    EXPECT_EQ(*monitor_->current().focusedField(), field);

    // A change is read in full.
    ASSERT_TRUE(app.setText(0, "something happened"));
    ASSERT_TRUE(waitForField([&](const FocusedField& f) {
        if (f.value == "something happened")
            return true;
        if (clock_->pendingCount() > 1)
            clock_->advance(AccessibilityFocusMonitor::coalescingDelay);
        return false;
    }));
    EXPECT_EQ(lastField()->caret, QStringLiteral("something happened").size());
}

INSTANTIATE_TEST_SUITE_P(FieldApplications, QuietPollTest,
                         ::testing::Values(FieldApp::Kind::qtTextEdit, FieldApp::Kind::gtk4TextView),
                         [](const auto& info) { return FieldApp::name(info.param); });

// A window of this process on the accessibility bus, telling of its activation and deactivation
// as a toolkit does, from a connection of its own that stays while the window is there. The
// registry never learns of it, which leaves the accessibility library's list of applications
// unsettled for later tests in the same process (each test runs in a process of its own).
class OwnWindow {
public:
    explicit OwnWindow(const std::string& busAddress)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), name())) {}
    ~OwnWindow() { QDBusConnection::disconnectFromBus(name()); }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    void announce(const QString& member) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/a11y/atspi/accessible/1"),
                                       QStringLiteral("org.a11y.atspi.Event.Window"), member);
        signal << QString() << 0 << 0 << QVariant::fromValue(QDBusVariant(0)) << QVariantMap();
        connection_.send(signal);
    }

private:
    static QString name() { return QStringLiteral("own-window"); }
    QDBusConnection connection_;
};

// The user goes back to the field before one of our windows has told of its activation: the
// window manager already names the field's window active when the toolkit's late activation and
// deactivation arrive. The field stays watched, so a quiet poll still costs one question; and it
// still does after the window's connection left the bus.
TEST_F(MonitorDesktopTest, AnOwnWindowAnnouncedLateLeavesTheFieldWatched) {
    FieldApp app(desktop(), FieldApp::Kind::qtTextEdit, 1, "Back to the field");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, "typed before"));
    ASSERT_TRUE(app.focus(0));
    AccessibilityBusMonitor bus(desktop().accessibilityBusAddress());
    ASSERT_EQ(bus.failure(), "");
    useManualClock();
    monitor_->start();
    ASSERT_TRUE(waitUntil([&] {
        const FocusedField* f = lastField();
        return (f && f->value == "typed before" && monitor_->observedPID() == app.pid()) || !poll();
    }));
    const auto pollCosts = [&] {
        bus.calls();
        poll();
        return bus.calls().size();
    };
    ASSERT_TRUE(waitUntil([&] { return pollCosts() == 1; }));

    auto window = std::make_unique<OwnWindow>(desktop().accessibilityBusAddress());
    window->announce(QStringLiteral("Activate"));
    window->announce(QStringLiteral("Deactivate"));
    // The window events reach the reader and drop what it kept; then the polls are quiet again.
    ASSERT_TRUE(waitUntil([&] { return pollCosts() > 1; }));
    size_t calls = 0;
    ASSERT_TRUE(waitUntil([&] { return (calls = pollCosts()) == 1; })) << calls << " calls a quiet poll";
    EXPECT_EQ(monitor_->observedPID(), app.pid());
    ASSERT_NE(lastField(), nullptr);
    EXPECT_EQ(lastField()->value, "typed before");

    bool windowGone = false;
    const Subscription ended = accessibility()->observeApplications(
        nullptr, [&](const std::optional<RunningApplication>& application) {
            windowGone = windowGone || (application && application->processIdentifier == ::getpid());
        });
    window.reset();
    ASSERT_TRUE(waitUntil([&] { return windowGone; }));
    EXPECT_EQ(pollCosts(), 1u) << "a connection that was not asked left";
}

TEST_F(MonitorDesktopTest, FollowsFocusBetweenFieldsAndApplications) {
    FieldApp qt(desktop(), FieldApp::Kind::qtLineEdit, 2, "Two fields");
    ASSERT_TRUE(qt.failure().empty()) << qt.failure();
    ASSERT_TRUE(qt.setText(0, "first field"));
    ASSERT_TRUE(qt.setText(1, "second field"));
    ASSERT_TRUE(qt.focus(0));
    monitor_->start();
    ASSERT_TRUE(waitForField([](const FocusedField& f) { return f.value == "first field"; }));
    const auto firstElement = lastField()->element;

    ASSERT_TRUE(qt.focus(1));
    ASSERT_TRUE(waitForField([](const FocusedField& f) { return f.value == "second field"; }));
    EXPECT_FALSE(lastField()->element == firstElement);
    EXPECT_EQ(lastField()->context.processIdentifier, qt.pid());
    const auto qtFrame = lastField()->context.elementFrame;

    FieldApp gtk(desktop(), FieldApp::Kind::gtkTextView, 1, "Other application");
    ASSERT_TRUE(gtk.failure().empty()) << gtk.failure();
    ASSERT_TRUE(gtk.setText(0, "in another application"));
    ASSERT_TRUE(gtk.focus(0));
    ASSERT_TRUE(
        waitForField([&](const FocusedField& f) { return f.context.processIdentifier == gtk.pid(); }));
    EXPECT_EQ(lastField()->value, "in another application");
    // A poll may read the new application's field before its activation reaches the monitor;
    // the observer follows with the activation.
    EXPECT_TRUE(waitUntil([&] { return monitor_->observedPID() == gtk.pid(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(sameRect(lastField()->context.elementFrame, qtFrame));

    // Back to the first application: its focused field again.
    ASSERT_TRUE(qt.focus(1));
    ASSERT_TRUE(waitForField([&](const FocusedField& f) { return f.context.processIdentifier == qt.pid(); }));
    EXPECT_EQ(lastField()->value, "second field");
}

TEST_F(MonitorDesktopTest, AnApplicationThatStopsAnsweringReadsAsUnavailable) {
    FieldApp app(desktop(), FieldApp::Kind::qtTextEdit, 1, "Frozen");
    ASSERT_TRUE(app.failure().empty()) << app.failure();
    ASSERT_TRUE(app.setText(0, "still here"));
    ASSERT_TRUE(app.focus(0));
    AccessibilityBusMonitor bus(desktop().accessibilityBusAddress());
    ASSERT_EQ(bus.failure(), "");
    // The monitor's polls run when told; the reader's back-off runs on the system's clock.
    useManualClock();
    monitor_->start();
    ASSERT_TRUE(waitUntil([&] { return (lastField() && lastField()->value == "still here") || !poll(); }));
    const size_t before = updates_.size();

    app.freeze();
    // A read of the frozen application gives up within the messaging time-out (libatspi may
    // wait up to twice its time-out for one call) and backs off.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(reader_->read().kind(), FocusRead::Case::unavailable);
    EXPECT_LT(timer.elapsed(), 1500);
    bus.calls();
    EXPECT_EQ(reader_->read().kind(), FocusRead::Case::unavailable);
    EXPECT_EQ(bus.calls().size(), 0u) << "backing off: no message to the frozen application";

    // The monitor keeps running and keeps its last read through a few polls.
    for (int tick = 0; tick < 3; ++tick)
        poll();
    EXPECT_TRUE(monitor_->isRunning());
    EXPECT_EQ(updates_.size(), before);
    ASSERT_NE(monitor_->current().focusedField(), nullptr);
    EXPECT_EQ(monitor_->current().focusedField()->value, "still here");

    // Once it answers again (after the back-off), its changes come through.
    app.thaw();
    ASSERT_TRUE(app.setText(0, "answering again"));
    EXPECT_TRUE(
        waitUntil([&] { return (lastField() && lastField()->value == "answering again") || !poll(); }));
}

} // namespace
} // namespace corvelle::testing
