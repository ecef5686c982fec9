/*
 * Renders the onboarding and settings scenes to PNG files in a temporary folder, then reads them
 * back and checks names, order, sizes and a few pixels. Each test first compares the returned
 * paths with the list built from the scene names, then opens every scene in both appearances.
 * Sizes are compared in pixels, twice the points, while pixels are sampled at positions in points.
 * Last come pairs of scenes that must differ, so that a renderer ignoring a scene's state would be
 * caught.
 */
#include "CorvelleAppUI/MainWindow/MainWindowSnapshots.h"
#include "CorvelleAppUI/Onboarding/OnboardingSnapshots.h"
#include "CorvellePlatform/Snapshot/SnapshotFiles.h"
#include "KitTestSupport.h"
#include "Support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <filesystem>

namespace corvelle {
namespace {

using testing::near;
using testing::pixelAt;

// The renderers over the scripted platform: every scene light and then dark, in order, at twice
// its points, into a folder they make; a second run replaces the files.
class SnapshotRenderersTest : public testing::KitTest {
protected:
    // The view stores are reset once the base fixture is up, so state left by an earlier test
    // cannot show in the pictures.
    void SetUp() override {
        KitTest::SetUp();
        testing::resetViewStores();
    }
    // Mirrors the set-up: the stores are reset while the base fixture's environment still stands.
    void TearDown() override {
        testing::resetViewStores();
        KitTest::TearDown();
    }

    // Builds the paths in the order render must return them: for "about", about-light.png and then
    // about-dark.png, before the next scene.
    static QStringList expected(const QString& folder, const QStringList& scenes) {
        QStringList paths;
        for (const QString& scene : scenes)
            for (const char* scheme : {"-light.png", "-dark.png"})
                paths.append(QDir(folder).filePath(scene + QString::fromLatin1(scheme)));
        return paths;
    }

    // A file that is missing or cannot be decoded gives a null image rather than an error, so
    // callers check the size or isNull first. The ratio of 2 leaves size() in pixels.
    static QImage picture(const QString& folder, const QString& scene, Appearance appearance) {
        QImage image(QDir(folder).filePath(SnapshotFiles::fileName(scene, appearance == Appearance::dark)));
        image.setDevicePixelRatio(2);
        return image;
    }

    testing::TempDir dir;
};

TEST_F(SnapshotRenderersTest, OnboardingWritesItsThirtySixScenesWithTheWindowButtons) {
    const QStringList scenes = OnboardingSnapshots::sceneNames();
    // Stops the test here if the count is off, which also keeps the index 16 below within the
    // list.
    ASSERT_EQ(scenes.size(), 36);
    EXPECT_EQ(scenes.first(), "01-welcome");
    EXPECT_EQ(scenes[16], "03-live-demo-card");
    EXPECT_EQ(scenes.last(), "08-finish-signed-out");
    // None of these nested folders exists yet, so render has to create the whole path.
    const QString folder = QString::fromStdString((dir / "made/on/the/way").string());
    const QStringList written = OnboardingSnapshots::render(folder, QSize(860, 600));
    EXPECT_EQ(written, expected(folder, scenes));

    for (const QString& scene : scenes)
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(scene.toStdString() + (appearance == Appearance::dark ? " dark" : " light"));
            const QImage image = picture(folder, scene, appearance);
            // 860 x 600 points at twice the scale.
            ASSERT_EQ(image.size(), QSize(1720, 1200));
            // The window buttons in the same place and colours in every picture, on the paper.
            const QColor paper = Theme::paper().resolved(appearance);
            // The buttons are sampled at x = 20, 40 and 60, y = 14. Each colour is laid over the
            // paper at alpha 230 of 255, so the expected pixel shifts with the appearance; a
            // difference of 4 is tolerated.
            const QColor buttons[] = {QColor(255, 94, 87), QColor(255, 189, 46), QColor(41, 201, 64)};
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(
                    near(pixelAt(image, QPointF(20 + 20 * k, 14)),
                         testing::over(QColor(buttons[k].red(), buttons[k].green(), buttons[k].blue(), 230),
                                       paper),
                         4))
                    << k;
            EXPECT_TRUE(near(pixelAt(image, QPointF(3, 40)), paper));
            // Four points from the right edge of the 860-point window, where the paper must still
            // show.
            EXPECT_TRUE(near(pixelAt(image, QPointF(856, 300)), paper));
        }
    // The two appearances differ, and the pinned frames of one step differ from one another.
    EXPECT_NE(picture(folder, "01-welcome", Appearance::light),
              picture(folder, "01-welcome", Appearance::dark));
    EXPECT_NE(picture(folder, "04-agents-drafting", Appearance::light),
              picture(folder, "04-agents-replied", Appearance::light));
    EXPECT_NE(picture(folder, "07-connect-agents", Appearance::light),
              picture(folder, "07-connect-agents-error", Appearance::light));
}

TEST_F(SnapshotRenderersTest, SettingsWritesItsTwentyFourScenesAtTheirSizes) {
    const QStringList scenes = MainWindowSnapshots::sceneNames();
    ASSERT_EQ(scenes.size(), 24);
    const QString folder = QString::fromStdString((dir / "settings").string());
    std::filesystem::create_directories(dir / "settings");
    // This is text and not a PNG, so if render left the old file in place, it would load as a null
    // image.
    testing::writeFile(dir / "settings/home-on-light.png", "old");
    const QStringList written = MainWindowSnapshots::render(folder);
    EXPECT_EQ(written, expected(folder, scenes));
    EXPECT_EQ(scenes.first(), "window-home");
    EXPECT_EQ(scenes.last(), "menubar-icons");

    for (const QString& scene : scenes)
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(scene.toStdString() + (appearance == Appearance::dark ? " dark" : " light"));
            const QImage image = picture(folder, scene, appearance);
            ASSERT_FALSE(image.isNull());
            // The order of the tests matters: "menubar-icons" also starts with "menubar-" and
            // would otherwise get 300 instead of 260.
            const int width = scene == "window-home"         ? 900
                              : scene == "menubar-icons"     ? 260
                              : scene.startsWith("menubar-") ? 300
                                                             : 644;
            EXPECT_EQ(image.width(), 2 * width);
            if (scene == "window-home")
                EXPECT_EQ(image.height(), 2 * 680);
            else if (scene == "menubar-icons")
                EXPECT_EQ(image.height(), 2 * 44);
            else
                EXPECT_GT(image.height(), 2 * 200);
            const QColor paper = Theme::paper().resolved(appearance);
            if (!scene.startsWith("window") && !scene.startsWith("menubar-icons")) {
                // The pixel height is halved to points before stepping 4 up from the bottom: an
                // image 500 pixels high is sampled at y = 246, near its lower left corner.
                EXPECT_TRUE(near(pixelAt(image, QPointF(4, image.height() / 2.0 - 4)), paper, 4));
            }
        }
    // Pages pinned to other states draw other pictures; the paused panel is not the one that is on.
    EXPECT_NE(picture(folder, "home-on", Appearance::light),
              picture(folder, "home-paused", Appearance::light));
    EXPECT_NE(picture(folder, "menubar-on", Appearance::light),
              picture(folder, "menubar-paused", Appearance::light));
    // Heights are compared instead of pixels, because a group that is left out makes the page
    // shorter or taller, not merely different.
    EXPECT_NE(picture(folder, "about", Appearance::light).height(),
              picture(folder, "about-no-updates", Appearance::light).height())
        << "the updates group shows only with an updater";
    // The page with the sample messages is taller than the one without any.
    EXPECT_GT(picture(folder, "agents", Appearance::light).height(),
              picture(folder, "agents-empty", Appearance::light).height());
    // The icon strip: four icons on the bar's colour, nothing at its ends.
    const QImage icons = picture(folder, "menubar-icons", Appearance::light);
    // The strip is 44 points high, so this is its middle row, 4 points in from the left end.
    EXPECT_TRUE(near(pixelAt(icons, QPointF(4, 22)), Theme::paper2().resolved(Appearance::light)));
}

} // namespace
} // namespace corvelle
