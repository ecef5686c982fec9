// The real `corvelle --render-snapshots`, started as a process.

#include "Support/ChildProcess.h"
#include "Support/TempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvelle {
namespace {

using testing::ChildProcess;
using testing::TempDir;
namespace fs = std::filesystem;

fs::path corvelle() {
    return testing::buildDir() / "bin/corvelle";
}

// The pictures of every family in the order the run writes them, with their sizes in pixels
// where the family fixes them (every picture is drawn at twice its points).
struct Picture {
    std::string path; // below the output folder
    std::optional<int> width;
    std::optional<int> height;
};

std::vector<Picture> overlayPictures() {
    const char* scenes[] = {"card-analyzing",
                            "card-analyzing-plain",
                            "card-streaming",
                            "card-streaming-reduced",
                            "card-ready-inline",
                            "card-ready-clean",
                            "card-ready-noai",
                            "card-ready-long",
                            "card-ready-long-capped",
                            "pills",
                            "pills-more",
                            "agent-review",
                            "agent-review-plain",
                            "pills-results"};
    std::vector<Picture> pictures;
    for (const char* scene : scenes) {
        const std::string name(scene);
        // The cards are 400 points wide, with 28 points of backdrop on either side.
        const bool card = name.starts_with("card") || name.starts_with("agent-review");
        for (const char* scheme : {"light", "dark"})
            pictures.push_back({"overlay/" + name + "-" + scheme + ".png",
                                card ? std::optional<int>(2 * (400 + 56)) : std::nullopt, std::nullopt});
    }
    return pictures;
}

// The onboarding window's content, 860 × 600 points.
std::vector<Picture> onboardingPictures() {
    const char* scenes[] = {"01-welcome",
                            "02-before-after-manager-draft",
                            "02-before-after-manager-editing",
                            "02-before-after-manager-lead",
                            "02-before-after-manager-sent",
                            "02-before-after-manager-replied",
                            "02-before-after-ai-draft",
                            "02-before-after-ai-editing",
                            "02-before-after-ai-closer",
                            "02-before-after-ai-replied",
                            "02-before-after-client-draft",
                            "02-before-after-client-replied",
                            "02-before-after-professor-draft",
                            "02-before-after-professor-replied",
                            "02-before-after-team-typo",
                            "02-before-after-team-replied",
                            "03-live-demo-card",
                            "03-live-demo-reading",
                            "03-live-demo-sent",
                            "03-live-demo-replied",
                            "04-agents-drafting",
                            "04-agents-caught",
                            "04-agents-polishing",
                            "04-agents-delivered",
                            "04-agents-replied",
                            "05-permission",
                            "05-permission-granted",
                            "06-sign-in",
                            "06-sign-in-error",
                            "06-sign-in-done",
                            "06-sign-in-new-account",
                            "07-connect-agents",
                            "07-connect-agents-none-found",
                            "07-connect-agents-error",
                            "08-finish-ready",
                            "08-finish-signed-out"};
    std::vector<Picture> pictures;
    for (const char* scene : scenes)
        for (const char* scheme : {"light", "dark"})
            pictures.push_back(
                {"onboarding/" + std::string(scene) + "-" + scheme + ".png", 2 * 860, 2 * 600});
    return pictures;
}

// The settings window at 900 × 680, its pages 644 wide and the tray panel 300 wide at their
// natural heights, and the strip of tray icons at 260 × 44.
std::vector<Picture> settingsPictures() {
    const struct {
        const char* name;
        int width;
        std::optional<int> height;
    } scenes[] = {{"window-home", 900, 680},
                  {"home-on", 644, {}},
                  {"home-paused", 644, {}},
                  {"home-needs-accessibility", 644, {}},
                  {"home-signed-out", 644, {}},
                  {"behavior", 644, {}},
                  {"apps", 644, {}},
                  {"account-signed-out", 644, {}},
                  {"account-sign-in-error", 644, {}},
                  {"account-loading", 644, {}},
                  {"account-unavailable", 644, {}},
                  {"account-new", 644, {}},
                  {"permissions-missing", 644, {}},
                  {"permissions-granted", 644, {}},
                  {"about", 644, {}},
                  {"about-no-updates", 644, {}},
                  {"agents", 644, {}},
                  {"agents-toggled", 644, {}},
                  {"agents-empty", 644, {}},
                  {"menubar-on", 300, {}},
                  {"menubar-paused", 300, {}},
                  {"menubar-needs-setup", 300, {}},
                  {"menubar-update-waiting", 300, {}},
                  {"menubar-icons", 260, 44}};
    std::vector<Picture> pictures;
    for (const auto& scene : scenes)
        for (const char* scheme : {"light", "dark"})
            pictures.push_back({"settings/" + std::string(scene.name) + "-" + scheme + ".png",
                                2 * scene.width,
                                scene.height ? std::optional<int>(2 * *scene.height) : std::nullopt});
    return pictures;
}

// Onboarding, settings, overlay: 148 pictures.
std::vector<Picture> allPictures() {
    std::vector<Picture> pictures = onboardingPictures();
    for (auto family : {settingsPictures(), overlayPictures()})
        pictures.insert(pictures.end(), family.begin(), family.end());
    return pictures;
}

// The colour of the pixel under a point of a picture drawn at twice the points.
QColor pixel(const QImage& image, double x, double y) {
    return image.pixelColor(int(2 * x), int(2 * y));
}

// Every file below a folder with its size and modification time, to see that nothing changed.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        entries[fs::relative(entry.path(), root).string()] =
            std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return entries;
}

QByteArray contents(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SnapshotModeTest : public ::testing::Test {
protected:
    struct Run {
        std::optional<int> status;
        std::string output;
        std::string errors;
    };

    // Starts corvelle with `arguments` from `workingFolder`, seeing only the test's home and
    // runtime folder plus the variables given.
    std::unique_ptr<ChildProcess> start(const fs::path& workingFolder, const fs::path& home,
                                        const std::vector<std::string>& arguments,
                                        std::map<std::string, std::string> variables = {}) {
        std::vector<std::string> words = {"-u",
                                          "XDG_CONFIG_HOME",
                                          "-u",
                                          "XDG_DATA_HOME",
                                          "-u",
                                          "XDG_CACHE_HOME",
                                          "-C",
                                          workingFolder.string(),
                                          corvelle().string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        variables["HOME"] = home.string();
        variables["XDG_RUNTIME_DIR"] = (dir / "run").string();
        variables["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent";
        return std::make_unique<ChildProcess>("/usr/bin/env", words, variables);
    }

    static Run finish(ChildProcess& process) {
        Run result;
        result.output = process.readRest(std::chrono::minutes(4));
        result.status = process.exitStatus(std::chrono::minutes(4));
        result.errors = process.errorOutput();
        return result;
    }

    Run run(const fs::path& workingFolder, const fs::path& home, const std::vector<std::string>& arguments) {
        return finish(*start(workingFolder, home, arguments));
    }

    void SetUp() override {
        for (const char* folder : {"run", "a", "b", "home-a", "home-b"})
            fs::create_directories(dir / folder);
        fs::permissions(dir / "run", fs::perms::owner_all);
    }

    TempDir dir;
};

std::string lines(const fs::path& folder, const std::vector<Picture>& pictures) {
    std::string text;
    for (const Picture& picture : pictures)
        text += (folder / picture.path).string() + "\n";
    return text;
}

// Two runs from different working folders, with Qt's scale and a German locale in one of them and
// a user font configuration that turns hinting and sub-pixel smoothing on: the same files, in the
// same order, byte for byte; the user's home and runtime folder as they were.
TEST_F(SnapshotModeTest, TheSamePicturesOnEveryRun) {
    testing::writeFile(dir / "home-b/.config/fontconfig/fonts.conf", R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
    <edit name="autohint" mode="assign"><bool>true</bool></edit>
    <edit name="rgba" mode="assign"><const>rgb</const></edit>
    <edit name="antialias" mode="assign"><bool>false</bool></edit>
  </match>
  <alias><family>Inter</family><prefer><family>DejaVu Serif</family></prefer></alias>
</fontconfig>
)");
    const auto homeA = tree(dir / "home-a"), homeB = tree(dir / "home-b");

    // Both at once, which also shows that two runs share nothing. The first: a folder named after
    // the switch, relative to the working folder.
    const auto firstProcess = start(dir / "a", dir / "home-a", {"--render-snapshots", "shots"},
                                    {{"QT_SCALE_FACTOR", "1"}, {"LANG", "en_US.UTF-8"}});
    // No folder after the switch (the next argument begins with "--"): build/snapshots, and the
    // other switches do nothing.
    const auto secondProcess =
        start(dir / "b", dir / "home-b", {"--overlay-demo", "--render-snapshots", "--onboarding"},
              {{"QT_SCALE_FACTOR", "2"},
               {"QT_FONT_DPI", "144"},
               {"QT_STYLE_OVERRIDE", "windows"},
               {"QT_QPA_PLATFORMTHEME", "gtk3"},
               {"LANG", "de_DE.UTF-8"},
               {"LC_ALL", "de_DE.UTF-8"},
               {"XDG_CURRENT_DESKTOP", "KDE"}});
    const Run first = finish(*firstProcess), second = finish(*secondProcess);
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(second.status, 0) << second.errors;

    const std::vector<Picture> pictures = allPictures();
    const fs::path shotsA = dir / "a/shots", shotsB = dir / "b/build/snapshots";
    EXPECT_EQ(first.output, lines(shotsA, pictures));
    EXPECT_EQ(second.output, lines(shotsB, pictures));
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.path);
        const QByteArray a = contents(shotsA / picture.path);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == contents(shotsB / picture.path)) << "the two runs drew different pictures";
        const QImage image = QImage::fromData(a, "PNG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), picture.width.value_or(image.width()));
        EXPECT_EQ(image.height(), picture.height.value_or(image.height()));
        EXPECT_EQ(image.width() % 2, 0);
        EXPECT_EQ(image.height() % 2, 0);
    }
    // A few pixels of each family: onboarding's three window buttons; the paper of a settings page
    // and the tray panel, light and dark; the overlay's flat backdrop.
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.path);
        const QImage image = QImage::fromData(contents(shotsA / picture.path), "PNG");
        const bool dark = picture.path.ends_with("-dark.png");
        if (picture.path.starts_with("onboarding/")) {
            const QColor red = pixel(image, 20, 14), yellow = pixel(image, 40, 14),
                         green = pixel(image, 60, 14);
            EXPECT_TRUE(red.red() > 200 && red.green() < 140 && red.blue() < 140) << red.name().toStdString();
            EXPECT_TRUE(yellow.red() > 200 && yellow.green() > 160 && yellow.blue() < 110)
                << yellow.name().toStdString();
            EXPECT_TRUE(green.green() > 160 && green.red() < 110 && green.blue() < 120)
                << green.name().toStdString();
        } else if (picture.path.starts_with("settings/home") ||
                   picture.path.starts_with("settings/menubar-on")) {
            const QColor paper = pixel(image, 3, image.height() / 4.0);
            EXPECT_EQ(paper.lightness() > 128, !dark) << paper.name().toStdString();
        } else if (picture.path.starts_with("overlay/")) {
            const QColor backdrop = pixel(image, 2, 2);
            EXPECT_NEAR(backdrop.red(), dark ? 28 : 230, 1);
            EXPECT_EQ(backdrop.red(), backdrop.green());
            EXPECT_EQ(backdrop.red(), backdrop.blue());
        }
    }
    // Nothing but the pictures was written.
    EXPECT_EQ(tree(shotsA).size(), tree(shotsB).size());
    EXPECT_EQ(tree(dir / "a").size(), tree(shotsA).size() + 1);
    EXPECT_EQ(tree(dir / "b").size(), tree(shotsB).size() + 2);
    EXPECT_EQ(tree(dir / "home-a"), homeA);
    EXPECT_EQ(tree(dir / "home-b"), homeB);
    EXPECT_TRUE(tree(dir / "run").empty()) << "no instance was claimed";
}

// The first failure ends the run: its message on standard error, status 1, nothing on standard
// output, and the pictures written before it stay.
TEST_F(SnapshotModeTest, AFailureStopsTheRunAndKeepsWhatWasWritten) {
    const fs::path out = dir / "a/out";
    const std::vector<Picture> pictures = allPictures();
    // The second picture's file cannot be written: a folder is in its place.
    const fs::path blocked = out / pictures[1].path;
    fs::create_directories(blocked);
    const Run result = run(dir / "a", dir / "home-a", {"--render-snapshots", out.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "Snapshot rendering failed: Could not write the file \u201C" + blocked.string() +
                                 "\u201D: Is a directory.\n");
    EXPECT_TRUE(fs::is_regular_file(out / pictures[0].path));
    EXPECT_FALSE(fs::exists(out / pictures[2].path));

    // A folder that cannot be made at all.
    testing::writeFile(dir / "a/file", "x");
    const Run blockedFolder = run(dir / "a", dir / "home-a", {"--render-snapshots", "file/shots"});
    EXPECT_EQ(blockedFolder.status, 1);
    EXPECT_TRUE(blockedFolder.errors.starts_with(
        "Snapshot rendering failed: Could not create the folder \u201C" + (dir / "a/file/shots").string()))
        << blockedFolder.errors;
}

// Only regular files are written: a named pipe in a picture's place is refused at once (it held
// the run for ever), and a folder name that is not UTF-8 is refused rather than read as another.
TEST_F(SnapshotModeTest, APipeOrAFolderNameThatIsNotUTF8IsRefusedWithoutWaiting) {
    const fs::path out = dir / "a/out";
    const std::vector<Picture> pictures = allPictures();
    const fs::path pipe = out / pictures[1].path;
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Run piped = run(dir / "a", dir / "home-a", {"--render-snapshots", out.string()});
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.output, "");
    EXPECT_EQ(piped.errors, "Snapshot rendering failed: Could not write the file \u201C" + pipe.string() +
                                "\u201D: it is not a regular file.\n");
    EXPECT_TRUE(fs::is_fifo(pipe));

    const std::string latin1 = "sch\xF6n";
    const Run strange = run(dir / "a", dir / "home-a", {"--render-snapshots", latin1});
    EXPECT_EQ(strange.status, 1);
    EXPECT_TRUE(strange.errors.starts_with("Snapshot rendering failed: Could not create the folder"))
        << strange.errors;
    EXPECT_TRUE(strange.errors.ends_with(": its name is not UTF-8.\n")) << strange.errors;
    // Neither the folder as given nor the one Qt would have read instead.
    EXPECT_FALSE(fs::exists(dir / "a" / latin1));
    EXPECT_FALSE(fs::exists(dir / "a/sch\uFFFDn"));
}

// The shipped program carries nothing of the test platform.
TEST(SnapshotModeProgram, HoldsNoScriptedPlatformSymbol) {
    const std::string command = "nm -C '" + corvelle().string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    const std::regex scripted(
        R"(corvelle::(ManualClock|ScriptedPlatform|ScriptedAccessibility|ScriptedAppearance|ScriptedClipboard|)"
        R"(ScriptedGlobalHotKeys|ScriptedKeyboard|ScriptedSchemeHandlerRegistry|ScriptedScreenGeometry|)"
        R"(ScriptedSecretStore|ScriptedSingleInstance|ScriptedWebAuthentication)\b)");
    char line[4096];
    int symbols = 0;
    std::vector<std::string> found;
    while (std::fgets(line, sizeof line, pipe.get())) {
        ++symbols;
        if (std::regex_search(line, scripted))
            found.emplace_back(line);
    }
    EXPECT_GT(symbols, 1000);
    EXPECT_TRUE(found.empty()) << found.front();
}

} // namespace
} // namespace corvelle
