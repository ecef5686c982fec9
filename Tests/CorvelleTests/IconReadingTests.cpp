// The real corvelle reading icons on a private desktop (CorvelleAppHarness.h): hostile icon
// themes and pictures never freeze it nor spoil its end.
#include "CorvelleAppHarness.h"
#include "Support/AccessibleApplication.h"
#include "Support/XTestKeyboard.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace corvelle::testing {
namespace {

using namespace std::chrono_literals;

// Counts the times another process opens a named pipe, letting each go at once with nothing to
// read (so that the watched program goes on, and the test can tell).
class PipeWatch {
public:
    explicit PipeWatch(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
        std::filesystem::create_directories(pipe_.parent_path());
        ok_ = ::mkfifo(pipe_.c_str(), 0600) == 0;
        // Opening for writing waits until a reader opens it.
        watching_ = std::thread([this] {
            while (true) {
                const int writer = ::open(pipe_.c_str(), O_WRONLY);
                if (stopping_)
                    break;
                ++openings_;
                if (writer >= 0)
                    ::close(writer);
            }
        });
    }
    ~PipeWatch() {
        stopping_ = true;
        // Lets the watcher's own open go.
        const int reader = ::open(pipe_.c_str(), O_RDONLY | O_NONBLOCK);
        watching_.join();
        if (reader >= 0)
            ::close(reader);
    }
    bool ok() const { return ok_; }
    int openings() const { return openings_; }

private:
    std::filesystem::path pipe_;
    bool ok_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> openings_ = 0;
    std::thread watching_;
};

class IconReadingTest : public CorvelleAppTest {
protected:
    // Started signed out, so that the main window opens, and showing its Apps page.
    ChildProcess& startOnTheAppsPage() {
        signOut();
        ChildProcess& corvelle = startServing();
        EXPECT_TRUE(waitUntil([&] { return showsMainWindow(corvelle.pid()); })) << corvelle.errorOutput();
        const AccessibleApplication window(corvelle.pid());
        const auto apps = window.waitFor("list item", "Apps");
        EXPECT_TRUE(apps);
        if (apps)
            click(desktop().display(), QPoint(apps->x + apps->width / 2, apps->y + apps->height / 2));
        EXPECT_TRUE(window.waitFor("push button", "Add App"));
        return corvelle;
    }
};

// The user's hicolor index is a named pipe. Opening the chooser (whose search field has a clear
// button, an icon Qt looks up by name) opens nothing there: the program answers and ends.
TEST_F(IconReadingTest, ANamedPipeForAThemeIndexFreezesNothing) {
    writeSettings({{"hasCompletedOnboarding", true}});
    PipeWatch index(home / "data/icons/hicolor/index.theme");
    ASSERT_TRUE(index.ok());
    ChildProcess& corvelle = startOnTheAppsPage();
    // Add App, then its menu's first item, Choose an App…, from the keyboard.
    const AccessibleApplication window(corvelle.pid());
    const auto add = window.find("push button", "Add App");
    ASSERT_TRUE(add);
    const size_t shown = windows(corvelle.pid()).size();
    click(desktop().display(), QPoint(add->x + add->width / 2, add->y + add->height / 2));
    ASSERT_TRUE(waitUntil([&] { return windows(corvelle.pid()).size() > shown; })) << "the menu opens";
    XTestKeyboard keyboard(desktop().display());
    keyboard.press("Down");
    keyboard.press("Return");
    const auto search = window.waitFor("text", "Search");
    ASSERT_TRUE(search) << corvelle.errorOutput();
    EXPECT_TRUE(search->showing);
    EXPECT_EQ(index.openings(), 0) << "the theme index was opened";
    ::kill(corvelle.pid(), SIGTERM);
    EXPECT_EQ(corvelle.exitStatus(), 0) << corvelle.errorOutput();
}

// An excluded application's icon holds its decoder for good (an image plug-in that never
// finishes). Each quit still ends with status 0 once the grace has run out, the stores written
// and the sockets gone, and never takes down the application under the decoder.
TEST_F(IconReadingTest, QuittingWhileAnIconIsStillDecodingEndsCleanly) {
    writeSettings({{"hasCompletedOnboarding", true}, {"excludedBundleIdentifiers", {"org.example.Stuck"}}});
    writeFile(home / "data/icons/stuck.png", "corvelle-stuck-picture");
    writeFile(home / "data/applications/org.example.Stuck.desktop",
              "[Desktop Entry]\nType=Application\nName=Stuck\nExec=stuck\nIcon=" +
                  (home / "data/icons/stuck.png").string() + "\n");
    // A tool whose file already shows polishing: the first pass records it in the settings.
    writeFile(home / "home/.cursor/mcp.json",
              nlohmann::json{{"mcpServers",
                              {{"slack",
                                {{"command", paths().shim().string()},
                                 {"args",
                                  {"proxy", "--agent", "cursor", "--server", "slack", "--connector", "slack",
                                   "--", "npx", "-y", "@modelcontextprotocol/server-slack"}}}}}}}
                  .dump(2));
    extraEnvironment["QT_PLUGIN_PATH"] = (buildDir() / "fixtures/plugins").string();
    const auto note = home / "stuck";
    extraEnvironment["CORVELLE_STUCK_PICTURE_NOTE"] = note.string();
    for (int quit = 0; quit < 3; ++quit) {
        SCOPED_TRACE("quit " + std::to_string(quit + 1));
        std::filesystem::remove(note);
        ChildProcess& corvelle = startOnTheAppsPage();
        ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(note); })) << "the icon's decoding began";
        ::kill(corvelle.pid(), SIGTERM);
        EXPECT_EQ(corvelle.wait(), 0) << "wait status; " << corvelle.errorOutput();
        EXPECT_FALSE(std::filesystem::exists(paths().socket()));
        EXPECT_FALSE(std::filesystem::exists(home / "run/corvelle.sock"));
        EXPECT_EQ(settings().value("polishedAgents", nlohmann::json()), nlohmann::json::array({"cursor"}))
            << "settings written";
        EXPECT_EQ(settings().value("excludedBundleIdentifiers", nlohmann::json()),
                  nlohmann::json::array({"org.example.Stuck"}));
    }
}

} // namespace
} // namespace corvelle::testing
