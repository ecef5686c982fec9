// The Apps page on a private desktop, with this process's Qt application on its X server: the
// real desktop entries, window manager and accessibility bus, the real engine and overlay.
#include "CorvelleAppUI/MainWindow/MainWindowAppsSection.h"
#include "CorvelleAppUI/Settings/SettingsAppChooser.h"
#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvelleEngine/Engine/SuggestionEngine.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Scripted/MemoryUserDefaults.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "Support/DesktopApp.h"
#include "Support/DesktopEntryFixture.h"
#include "Support/EventLoop.h"
#include "Support/FieldApp.h"
#include "Support/ScriptedRewriteProvider.h"
#include "Support/XTestKeyboard.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace corvelle::testing {
namespace {

auto* const desktopApp = registerDesktopApp(/*accessibility=*/true);

const QString composeID = "corvelle-test-compose";

class AppsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = desktopApp->skipReason(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(desktopApp->failure(), "");
        // The field application is this desktop's "Compose", known by its window's class.
        entries.addEntry(composeID.toStdString() + ".desktop",
                         "[Desktop Entry]\nType=Application\nName=Compose\nExec=compose\n"
                         "StartupWMClass=QtTextFieldFixture\nIcon=org.example.Sketch\n");
        static const Platform system = Platform::system();
        Platform::install(system);
        SettingsInstalledApps::resetCacheForTesting();
    }
    void TearDown() override { Platform::reset(); }

    // Once the window manager has taken the program's window in, it is known by its class.
    static bool isCompose(pid_t pid) {
        return waitUntil([&] { return ApplicationIdentity::ofProcess(pid) == composeID; });
    }

    DesktopEntryFixture entries;
};

TEST_F(AppsDesktopTest, RunningApplicationsAreTheWindowsOnScreen) {
    auto app = std::make_unique<FieldApp>(desktopApp->desktop(), FieldApp::Kind::qtLineEdit, 1, "Compose");
    ASSERT_EQ(app->failure(), "");
    ASSERT_TRUE(isCompose(app->pid()));
    ASSERT_TRUE(waitUntil([] {
        for (const auto& running : SettingsInstalledApps::running())
            if (running.bundleIdentifier == composeID)
                return running.name == "Compose" && !running.icon.isNull();
        return false;
    }));
    // Closing the window tells the page.
    int changes = 0;
    Subscription watching = Platform::current().applications->observeRunning([&] { ++changes; });
    app.reset();
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    for (const auto& running : SettingsInstalledApps::running())
        EXPECT_NE(running.bundleIdentifier, composeID);
}

// The user excludes the application they write in through the chooser: its focused field is no
// longer read, so it gets no badge and nothing is reviewed.
TEST_F(AppsDesktopTest, AnApplicationExcludedThroughTheChooserIsNoLongerReviewed) {
    FieldApp app(desktopApp->desktop(), FieldApp::Kind::qtTextEdit, 1, "Compose");
    ASSERT_EQ(app.failure(), "");
    ASSERT_TRUE(isCompose(app.pid()));
    ASSERT_TRUE(app.setText(0, "I wanted to ask whether you could send the report."));
    ASSERT_TRUE(app.focus(0));

    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    UsageStats stats(defaults, Calendar{});
    SuggestionStore store;
    auto provider = std::make_shared<ScriptedRewriteProvider>();
    SuggestionEngine engine(store, settings, stats, provider);
    OverlayController overlay(store, settings);
    overlay.start();
    engine.start();
    Platform::current().trust->request();
    ASSERT_TRUE(waitUntil([&] {
        const auto context = store.phase().context();
        return context && context->processIdentifier == app.pid() && overlay.isIndicatorShown();
    })) << "the field was never watched: phase "
        << int(store.phase().kind());
    EXPECT_EQ(store.phase().context()->bundleIdentifier, composeID);

    // Apps › Add App › Choose an App…, search "comp", Down to it, Return.
    MainWindowAppsSection page(settings);
    page.resize(700, 700);
    page.show();
    QAction* choose = page.addMenu()->actions().value(0);
    ASSERT_TRUE(choose && choose->text() == "Choose an App\u2026");
    choose->trigger();
    auto* chooser = page.findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(waitUntil([&] { return chooser->isActiveWindow() && chooser->searchField()->hasFocus(); }));
    XTestKeyboard keyboard(desktopApp->desktop().display());
    ASSERT_TRUE(keyboard.isOpen());
    keyboard.type("comp");
    ASSERT_TRUE(waitUntil([&] { return chooser->shown() == QStringList{composeID}; }))
        << chooser->searchField()->text().toStdString();
    keyboard.press("Down");
    keyboard.press("Return");
    ASSERT_TRUE(waitUntil([&] { return settings.excludedBundleIdentifiers().contains(composeID); }));
    page.hide();

    // Back in the application: no badge, and typing asks for nothing.
    const auto requestsBefore = provider->calls.size();
    ASSERT_TRUE(app.focus(0));
    ASSERT_TRUE(waitUntil([&] {
        return store.phase().kind() == SuggestionPhase::Case::idle && !overlay.isIndicatorShown();
    })) << "phase "
        << int(store.phase().kind()) << ", badge " << overlay.isIndicatorShown();
    // Keys go to the window that has the server's input focus: typed before the application's
    // window has it back from the chooser, they would be lost. (The toolkit's own word that its
    // window is active can still stand from before the chooser took the keyboard.)
    ASSERT_TRUE(waitUntil([&] { return keyboard.reaches(app.pid()); }));
    keyboard.type(" Thanks");
    ASSERT_TRUE(waitUntil([&] { return app.text(0).value_or("").endsWith(" Thanks"); }))
        << app.text(0).value_or("(no answer)").toStdString();
    // The typing reached the engine's focus monitor through the accessibility events, and the
    // field was not taken up: without a watched field nothing is ever reviewed.
    EXPECT_FALSE(engine.field());
    EXPECT_EQ(store.phase().kind(), SuggestionPhase::Case::idle);
    EXPECT_FALSE(overlay.isIndicatorShown());
    EXPECT_EQ(provider->calls.size(), requestsBefore);
    engine.stop();
    overlay.stop();
}

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Without a compositor the X server shows a window only what its program has put there: the
// chooser shows its rows from the first frame it paints, not once something repaints it.
TEST_F(AppsDesktopTest, TheChooserShowsWhatItPaintsFromItsFirstFrame) {
    MemoryUserDefaults defaults;
    AppSettings settings(defaults);
    MainWindowAppsSection page(settings);
    page.resize(700, 700);
    page.show();
    page.addMenu()->actions().value(0)->trigger();
    auto* chooser = page.findChild<SettingsAppChooser*>();
    ASSERT_NE(chooser, nullptr);
    PaintCounter counter(chooser);
    ASSERT_TRUE(waitUntil([&] {
        return chooser->windowHandle() && chooser->windowHandle()->isExposed() && counter.paints > 0 &&
               chooser->list()->count() > 0;
    }));
    // What the first frames put on the server, once the program has nothing left to send.
    QCoreApplication::processEvents();
    const QImage shown =
        chooser->screen()->grabWindow(chooser->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    long black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            black += (shown.pixel(x, y) & 0xffffff) == 0;
    EXPECT_LT(black, long(shown.width()) * shown.height() / 20)
        << black << " black pixels of " << shown.width() << " x " << shown.height();
    chooser->reject();
}

} // namespace
} // namespace corvelle::testing
