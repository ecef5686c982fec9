#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingSwapView.h"
#include "CorvelleAppUI/Onboarding/Components/OnboardingText.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingNavigationBar.h"
#include "CorvelleAppUI/Onboarding/OnboardingPage.h"
#include "CorvelleAppUI/Onboarding/OnboardingProgressDots.h"
#include "CorvelleAppUI/Onboarding/OnboardingView.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingPermissionStep.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingWelcomeStep.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "CorvelleUIKit/LayerCache.h"
#include "OnboardingTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <array>

namespace corvelle {
namespace {

using Step = OnboardingStep;
using testing::keep;
using testing::near;
using testing::pixelAt;

class OnboardingViewTest : public testing::OnboardingTest {};

TEST_F(OnboardingViewTest, WelcomeHasNoBarReturnSeesItWorkAndTheBarFollowsTheFlow) {
    int finishes = 0;
    OnboardingView* view = show([&] { ++finishes; });
    EXPECT_EQ(view->size(), QSize(860, 600));
    EXPECT_FALSE(view->isNavigationBarShown());
    EXPECT_FALSE(view->navigationBar()->isVisible());
    auto* welcome = qobject_cast<OnboardingWelcomeStep*>(view->page());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->geometry(), QRect(0, 34, 860, 566)); // no bar, no bottom padding

    pressReturn(view);
    EXPECT_EQ(view->flow().step(), Step::beforeAfter);
    EXPECT_TRUE(view->isNavigationBarShown());
    EXPECT_EQ(view->page()->geometry(), QRect(0, 34, 860, 502));
    OnboardingNavigationBar* bar = view->navigationBar();
    EXPECT_EQ(bar->geometry(), QRect(0, 536, 860, 64));
    EXPECT_TRUE(bar->backButton()->isEnabled());
    EXPECT_EQ(bar->primaryButton()->label().accessibleText(), "Continue");
    EXPECT_EQ(bar->secondaryButton(), nullptr);
    // The dots stay in the middle of the bar.
    EXPECT_NEAR(bar->dots()->geometry().center().x(), 430, 1);

    // The old page is hidden at once and deleted once the event loop turns.
    QPointer<QWidget> old(welcome);
    EXPECT_TRUE(old && !old->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());

    pressReturn(view); // Continue
    pressReturn(view);
    EXPECT_EQ(view->flow().step(), Step::agents);
    bar->backButton()->trigger();
    EXPECT_EQ(view->flow().step(), Step::liveDemo);
    bar->backButton()->trigger();
    bar->backButton()->trigger();
    EXPECT_EQ(view->flow().step(), Step::welcome);
    settle();
    EXPECT_FALSE(view->navigationBar()->isVisible()); // left with the fade and the drop
    EXPECT_EQ(finishes, 0);
}

TEST_F(OnboardingViewTest, EachPageStartsAfreshForTheKeyboardWithItsControlsBeforeTheBars) {
    agentControl.reset();
    OnboardingView* view = show({}, Step::signIn);
    view->window()->show();
    QApplication::setActiveWindow(view->window());
    OnboardingNavigationBar* bar = view->navigationBar();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view->window()) << "the window holds the focus, on no control";

    // Tab in the window: the sign-in page's first button, before anything of the bar.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(view->window(), &tab);
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(view->page()->isAncestorOf(first)) << first->metaObject()->className();

    // The focus on Back (where Qt puts it when the page disables its focused control), then the
    // page moves on by itself: Return must go forward, not back.
    bar->backButton()->setFocus(Qt::TabFocusReason);
    view->flow().advance();
    EXPECT_EQ(view->flow().step(), Step::connectAgents);
    // The focus on the window, on no control, and not on the nameless view either.
    EXPECT_EQ(QApplication::focusWidget(), view->window());
    pressReturn(view);
    EXPECT_EQ(view->flow().step(), Step::finish);
}

TEST_F(OnboardingViewTest, TabGoesFromBackToTheStepsOwnButtonsThenTheDots) {
    agentControl.reset();
    OnboardingView* view = show({}, Step::signIn);
    view->window()->show();
    QApplication::setActiveWindow(view->window());
    settle();
    OnboardingNavigationBar* bar = view->navigationBar();
    ASSERT_NE(bar->secondaryButton(), nullptr);
    // The controls Tab reaches after Back, in order (the disabled Continue is passed over).
    std::vector<QWidget*> after;
    for (QWidget* widget = bar->backButton()->nextInFocusChain();
         after.size() < 2 && widget != bar->backButton(); widget = widget->nextInFocusChain())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(view))
            after.push_back(widget);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], bar->secondaryButton()) << after[0]->accessibleName().toStdString();
    EXPECT_TRUE(bar->dots()->isAncestorOf(after[1]));
}

TEST_F(OnboardingViewTest, OnlyDotsThatMoveTheFlowAreTabStopsAfterTheBarsButtons) {
    OnboardingView* view = show({}, Step::agents);
    view->window()->show();
    settle();
    OnboardingNavigationBar* bar = view->navigationBar();
    // The bar's Tab stops from Back on, by name.
    const auto barStops = [&] {
        QStringList names;
        QWidget* widget = bar->backButton();
        do {
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(view) &&
                bar->isAncestorOf(widget))
                names << QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
            widget = widget->nextInFocusChain();
        } while (widget != bar->backButton());
        return names;
    };
    const QString primary =
        QAccessible::queryAccessibleInterface(bar->primaryButton())->text(QAccessible::Name);
    EXPECT_EQ(barStops(), (QStringList{"Back", primary, "Step 1 of 8", "Step 2 of 8", "Step 3 of 8"}))
        << "the current step's dot and those of steps never reached do nothing";
    // Back to the third step: the fourth, reached before, now moves the flow.
    bar->dots()->dot(Step::liveDemo)->trigger();
    settle();
    const QStringList back = barStops();
    EXPECT_TRUE(back.endsWith("Step 4 of 8") && !back.contains("Step 3 of 8"))
        << back.join(", ").toStdString();
}

TEST_F(OnboardingViewTest, DotsJumpOnlyToReachedStepsAndSayWhichStepTheyAre) {
    OnboardingView* view = show({}, Step::agents);
    OnboardingProgressDots* dots = view->navigationBar()->dots();
    const std::array<QRectF, 8> frames = OnboardingProgressDots::frames(Step::agents);
    // 7 apart, a group's first dot 9 further, the current one 24 wide.
    EXPECT_EQ(frames[1].left() - frames[0].right(), 16);
    EXPECT_EQ(frames[2].left() - frames[1].right(), 7);
    EXPECT_EQ(frames[3].width(), 24);
    EXPECT_EQ(frames[4].left() - frames[3].right(), 16);
    EXPECT_EQ(frames[7].left() - frames[6].right(), 16);

    QAccessibleInterface* third = QAccessible::queryAccessibleInterface(dots->dot(Step::liveDemo));
    EXPECT_EQ(third->text(QAccessible::Name), "Step 3 of 8");
    EXPECT_FALSE(third->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(dots->dot(Step::agents))->state().selected);

    dots->dot(Step::finish)->trigger(); // never reached
    EXPECT_EQ(view->flow().step(), Step::agents);
    dots->dot(Step::agents)->trigger(); // the current one
    EXPECT_EQ(view->flow().step(), Step::agents);
    third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->flow().step(), Step::liveDemo);
    EXPECT_EQ(view->flow().direction(), -1);
    EXPECT_TRUE(third->state().selected);
    EXPECT_EQ(view->flow().furthestStep(), Step::agents);
    dots->dot(Step::agents)->trigger(); // still reached
    EXPECT_EQ(view->flow().step(), Step::agents);

    // Drawn: the current dot in the accent, earlier ones darker than later ones.
    settle();
    const QImage image = WidgetSnapshot::render(view->window(), 2);
    const QPointF origin = dots->mapTo(view->window(), QPoint(0, 0));
    const auto at = [&](Step step) {
        return pixelAt(image, origin + dots->frameAt(step, platform.clock().now()).center());
    };
    EXPECT_TRUE(near(at(Step::agents), Theme::accent().light, 3));
    EXPECT_LT(at(Step::welcome).lightness(), at(Step::finish).lightness());
}

TEST_F(OnboardingViewTest, PageTransitionsSlideInFromTheSideMovedToWhileTheOldPageBlursAway) {
    OnboardingView* view = show({}, Step::beforeAfter);
    view->flow().advance();
    QWidget* page = view->page();
    ASSERT_EQ(view->leavingPages().size(), 1u);
    QWidget* leaving = view->leavingPages().front();
    auto entering = [&] { return OnboardingBlurSlideEffect::find(page)->value(); };
    auto going = [&] { return OnboardingBlurSlideEffect::find(leaving)->value(); };
    EXPECT_EQ(entering(), (OnboardingBlurSlideModifier{90, 0, 18, 0, 1}));
    EXPECT_EQ(going(), OnboardingBlurSlideModifier::identity());

    // Frame by frame along the gentle spring: the new page slides left and sharpens, the old one
    // fades and shrinks in place.
    double x = 90, opacity = 1;
    for (int frame = 0; frame < 20; ++frame) {
        advance(1.0 / 60);
        EXPECT_LE(entering().x, x + 1e-9) << frame;
        EXPECT_LE(going().opacity, opacity + 1e-9) << frame;
        EXPECT_EQ(going().x, 0);
        x = entering().x;
        opacity = going().opacity;
    }
    EXPECT_LT(going().scale, 1);
    EXPECT_GT(going().blur, 0);
    keep(WidgetSnapshot::render(view->window()), "onboarding-page-transition");
    settle();
    EXPECT_TRUE(view->leavingPages().empty());
    EXPECT_EQ(entering(), OnboardingBlurSlideModifier::identity());

    // Back: from the left.
    view->flow().back();
    page = view->page();
    EXPECT_EQ(entering(), (OnboardingBlurSlideModifier{-90, 0, 18, 0, 1}));

    // Under reduce motion, a plain fade.
    EnvironmentScope::on(view->window()).setReduceMotion(true);
    settle();
    view->flow().advance();
    page = view->page();
    leaving = view->leavingPages().back();
    EXPECT_EQ(entering(), OnboardingBlurSlideModifier::fade());
    advance(0.2);
    EXPECT_EQ(entering().x, 0);
    EXPECT_EQ(entering().blur, 0);
    EXPECT_EQ(going().scale, 1);
    EXPECT_GT(entering().opacity, 0);
    advance(0.16);
    EXPECT_EQ(entering(), OnboardingBlurSlideModifier::identity()); // ease-in-out over 0.35 s
}

TEST_F(OnboardingViewTest, InstalledButtonsShowBusyTitleOnlyAndSecondary) {
    OnboardingView* view = show({}, Step::liveDemo);
    OnboardingNavigationBar* bar = view->navigationBar();
    int primaryRuns = 0, secondaryRuns = 0;
    view->flow().setPrimaryOverride(
        OnboardingPrimaryAction{"Signing in", "arrow.right", true, true, [&] { ++primaryRuns; }});
    const ButtonLabel busy = bar->primaryButton()->label();
    ASSERT_EQ(busy.parts.size(), 2u);
    EXPECT_EQ(busy.parts[0].kind, LabelPart::Kind::spinner);
    EXPECT_EQ(busy.parts[1].value, "Signing in");
    EXPECT_FALSE(bar->primaryButton()->isEnabled());
    pressReturn(view);
    bar->primaryButton()->trigger();
    EXPECT_EQ(primaryRuns, 0);

    view->flow().setPrimaryOverride(
        OnboardingPrimaryAction{"Finish", std::nullopt, true, false, [&] { ++primaryRuns; }});
    ASSERT_EQ(bar->primaryButton()->label().parts.size(), 1u);
    pressReturn(view);
    EXPECT_EQ(primaryRuns, 1);

    view->flow().setSecondaryAction(OnboardingSecondaryAction{"Set up later", [&] { ++secondaryRuns; }});
    ASSERT_NE(bar->secondaryButton(), nullptr);
    EXPECT_EQ(bar->secondaryButton()->label().accessibleText(), "Set up later");
    const OnboardingBlurSlideModifier popping =
        OnboardingBlurSlideEffect::find(bar->secondaryButton())->value();
    EXPECT_EQ(popping.scale, 0.9);
    EXPECT_EQ(popping.opacity, 0);
    settle();
    bar->secondaryButton()->trigger();
    EXPECT_EQ(secondaryRuns, 1);

    // A step change clears both: the default Continue and no secondary button.
    view->flow().advance();
    EXPECT_EQ(bar->secondaryButton(), nullptr);
    EXPECT_EQ(bar->primaryButton()->label().accessibleText(), "Continue");
}

TEST_F(OnboardingViewTest, ContinueOnFinishCompletesBeforeRunningOnFinish) {
    bool completedWhenFinished = false;
    OnboardingView* view =
        show([&] { completedWhenFinished = AppSettings::shared().hasCompletedOnboarding(); }, Step::finish);
    view->flow().setPrimaryOverride(std::nullopt);
    view->navigationBar()->primaryButton()->trigger();
    EXPECT_TRUE(completedWhenFinished);
}

TEST_F(OnboardingViewTest, AnOverridePageStandsForEveryStepWhileTheBarFollowsTheFlow) {
    int made = 0;
    OnboardingView* view = show({}, Step::beforeAfter, [&](OnboardingFlow& flow) {
        ++made;
        return new OnboardingPage(flow);
    });
    EXPECT_EQ(made, 1);
    view->flow().advance();
    EXPECT_EQ(made, 2);
    EXPECT_EQ(view->flow().step(), Step::liveDemo);
    EXPECT_TRUE(view->navigationBar()->dots()->dot(Step::liveDemo)->accessibleState().selected);
}

TEST_F(OnboardingViewTest, WelcomeRotatesItsSituationsAndStopsWhenLeft) {
    const QStringList expected{"For the ask to your manager.", "For the email your AI drafted.",
                               "For the overdue invoice.", "For the email to your professor.",
                               "For the update to the whole team."};
    EXPECT_EQ(OnboardingWelcomeStep::situations(), expected);

    OnboardingView* view = show();
    auto* welcome = qobject_cast<OnboardingWelcomeStep*>(view->page());
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->situationLine()->text(), expected[0]);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(welcome->situationLine());
    EXPECT_EQ(line->text(QAccessible::Name), expected.join(' '));

    advance(2.39);
    EXPECT_EQ(welcome->situationIndex(), 0);
    advance(0.01);
    EXPECT_EQ(welcome->situationIndex(), 1);
    EXPECT_EQ(welcome->situationLine()->text(), expected[1]);
    for (int i = 0; i < 4; ++i) {
        advance(2.4);
        EXPECT_EQ(welcome->situationIndex(), (i + 2) % 5);
    }
    EXPECT_EQ(welcome->situationIndex(), 0); // after the last, the first again

    // Everything has floated in; the page draws its wordmark and button.
    settle();
    const QImage image = WidgetSnapshot::render(view->window(), 1);
    keep(image, "onboarding-welcome-light");
    EXPECT_EQ(image.size(), QSize(860, 600));

    const int shown = welcome->situationIndex();
    view->flow().advance();
    advance(10);
    EXPECT_EQ(welcome->situationIndex(), shown); // hidden: no more turns
}

TEST_F(OnboardingViewTest, WelcomeStandsStillInSnapshotsAndCrossFadesUnderReduceMotion) {
    OnboardingView* still =
        show({}, Step::welcome, {}, [](EnvironmentScope& scope) { scope.set(onboardingSnapshotMode, true); });
    auto* welcome = qobject_cast<OnboardingWelcomeStep*>(still->page());
    advance(10);
    EXPECT_EQ(welcome->situationIndex(), 0);
    for (QWidget* child : welcome->findChildren<QWidget*>()) {
        if (OnboardingBlurSlideEffect* effect = OnboardingBlurSlideEffect::find(child)) {
            EXPECT_EQ(effect->value(), OnboardingBlurSlideModifier::identity());
        }
    }

    OnboardingView* calm =
        show({}, Step::welcome, {}, [](EnvironmentScope& scope) { scope.setReduceMotion(true); });
    auto* page = qobject_cast<OnboardingWelcomeStep*>(calm->page());
    advance(2.4);
    EXPECT_EQ(page->situationIndex(), 1);
    auto* swap = page->findChild<OnboardingSwapView*>();
    ASSERT_EQ(swap->leaving().size(), 1u);
    advance(0.1);
    const OnboardingBlurSlideModifier going =
        OnboardingBlurSlideEffect::find(swap->leaving().front())->value();
    EXPECT_EQ(going.y, 0);
    EXPECT_EQ(going.blur, 0);
    EXPECT_LT(going.opacity, 1);
}

// While the user reads a page, the window's quiet frames make the next one, hidden, and draw it
// once off screen: Continue shows that very page, its life (its buttons) starting only then, and
// the frames of its way in find every picture it draws made.
TEST_F(OnboardingViewTest, EachLeavingPageShowsThePictureOfItsOwnPageWhateverLeftBefore) {
    // Pages each showing a square of its own colour in a place of its own, in the order they are
    // made, on nothing: every picture differs, and what one left behind would show in the next.
    const std::array<QColor, 5> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    int made = 0;
    OnboardingView* view = show({}, Step::beforeAfter, [&](OnboardingFlow& flow) {
        auto* page = new OnboardingPage(flow);
        auto* square = new QWidget(page);
        QPalette palette = square->palette();
        palette.setColor(QPalette::Window, colours[std::size_t(made) % colours.size()]);
        square->setPalette(palette);
        square->setAutoFillBackground(true);
        square->setGeometry(made * 100, made * 50, 100, 100);
        ++made;
        return page;
    });
    view->window()->show();
    settle();
    // What a leaving picture shows, drawn as the page it stands for draws itself on nothing.
    const auto pictureOf = [](QWidget* widget) {
        const double ratio = widget->devicePixelRatioF();
        QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto shown = [&](QWidget* leaving) {
        OnboardingBlurSlideEffect* effect = OnboardingBlurSlideEffect::find(leaving);
        effect->setEnabled(false);
        const QImage image = pictureOf(leaving);
        effect->setEnabled(true);
        return image;
    };
    // Twice: the second time into the memory the pictures before left once their pages had gone.
    for (int round = 0; round < 2; ++round) {
        const QImage first = pictureOf(view->page());
        view->flow().advance();
        ASSERT_EQ(view->leavingPages().size(), 1u);
        EXPECT_TRUE(shown(view->leavingPages().front()) == first) << round;
        // The next page leaves while the first one still does: each shows its own.
        advance(0.1);
        OnboardingBlurSlideEffect::find(view->page())->setValue({});
        const QImage second = pictureOf(view->page());
        view->flow().advance();
        ASSERT_EQ(view->leavingPages().size(), 2u);
        EXPECT_TRUE(shown(view->leavingPages().front()) == first) << round;
        EXPECT_TRUE(shown(view->leavingPages().back()) == second) << round;
        EXPECT_FALSE(first == second) << round;
        settle();
    }
}

// A widget that notes whether its drawing reached the picture it was drawn into.
class LandingProbe : public QWidget {
public:
    using QWidget::QWidget;
    bool landed = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::red);
        const auto* picture = dynamic_cast<const QImage*>(painter.paintEngine()->paintDevice());
        const QPoint pixel = painter.deviceTransform().map(QPointF(rect().center())).toPoint();
        landed = landed ||
                 (picture && picture->rect().contains(pixel) && picture->pixel(pixel) == qRgb(255, 0, 0));
    }
};

TEST_F(OnboardingViewTest, ARehearsedPartIsDrawnIntoItsPicture) {
    // What a rehearsal draws is made only where it lands in its picture: a part away from the
    // page's corner, whole or cut, by itself or with the whole page around it.
    const struct {
        const char* name;
        QRect part;
    } cases[] = {
        {"the whole page", QRect(0, 0, 300, 200)},
        {"the part itself", QRect(150, 80, 60, 40)},
        {"a part around it", QRect(120, 60, 150, 100)},
        {"a part holding half of it", QRect(170, 0, 130, 200)},
    };
    for (const double ratio : {1.0, 2.0})
        for (const auto& c : cases) {
            QWidget page;
            page.resize(300, 200);
            auto* probe = new LandingProbe(&page);
            probe->setGeometry(150, 80, 60, 40);
            OnboardingView::rehearse(&page, c.part, QWidget::DrawChildren, ratio);
            EXPECT_TRUE(probe->landed) << c.name << " at " << ratio;
        }
}

TEST_F(OnboardingViewTest, TheNextPageIsMadeWhileThisOneIsReadAndItsWayInDrawsNothingNew) {
    OnboardingView* view = show({}, Step::agents);
    view->window()->show();
    settle();
    FrameDriver& driver = FrameDriver::of(view);
    for (int frame = 0; frame < 100 && driver.preparationsWaiting() > 0; ++frame) {
        driver.frame();
        QCoreApplication::sendPostedEvents(&driver);
    }
    ASSERT_EQ(driver.preparationsWaiting(), 0u);
    const auto made = view->findChildren<OnboardingPermissionStep*>();
    ASSERT_EQ(made.size(), 1u);
    OnboardingPermissionStep* next = made.front();
    EXPECT_FALSE(next->isVisible());
    EXPECT_FALSE(next->hasAppeared());
    EXPECT_FALSE(view->flow().primaryOverride().has_value()) << "its buttons wait for it to show";

    view->flow().advance();
    EXPECT_EQ(view->page(), next);
    EXPECT_TRUE(next->hasAppeared());
    // The frame that shows it: the page it leaves is drawn (its picture made, to blur and fade),
    // the new page not yet.
    QImage previous = WidgetSnapshot::render(view->window());
    const quint64 drawn = LayerCache::picturesDrawn();
    int moved = 0;
    for (int frame = 0; frame < 40; ++frame) {
        advance(1.0 / 60);
        const QImage image = WidgetSnapshot::render(view->window());
        moved += image != previous;
        previous = image;
    }
    EXPECT_GT(moved, 30) << "frames of the way in";
    EXPECT_EQ(LayerCache::picturesDrawn(), drawn);
}

} // namespace
} // namespace corvelle
