// The desktop's colour scheme as its settings portal announces it (a portal of the test's own on
// the private session bus): the real corvelle's settings window and the overlay's suggestion card
// follow it both ways, whichever scheme they started in.
#include "CorvelleAppHarness.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvellePlatform/Linux/DesktopAppearance.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/FakeSettingsPortal.h"

namespace corvelle::testing {
namespace {

enum ColorScheme : uint { noPreference = 0, preferDark = 1, preferLight = 2 };

// The overlay's card as this process draws it, over the desktop's appearance read from the portal.
class CardOnThePortal {
public:
    CardOnThePortal() : previous_(Platform::current()), settings_(scripted_.defaults()) {
        // The views' clock and displays are the scripted ones; the appearance is the desktop's.
        Platform platform = scripted_.services();
        platform.appearance = std::make_shared<DesktopAppearance>();
        Platform::install(platform);
        overlay_ = std::make_unique<OverlayController>(store_, settings_, platform);
        overlay_->start();
        const TextContext field = OverlayDemo::context(
            QStringLiteral("i wanted to ask if you could send the report"), 340, scripted_.screens());
        store_.setPhase(SuggestionPhase::watching(field));
        store_.setIsCardOpen(true);
        store_.setPhase(SuggestionPhase::streaming(field, QStringLiteral("Could you send the report?")));
        // Until the card has come in.
        for (int frame = 0; frame < 30; ++frame) {
            scripted_.clock().advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
    }
    ~CardOnThePortal() {
        overlay_->stop();
        overlay_.reset();
        Platform::install(previous_);
    }

    // The card's surface beside its title.
    QColor surface() {
        const QImage image = overlay_->cardView()->renderCard(scripted_.clock().now(), 1);
        return image.pixelColor(26 + 300, 16 + 4);
    }

private:
    Platform previous_;
    ScriptedPlatform scripted_;
    AppSettings settings_;
    SuggestionStore store_;
    std::unique_ptr<OverlayController> overlay_;
};

bool isDark(const QColor& colour) {
    return colour.isValid() && colour.lightness() < 100;
}
bool isLight(const QColor& colour) {
    return colour.isValid() && colour.lightness() > 180;
}

TEST_F(CorvelleAppTest, TheSettingsWindowAndTheCardFollowTheDesktopsColourSchemeBothWays) {
    signIn();
    writeSettings({{"hasCompletedOnboarding", true}});
    for (const ColorScheme first : {noPreference, preferLight, preferDark}) {
        SCOPED_TRACE("started with color-scheme " + std::to_string(first));
        FakeSettingsPortal portal(desktop().sessionBusAddress(), first);
        ASSERT_EQ(portal.failure(), "");
        CardOnThePortal card;
        ChildProcess& corvelle = startServing();
        // A second start opens the settings window.
        EXPECT_EQ(startAgain(), 0);
        std::optional<ProgramWindow> window;
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& w : windows(corvelle.pid()))
                if (w.title.startsWith(QStringLiteral("Corvelle \u2013 ")))
                    window = w;
            return window.has_value();
        })) << corvelle.errorOutput();
        // The page's background, clear of the sidebar and the page's content.
        const QPoint probe = window->geometry.bottomRight() - QPoint(24, 24);
        // Both have read the scheme before the desktop changes it.
        ASSERT_TRUE(waitUntil([&] { return portal.colorSchemeReads() >= 2; }));

        const ColorScheme other = first == preferDark ? preferLight : preferDark;
        for (const ColorScheme scheme : {first, other, first}) {
            SCOPED_TRACE(scheme == preferDark ? "now dark" : "now light");
            if (scheme != portal.colorScheme())
                portal.setColorScheme(scheme);
            const auto shows = scheme == preferDark ? isDark : isLight;
            EXPECT_TRUE(waitUntil([&] { return shows(screenPixel(desktop().display(), probe)); }))
                << "the settings window shows "
                << screenPixel(desktop().display(), probe).name().toStdString() << "\nits output:\n"
                << corvelle.errorOutput();
            EXPECT_TRUE(waitUntil([&] { return shows(card.surface()); }))
                << "the card shows " << card.surface().name().toStdString();
        }
        ::kill(corvelle.pid(), SIGKILL);
        corvelle.exitStatus();
    }
}

} // namespace
} // namespace corvelle::testing
