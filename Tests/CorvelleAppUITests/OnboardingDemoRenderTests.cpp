#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterScene.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoScene.h"
#include "KitTestSupport.h"

#include <QPainter>

namespace corvelle {
namespace {

// Each frame a scene can be pinned at, light and dark, painted for people to look at (kit-renders)
// and checked to draw something on the paper it stands on.
template <typename Timeline, typename Scene, typename... Pinned>
void renderPinned(const std::string& name, double height, Pinned... pinned) {
    testing::ensureGuiApp();
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor paper = Theme::paper().resolved(appearance);
        Timeline timeline(pinned...);
        timeline.setSnapshotMode(true);
        Scene scene(timeline);
        timeline.appear();
        scene.follow(std::nullopt, {}, false, true);
        QImage image(QSize(748 + 80, int(height) + 80) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(paper);
        QPainter painter(&image);
        painter.translate(40, 40);
        scene.paint(painter, {}, {appearance, true});
        painter.end();
        testing::keep(image, name + (appearance == Appearance::dark ? "-dark" : "-light"));
        int drawn = 0, sampled = 0;
        for (int y = 0; y < image.height(); y += 16)
            for (int x = 0; x < image.width(); x += 16, ++sampled)
                drawn += image.pixelColor(x, y) != paper;
        EXPECT_GT(drawn, sampled / 5) << name;
    }
}

TEST(OnboardingDemoRender, LiveDemoSceneAtEveryPhase) {
    for (int raw = 0; raw <= 8; ++raw)
        renderPinned<OnboardingLiveDemoTimeline, OnboardingLiveDemoScene>(
            "onboarding-live-scene-" + std::to_string(raw), OnboardingLiveDemoScene::height,
            *OnboardingDemoPhases::fromRawValue(raw));
}

TEST(OnboardingDemoRender, AgentsSceneAtEveryPhase) {
    for (int raw = 0; raw <= 8; ++raw)
        renderPinned<OnboardingAgentsTimeline, OnboardingAgentsScene>(
            "onboarding-agents-scene-" + std::to_string(raw), OnboardingAgentsScene::height,
            *OnboardingAgentPhases::fromRawValue(raw));
}

TEST(OnboardingDemoRender, BeforeAfterSceneAtItsBeats) {
    const std::vector<std::pair<int, OnboardingEditProgress>> cases = {
        {0, OnboardingEditProgress::reset()},      {1, OnboardingEditProgress::reset()},
        {1, {1, false, 0, false, false}},          {0, {4, true, 5, false, false}},
        {2, OnboardingEditProgress::settledAt(5)}, {4, {5, true, INT_MAX, true, true}},
    };
    int k = 0;
    for (const auto& [example, progress] : cases)
        renderPinned<OnboardingBeforeAfterTimeline, OnboardingBeforeAfterScene>(
            "onboarding-before-after-scene-" + std::to_string(k++), 420, example, progress);
}

} // namespace
} // namespace corvelle
