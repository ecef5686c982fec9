/*
 * Tests the onboarding's accessibility page, and the settings picture it shows, against a scripted
 * desktop and clock. The page tests open it in a whole onboarding window, switch the scripted
 * trust and let time pass; the change reaches the page by polling or a refresh of
 * PermissionsManager and comes back as button titles, captions and recorded steps. The picture
 * tests put the illustration in a window of its own and check the timing of its demonstration, its
 * colours, and that nothing kept from an earlier frame shows after a change.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSettingsIllustration.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "OnboardingTestSupport.h"

namespace corvelle {
namespace {

using Step = OnboardingStep;
using testing::keep;
using testing::near;
using testing::pixelAt;

// Holds the view opened last and the steps its flow has moved to since. Call open before the title
// helpers or desktopSwitches, as the helpers read the view and the page does the polling.
class OnboardingPermissionTest : public testing::OnboardingTest {
protected:
    // The permission page in the window, with the desktop's accessibility as given.
    OnboardingPermissionStep* open(bool trusted,
                                   const std::function<void(EnvironmentScope&)>& configure = {}) {
        platform.trust().setTrusted(trusted);
        platform.trust().refresh();
        // The desktop's switch is turned by the test, not by the request.
        platform.trust().setRequestGrants(false);
        // Done after the trust is set and before the page is built, so the page starts from this
        // test's trust and not from a manager that saw an earlier one.
        PermissionsManager::setSharedForTesting(nullptr);
        view = show({}, Step::permission, {}, configure);
        // Connected once the view is open, so steps holds the moves made afterwards and not the
        // opening on permission.
        QObject::connect(&view->flow(), &OnboardingFlow::stepChanged,
                         [this](Step step) { steps.push_back(step); });
        return qobject_cast<OnboardingPermissionStep*>(view->page());
    }
    // The desktop's switch changes; the page's polling sees it within a second.
    void desktopSwitches(bool on) {
        platform.trust().setTrusted(on);
        advance(1);
    }
    QString primaryTitle() const { return view->navigationBar()->primaryAction().title; }
    // Empty when the flow has no secondary action, so a test can check for a missing button by
    // comparing with "".
    QString secondaryTitle() const {
        const auto& action = view->flow().secondaryAction();
        return action ? action->title : QString();
    }

    OnboardingView* view = nullptr;
    std::vector<Step> steps;
};

TEST_F(OnboardingPermissionTest, MissingAccessOffersToTurnItOnOrLater) {
    OnboardingPermissionStep* page = open(false);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->granted());
    EXPECT_EQ(primaryTitle(), "Turn On Accessibility");
    EXPECT_EQ(view->navigationBar()->primaryAction().systemImage, "power");
    EXPECT_EQ(secondaryTitle(), "Set up later");
    EXPECT_EQ(page->statusDetail(), "Not granted yet");
    EXPECT_EQ(page->caption(), "Turn On Accessibility flips this switch for the whole desktop.");
    EXPECT_FALSE(page->isSpinnerShown());

    // Later: on to sign-in, nothing asked of the desktop.
    view->navigationBar()->secondaryButton()->trigger();
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
    EXPECT_EQ(platform.trust().requests(), 0);
}

TEST_F(OnboardingPermissionTest, TheBrowserFlagIsNeverBrokenAcrossLines) {
    OnboardingPermissionStep* page = open(false);
    ASSERT_NE(page, nullptr);
    const QString flag = QStringLiteral("--force-renderer-accessibility");
    OnboardingText* note = nullptr;
    // The note is found by its content, so the test does not depend on where the page places it.
    for (auto* text : page->findChildren<OnboardingText*>())
        if (text->text().contains(flag))
            note = text;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->accessibleText(), note->text()) << "read as written";
    // The window's width, and every width the note could be given.
    std::vector<double> widths{double(note->width())};
    // Adds 200, 203 and so on up to 518. Small steps matter because a break inside the flag may
    // show at a few widths only, where the line happens to end within it.
    for (double width = 200; width <= 520; width += 3)
        widths.push_back(width);
    for (const double width : widths) {
        const QStringList lines = note->lines(width);
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(flag); }))
            << width << ": " << lines.join(" | ").toStdString();
        // Joined with no separator, so the space at a break has to stay in one of the two lines.
        EXPECT_EQ(lines.join(QString()), note->text()) << "nothing lost or added";
    }
}

TEST_F(OnboardingPermissionTest, TheGrantArrivingCelebratesAndMovesOnOnce1Point7SecondsLater) {
    OnboardingPermissionStep* page = open(false);
    // The request by itself grants nothing, since open turned setRequestGrants off. The page
    // therefore stays in its waiting state, with the spinner, until the desktop switches.
    view->navigationBar()->primaryButton()->trigger();
    EXPECT_EQ(platform.trust().requests(), 1);
    EXPECT_TRUE(page->requested());
    EXPECT_TRUE(page->isSpinnerShown());
    EXPECT_EQ(page->statusDetail(), "Waiting for the desktop to switch accessibility on…");
    EXPECT_FALSE(page->isCelebrating());

    desktopSwitches(true);
    EXPECT_TRUE(page->granted());
    EXPECT_TRUE(page->isCelebrating());
    EXPECT_EQ(page->burst(), 1);
    EXPECT_TRUE(page->hasPendingAdvance());
    EXPECT_FALSE(page->isSpinnerShown());
    EXPECT_EQ(page->statusDetail(), "Granted");
    EXPECT_EQ(page->caption(), "All set. Corvelle can now see the field you’re typing in.");
    EXPECT_EQ(primaryTitle(), "Continue");
    EXPECT_EQ(secondaryTitle(), "");
    // Fails only when the pointer is on a picture that is not yet granted. The demonstration keeps
    // running behind a granted picture, so pointerOnToggle alone may still be true here.
    EXPECT_FALSE(page->illustration()->pointerOnToggle() && page->illustration()->isGranted() == false);

    // Frame by frame to the advance: nothing moves before 1.7 s.
    for (int frame = 0; frame < 101; ++frame)
        advance(1.0 / 60); // 1.683 s
    EXPECT_TRUE(steps.empty());
    keep(WidgetSnapshot::render(view->window()), "onboarding-permission-celebrating-light");
    // The 101 frames made 1.683 s, and this brings the total to 1.700 s. The wait counts from the
    // poll that saw the grant, at the end of the second in desktopSwitches, and not from the
    // moment the trust was set.
    advance(0.017);
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
    advance(5);
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn}); // once
}

TEST_F(OnboardingPermissionTest, LeavingBeforeTheAdvanceCancelsItAndStopsPolling) {
    OnboardingPermissionStep* page = open(false);
    desktopSwitches(true);
    ASSERT_TRUE(page->hasPendingAdvance());
    // The user moves on while the automatic advance is still waiting. Were that wait not
    // cancelled, it would end during the 3 s below and carry the flow from signIn to
    // connectAgents, which would show as a second entry in steps.
    view->navigationBar()->primaryButton()->trigger(); // Continue within 1.7 s
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
    advance(3);
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});

    // Back on the page with access already there: no celebration, no advance.
    view->flow().back();
    // Fetched again because the flow left the step and came back; the earlier pointer belongs to
    // the first visit. The celebration is for access that arrives while the page is open, so
    // access found on opening only changes the button to Continue.
    auto* again = qobject_cast<OnboardingPermissionStep*>(view->page());
    EXPECT_TRUE(again->granted());
    EXPECT_FALSE(again->isCelebrating());
    EXPECT_EQ(primaryTitle(), "Continue");
    advance(3);
    EXPECT_EQ(steps, (std::vector<Step>{Step::signIn, Step::permission}));

    // Gone, the page no longer polls: a switch now is not seen until someone asks.
    view->flow().advance();
    platform.trust().setTrusted(false);
    advance(3);
    // The desktop now says false, yet the manager still answers true: nothing refreshed it in
    // those 3 s. A poll left running would have made this false.
    EXPECT_TRUE(PermissionsManager::shared().isAccessibilityGranted());
}

TEST_F(OnboardingPermissionTest, WithdrawnAfterTheCelebrationTheButtonsReturnAndTheAdvanceStillComes) {
    OnboardingPermissionStep* page = open(false);
    desktopSwitches(true);
    desktopSwitches(false); // 1 s after the grant
    EXPECT_EQ(primaryTitle(), "Turn On Accessibility");
    EXPECT_EQ(secondaryTitle(), "Set up later");
    EXPECT_EQ(page->statusDetail(), "Not granted yet");
    // Losing access brings the buttons and the status back but does not undo the celebration or
    // its wait. The 1 s already passed and the 0.7 s below make up the 1.7 s.
    EXPECT_TRUE(page->isCelebrating());
    advance(0.7);
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
}

TEST_F(OnboardingPermissionTest, ASecondGrantRestartsTheWait) {
    OnboardingPermissionStep* page = open(false);
    desktopSwitches(true);
    // Refreshes the manager directly instead of waiting for the next poll, so the moment of each
    // switch is exact.
    const auto switchNow = [&](bool on) {
        platform.trust().setTrusted(on);
        PermissionsManager::shared().refresh();
    };
    advance(0.5);
    switchNow(false);
    advance(0.5);
    switchNow(true); // 1 s after the first grant: a new 1.7 s from here
    EXPECT_EQ(page->burst(), 2);
    // The first grant's wait would have ended 0.7 s after the second grant. Still being on the
    // page after 1.69 s shows that the new wait replaced it and did not run beside it.
    advance(1.69);
    EXPECT_TRUE(steps.empty());
    advance(0.01);
    EXPECT_EQ(steps, std::vector<Step>{Step::signIn});
}

TEST_F(OnboardingPermissionTest, SnapshotLooksStandStillAndNeverCelebrate) {
    platform.trust().setTrusted(false);
    PermissionsManager::setSharedForTesting(nullptr);
    for (const bool granted : {true, false}) {
        // The page is built with its granted state handed in, so both looks can be shown whatever
        // the scripted desktop says.
        OnboardingView* still = show(
            {}, Step::permission,
            [granted](OnboardingFlow& flow) { return new OnboardingPermissionStep(flow, granted); },
            [](EnvironmentScope& scope) { scope.set(onboardingSnapshotMode, true); });
        auto* page = qobject_cast<OnboardingPermissionStep*>(still->page());
        EXPECT_EQ(page->granted(), granted);
        EXPECT_EQ(still->navigationBar()->primaryAction().title,
                  granted ? "Continue" : "Turn On Accessibility");
        // Expected in both rounds: in a still picture the pointer rests on the switch, granted or
        // not.
        EXPECT_EQ(page->illustration()->pointerOnToggle(), true);
        EXPECT_FALSE(page->illustration()->isDemonstrating());
        // The desktop is set to the opposite of what the page shows, and 2 s leaves time for a
        // poll. A page that followed the desktop here would change its look or start to celebrate.
        platform.trust().setTrusted(!granted);
        advance(2);
        EXPECT_FALSE(page->isCelebrating());
        EXPECT_EQ(page->granted(), granted);
        platform.trust().setTrusted(false);
    }
}

class OnboardingIllustrationTest : public testing::OnboardingTest {};

TEST_F(OnboardingIllustrationTest, DemonstrationCyclesThroughItsFiveChangesUntilItGoes) {
    auto* picture = new OnboardingSettingsIllustration(false);
    picture->setFixedWidth(350);
    QWidget* w = window(picture, Appearance::light, 20);
    WidgetSnapshot::sizeToFit(w);
    ASSERT_TRUE(picture->isDemonstrating());
    // One moment of the demonstration: the time since the row before, and what must hold then.
    struct Phase {
        double after;
        bool demoOn, pointer, pressed;
    };
    // Each wait of the cycle (0.8, 0.9, 0.12, 1.6, 1.2 s), twice.
    const std::vector<Phase> phases{{0, false, false, false},  {0.8, false, true, false},
                                    {0.9, false, true, true},  {0.12, true, true, false},
                                    {1.6, true, false, false}, {1.2, false, false, false},
                                    {0.8, false, true, false}};
    // The first row is the start, before any change. The pointer comes at 0.8 s, presses at 1.7 s,
    // lets go with the switch on at 1.82 s and leaves at 3.42 s; the switch goes off at 4.62 s.
    // The last row, at 5.42 s, is the pointer coming again in the second round.
    for (const Phase& phase : phases) {
        advance(phase.after);
        EXPECT_EQ(picture->demoOn(), phase.demoOn) << phase.after;
        EXPECT_EQ(picture->pointerOnToggle(), phase.pointer) << phase.after;
        EXPECT_EQ(picture->pressed(), phase.pressed) << phase.after;
    }
    // The pointer reaches the switch it is sent to.
    advance(0.9 - 0.01);
    // This is 0.01 s before the next press, so the pointer's way to the switch has to be finished
    // by then.
    EXPECT_NEAR(picture->pointerAmount(platform.clock().now()), 1, 0.01);
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "onboarding-settings-illustration-pointer");

    // Granted meanwhile: the switch shows on, the pointer goes, the cycles go on unseen.
    picture->setGranted(true);
    advance(1);
    EXPECT_DOUBLE_EQ(picture->switchPosition(platform.clock().now()), 1);
    EXPECT_TRUE(picture->isDemonstrating());

    w->hide();
    EXPECT_FALSE(picture->isDemonstrating());
    // Read after hiding, then compared 10 s later. A whole round takes 4.62 s, so a cycle still
    // running would have gone round twice in that time.
    const bool on = picture->demoOn();
    advance(10);
    EXPECT_EQ(picture->demoOn(), on);
}

TEST_F(OnboardingIllustrationTest, DrawsTheDesktopsGreysAndOutlinesOnlyTheSwitchCorvelleNeeds) {
    // The hyphen is U+2011, the non-breaking one, so the title cannot be split at it.
    EXPECT_EQ(OnboardingSettingsIllustration::sidebarTitles().front(), QString::fromUtf8("Wi\u2011Fi"));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        auto* picture = new OnboardingSettingsIllustration(true);
        picture->setFixedWidth(350);
        QWidget* w = window(picture, appearance, 30);
        // Set before the window is sized and drawn, so the picture is already still in the image
        // taken below.
        EnvironmentScope::on(w).set(onboardingSnapshotMode, true);
        WidgetSnapshot::sizeToFit(w);
        EXPECT_FALSE(picture->isDemonstrating()); // granted at once: no cycles
        const QImage image = WidgetSnapshot::render(w, 2);
        const bool dark = appearance == Appearance::dark;
        keep(image, std::string("onboarding-settings-illustration-") + (dark ? "dark" : "light"));
        // The picture's corner within the window. Adding it lets the points below be given in the
        // picture's own coordinates, whatever margin surrounds it.
        const QPointF origin = picture->mapTo(w, QPoint());
        const auto grey = [](double white) {
            return QColor::fromRgbF(float(white), float(white), float(white));
        };
        // Two points at the same height lie on different greys, close to each other: about 251 and
        // 244 of 255 in light, 31 and 26 in dark. A wide tolerance would no longer tell them
        // apart.
        EXPECT_TRUE(near(pixelAt(image, origin + QPointF(200, 240)), grey(dark ? 0.12 : 0.985), 2));
        EXPECT_TRUE(near(pixelAt(image, origin + QPointF(60, 240)), grey(dark ? 0.1 : 0.955), 2));
        // The outlined row's switch is on.
        const QRectF toggle = picture->outlinedSwitch();
        // The point lies near the left end of the switch, where one that is on shows its coloured
        // track and not its knob.
        EXPECT_TRUE(
            near(pixelAt(image, origin + toggle.topLeft() + QPointF(5, 7.5)), QColor(0x35, 0x84, 0xE4), 6));
    }
}

TEST_F(OnboardingIllustrationTest, WhatItKeepsBetweenFramesShowsEveryChangeOfLookSizeAndState) {
    // A picture drawn once, then changed, against a fresh one drawn still in the changed state:
    // the same pixels, or the first showed something it kept from before. Drawn at the window's
    // own ratio, so that what the window's frames kept is what the picture shows.
    struct Case {
        const char* name;
        // The state the picture is made with; the change may alter it afterwards.
        bool granted;
        bool still; // drawn as in a snapshot from the start
        std::function<void(OnboardingSettingsIllustration&, QWidget&)> change;
        // The look and width after the change, used for the fresh picture. They must match what
        // change does, or the comparison fails although nothing old was kept.
        Appearance appearance;
        int width;
    };
    const std::vector<Case> cases{
        {"dark", true, true,
         [](auto&, QWidget& w) { EnvironmentScope::on(&w).setAppearance(Appearance::dark); },
         Appearance::dark, 350},
        {"wider", true, true, [](auto& picture, QWidget&) { picture.setFixedWidth(420); }, Appearance::light,
         420},
        {"pointer comes", true, true, [](auto& picture, QWidget&) { picture.setGranted(false); },
         Appearance::light, 350},
        // The demonstration from its start (switch off, pointer away) until the pointer has turned
        // the switch on (0.8 + 0.9 + 0.12 s) and both have come to rest on it, before it leaves.
        {"switch turned on", false, false, [this](auto&, QWidget&) { advance(1.9); }, Appearance::light, 350},
    };
    // Returns the window along with the picture, as some changes go through the window's
    // environment and others through the picture.
    const auto shown = [&](bool granted, bool still, Appearance appearance, int width) {
        auto* picture = new OnboardingSettingsIllustration(granted);
        picture->setFixedWidth(width);
        QWidget* w = window(picture, appearance, 30);
        EnvironmentScope::on(w).set(onboardingSnapshotMode, still);
        WidgetSnapshot::sizeToFit(w);
        return std::pair{picture, w};
    };
    for (const Case& c : cases) {
        // The first drawing is light and 350 wide in each case, so that what it keeps belongs to
        // the look before the change.
        auto [picture, w] = shown(c.granted, c.still, Appearance::light, 350);
        const QImage before = WidgetSnapshot::render(w, 1);
        c.change(*picture, *w);
        // Lets the change's own movement come to rest, because the fresh picture is drawn at rest.
        // For "switch turned on" this makes 2.9 s since the start, still before the pointer leaves
        // at 3.42 s.
        advance(1);
        WidgetSnapshot::sizeToFit(w);
        const QImage after = WidgetSnapshot::render(w, 1);
        // isGranted is read after the change, so "pointer comes" is compared with a picture that
        // is not granted. Drawn still, such a picture has its switch on and the pointer resting
        // there, which is also where the demonstration stands in the last case.
        auto [fresh, freshWindow] = shown(picture->isGranted(), true, c.appearance, c.width);
        const QImage expected = WidgetSnapshot::render(freshWindow, 1);
        ASSERT_EQ(after.size(), expected.size()) << c.name;
        EXPECT_TRUE(after == expected) << c.name;
        // Guards the comparison above: if the change made no visible difference, a stale picture
        // would pass it as well.
        EXPECT_FALSE(after == before) << c.name;
        w->hide();
        freshWindow->hide();
    }
}

} // namespace
} // namespace corvelle
