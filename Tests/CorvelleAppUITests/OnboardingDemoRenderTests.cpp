#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/QtApp.h"

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

std::filesystem::path renderFolder() {
    const char* build = std::getenv("CORVELLE_BUILD_DIR");
    std::filesystem::path folder =
        std::filesystem::path(build && *build ? build : ".") / "onboarding-renders";
    std::filesystem::create_directories(folder);
    return folder;
}

void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((renderFolder() / (name + ".png")).string()));
}

TEST(OnboardingDemoRender, LiveDemoScene) {
    testing::ensureGuiApp();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (int raw = 0; raw <= 8; ++raw) {
            OnboardingLiveDemoTimeline timeline(*OnboardingDemoPhases::fromRawValue(raw));
            timeline.setSnapshotMode(true);
            OnboardingLiveDemoScene scene(timeline);
            timeline.appear();
            scene.follow(std::nullopt, {}, false, true);
            QImage image(QSize(748 + 80, 316 + 80) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(appearance == Appearance::dark ? QColor(0x1E, 0x20, 0x26) : QColor(0xF4, 0xEF, 0xE5));
            QPainter painter(&image);
            painter.translate(40, 40);
            scene.paint(painter, {}, {appearance, true});
            painter.end();
            save(image,
                 "live-scene-" + std::to_string(raw) + (appearance == Appearance::dark ? "-dark" : "-light"));
        }
    }
}

TEST(OnboardingDemoRender, AgentsScene) {
    testing::ensureGuiApp();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (int raw = 0; raw <= 8; ++raw) {
            OnboardingAgentsTimeline timeline(*OnboardingAgentPhases::fromRawValue(raw));
            timeline.setSnapshotMode(true);
            OnboardingAgentsScene scene(timeline);
            timeline.appear();
            scene.follow(std::nullopt, {}, false, true);
            QImage image(QSize(748 + 80, 316 + 80) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(appearance == Appearance::dark ? QColor(0x1E, 0x20, 0x26) : QColor(0xF4, 0xEF, 0xE5));
            QPainter painter(&image);
            painter.translate(40, 40);
            scene.paint(painter, {}, {appearance, true});
            painter.end();
            save(image, "agents-scene-" + std::to_string(raw) +
                            (appearance == Appearance::dark ? "-dark" : "-light"));
        }
    }
}

TEST(OnboardingDemoRender, BeforeAfterScene) {
    testing::ensureGuiApp();
    const std::vector<std::pair<int, OnboardingEditProgress>> cases = {
        {0, OnboardingEditProgress::reset()},      {1, OnboardingEditProgress::reset()},
        {1, {1, false, 0, false, false}},          {0, {4, true, 5, false, false}},
        {2, OnboardingEditProgress::settledAt(5)}, {4, {5, true, INT_MAX, true, true}},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        int k = 0;
        for (const auto& [example, progress] : cases) {
            OnboardingBeforeAfterTimeline timeline(example, progress);
            timeline.setSnapshotMode(true);
            OnboardingBeforeAfterScene scene(timeline);
            timeline.appear();
            scene.follow(std::nullopt, {}, false, true);
            QImage image(QSize(748 + 80, 420 + 80) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(appearance == Appearance::dark ? QColor(0x1E, 0x20, 0x26) : QColor(0xF4, 0xEF, 0xE5));
            QPainter painter(&image);
            painter.translate(40, 40);
            scene.paint(painter, {}, {appearance, true});
            painter.end();
            save(image, "before-after-scene-" + std::to_string(k++) +
                            (appearance == Appearance::dark ? "-dark" : "-light"));
        }
    }
}

} // namespace
} // namespace corvelle
