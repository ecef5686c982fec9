/*
 * Checks how environment values are looked up, announced and used. A scope attached to a widget
 * holds values for it and everything below; a lookup climbs from the widget to the nearest scope
 * that sets the value, and ends at the platform or the value's default. Changes to a scope arrive
 * as events at the widgets below it, which Listener counts. The last test follows one such change
 * into SettingsPage, which rebuilds itself around its body when told whether to scroll.
 */
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleUIKit/Environment.h"
#include "KitTestSupport.h"

#include <QScrollArea>
#include <QScrollBar>

namespace corvelle {
namespace {

// Counts the environment changes a widget is told of.
class Listener : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    // Only counts and then hands the event on, so the widget behaves as a plain QWidget otherwise.
    // The type comes from a function call, so it is compared here and can't be a case label.
    bool event(QEvent* event) override {
        if (event->type() == EnvironmentScope::changeEventType())
            ++changes;
        return QWidget::event(event);
    }
};

class EnvironmentTest : public testing::KitTest {};

// The leaf has no scope of its own, so its values show the climb: appearance comes from middle,
// which hides root's dark, while the scrolling value passes through middle, which doesn't set it,
// and comes from root.
TEST_F(EnvironmentTest, TheNearestScopeThatSetsAValueWins) {
    QWidget root;
    auto* middle = new QWidget(&root);
    auto* leaf = new QWidget(middle);
    EnvironmentScope::on(&root).setAppearance(Appearance::dark);
    EnvironmentScope::on(&root).set(settingsPageScrolls, false);
    EnvironmentScope::on(middle).setAppearance(Appearance::light);
    EnvironmentScope::on(middle).set(settingsPermissionsOverride,
                                     SettingsPermissionsState{true, std::nullopt});

    const EnvironmentValues atLeaf = EnvironmentValues::at(leaf);
    EXPECT_EQ(atLeaf.appearance, Appearance::light);
    EXPECT_FALSE(EnvironmentValues::at(leaf, settingsPageScrolls));
    EXPECT_EQ(EnvironmentValues::at(leaf, settingsPermissionsOverride),
              (SettingsPermissionsState{true, std::nullopt}));
    const EnvironmentValues atRoot = EnvironmentValues::at(&root);
    EXPECT_EQ(atRoot.appearance, Appearance::dark);
    // Lookups never go downwards: what middle sets stays invisible at root.
    EXPECT_EQ(EnvironmentValues::at(&root, settingsPermissionsOverride), std::nullopt);
    EXPECT_EQ(&EnvironmentScope::on(middle), EnvironmentScope::find(middle));

    // A feature's value set to nothing further down still wins over one set above.
    EnvironmentScope::on(&root).set(settingsPermissionsOverride,
                                    SettingsPermissionsState{false, std::nullopt});
    // Setting nothing is not the same as leaving unset. If the two were confused, the leaf would
    // climb on and read root's {false, nullopt}.
    EnvironmentScope::on(middle).set(settingsPermissionsOverride, std::nullopt);
    EXPECT_EQ(EnvironmentValues::at(leaf, settingsPermissionsOverride), std::nullopt);
    EXPECT_EQ(EnvironmentValues::at(&root, settingsPermissionsOverride),
              (SettingsPermissionsState{false, std::nullopt}));
}

TEST_F(EnvironmentTest, UnsetValuesFollowThePlatform) {
    QWidget root;
    EnvironmentValues values = EnvironmentValues::at(&root);
    EXPECT_EQ(values.appearance, Appearance::light);
    EXPECT_FALSE(values.reduceMotion);
    EXPECT_FALSE(values.snapshot);
    EXPECT_TRUE(values.translucent);
    EXPECT_TRUE(EnvironmentValues::at(&root, settingsPageScrolls));
    EXPECT_FALSE(EnvironmentValues::at(&root, onboardingSnapshotMode));
    EXPECT_EQ(EnvironmentValues::at(&root, settingsPermissionsOverride), std::nullopt);
    EXPECT_EQ(values.clock, Platform::current().monotonic.get());
    EXPECT_TRUE(values.animates());

    platform.appearance().setPrefersDark(true);
    platform.appearance().setReduceMotion(true);
    // The values are a copy taken at the time of the call, so they must be read again to see the
    // platform's change.
    values = EnvironmentValues::at(&root);
    EXPECT_EQ(values.appearance, Appearance::dark);
    EXPECT_TRUE(values.reduceMotion);
    EXPECT_FALSE(values.animates());
}

// The counts are read straight after a change, with no event loop in between, so the events have
// to be delivered at once. The grandchild's total goes 1 for the appearance, 2 for the batch, 3
// for the page value and 4 for the platform.
TEST_F(EnvironmentTest, ChangesReachEveryWidgetBelowTheScope) {
    Listener root;
    auto* child = new Listener(&root);
    auto* grandchild = new Listener(child);
    EnvironmentScope::on(child).setAppearance(Appearance::dark);
    EnvironmentScope::on(child).setAppearance(Appearance::dark); // unchanged: no news
    EXPECT_EQ(root.changes, 0);
    EXPECT_EQ(child->changes, 1);
    EXPECT_EQ(grandchild->changes, 1);

    // Several values set at once are news once; a feature's value is news like the kit's.
    EnvironmentScope::on(child).batch([](EnvironmentScope& scope) {
        scope.setAppearance(Appearance::light);
        scope.setSnapshot(true);
        scope.setTranslucent(false);
    });
    EXPECT_EQ(grandchild->changes, 2);
    EXPECT_EQ(EnvironmentValues::at(grandchild).translucent, false);
    EnvironmentScope::on(child).set(settingsPageScrolls, false);
    EnvironmentScope::on(child).set(settingsPageScrolls, false);
    EXPECT_EQ(grandchild->changes, 3);

    // A desktop switching to dark reaches every window.
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.show();
    (void)EnvironmentValues::at(&root); // the platform's appearance is watched from here on
    platform.appearance().setPrefersDark(true);
    EXPECT_EQ(root.changes, 1);
    // The grandchild is told even though child's scope fixes its appearance to light: the news
    // goes to the whole window, whether or not the looked-up value differs.
    EXPECT_EQ(grandchild->changes, 4);
}

TEST_F(EnvironmentTest, APageScrollsUnlessTheEnvironmentSaysOtherwise) {
    auto* page = new SettingsPage("Behavior", "Decide when Corvelle speaks up.");
    QWidget* w = window(page);
    EXPECT_TRUE(page->scrolls());
    ASSERT_NE(page->scrollArea(), nullptr);
    EXPECT_EQ(page->scrollArea()->widget(), page->body());

    EnvironmentScope::on(w).set(settingsPageScrolls, false);
    EXPECT_FALSE(page->scrolls());
    // The same body moves between scroll area and page as the value flips, so its content survives
    // the switch. Outside the scroll area the page must also offer a height for its width, which
    // lets a window be fitted to it.
    EXPECT_EQ(page->body()->parentWidget(), page);
    EXPECT_TRUE(page->hasHeightForWidth());

    EnvironmentScope::on(w).set(settingsPageScrolls, true);
    EXPECT_TRUE(page->scrolls());

    // Scrolling, the column follows the view's width and the content's height runs past it.
    for (int k = 0; k < 12; ++k)
        page->addWidget(new ThemedLabel("A line of content that takes some room on the page.",
                                        ThemedLabel::systemFont(13), ForegroundStyle::inherited(), true));
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    w->resize(800, 300);
    // Adding labels and resizing leave layout requests in the queue; they have to be delivered
    // before the sizes below are final.
    QCoreApplication::sendPostedEvents();
    QScrollArea* scroll = page->scrollArea();
    // Measured against the viewport and not the scroll area, whose width may include the vertical
    // scroll bar.
    EXPECT_EQ(page->body()->width(), scroll->viewport()->width());
    EXPECT_GT(page->body()->height(), 300);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace corvelle
