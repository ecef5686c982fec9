/*
 * Checks the settings widgets by where their parts land after layout, which colours come out in a
 * rendered image, and what the accessibility interface reports. A test that reads geometry first
 * puts its widgets in a window and has it sized, since positions mean nothing until layout has
 * run. Colours are then sampled from a WidgetSnapshot image at points worked out from those
 * positions. Where something moves, the test steps time with advance() and renders again, so a
 * roll or pulse is seen at a known moment. Static size, text and timing functions are called
 * directly, without a window.
 */
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/ActivitySpinner.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsAnimatedNumber.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsKeyCaps.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusDot.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/FrameDriver.h"
#include "KitTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// Long enough to wrap beside a switch: a 760 window gives a 680 column, and after 52 on the left,
// 14 on the right and a 38 wide switch at most 576 is left for a line.
const QString longText =
    "Review your text when you pause typing. Corvelle learns your typing speed to pick the "
    "moment. When off, only Ctrl+Alt+P asks for a suggestion, and nothing else happens at all.";

class ComponentTest : public testing::KitTest {
protected:
    // The page every component sits on, in a window `width` wide laid out at its full height.
    SettingsPage* page(QWidget* content, Appearance appearance = Appearance::light, int width = 760) {
        auto* made = new SettingsPage("Behavior", "Decide when Corvelle speaks up.");
        made->addWidget(content);
        QWidget* w = window(made, appearance);
        // Has to come before sizing. A scrolling page keeps its body in a scroll area, so the
        // fitted height would no longer be the content's, and the tests that measure to the page's
        // bottom edge rely on that.
        EnvironmentScope::on(w).set(settingsPageScrolls, false);
        WidgetSnapshot::sizeToFit(w, width);
        return made;
    }
    // The widget's rectangle in the ancestor's coordinates, valid once layout has run; the
    // ancestor must be a parent at some level, as mapTo requires. QRect::right() and bottom() name
    // the last pixel inside, so callers add 1 to get the edge itself.
    static QRect in(QWidget* widget, QWidget* ancestor) {
        return QRect(widget->mapTo(ancestor, QPoint()), widget->size());
    }
};

// The two groups differ in what would call for a header: the first has neither title nor
// accessory, the second has an accessory but still no title. The accessory alone must therefore be
// enough to create one.
TEST_F(ComponentTest, GroupsShowAHeaderOnlyForATitleOrAnAccessory) {
    auto* bare = new SettingsGroup(std::nullopt, std::nullopt);
    bare->addWidget(new SettingsRow(std::nullopt, Theme::accent(), "Plain", std::nullopt));
    auto* accessory = new PaintedButton(ButtonLabel::text("Clear"), BrandLinkButtonStyle());
    auto* withAccessory = new SettingsGroup(std::nullopt, QString("Footer"), accessory);
    withAccessory->addWidget(new SettingsRow(std::nullopt, Theme::accent(), "Row", std::nullopt));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bare);
    layout->addWidget(withAccessory);
    // Lays out the whole column; the positions compared below are not set before this call.
    page(column);

    EXPECT_EQ(bare->header(), nullptr);
    EXPECT_EQ(bare->card()->y(), 0); // the card is the group's first element
    ASSERT_NE(withAccessory->header(), nullptr);
    // Pushed to the trailing edge, inside the header's 4 pt padding.
    EXPECT_EQ(in(accessory, withAccessory).right() + 1, withAccessory->width() - 4);
    EXPECT_EQ(withAccessory->card()->y(), withAccessory->header()->height() + 8);
    ASSERT_NE(withAccessory->footerLabel(), nullptr);
    // bottom() is the card's last row, so 1 more reaches its lower edge and the further 8 is the
    // gap, equal to the one between header and card.
    EXPECT_EQ(withAccessory->footerLabel()->y(), withAccessory->card()->geometry().bottom() + 1 + 8);
}

// Three rows cover the layouts that matter: title only, tile with a short detail and a switch, and
// the same with a detail too long for one line. Sharing one group gives them the same width, so
// their offsets can be compared directly.
TEST_F(ComponentTest, RowsPlaceTileTextsAndTrailingView) {
    auto* group = new SettingsGroup(QString("Suggestions"), std::nullopt);
    auto* plain = new SettingsRow(std::nullopt, Theme::accent(), "No tile", std::nullopt);
    auto* toggle = new ToggleSwitch("Suggest automatically");
    auto* tiled = new SettingsRow(QString("wand.and.sparkles"), Theme::accent(), "Suggest automatically",
                                  QString("Short."), toggle);
    auto* wrapped = new SettingsRow(QString("wand.and.sparkles"), Theme::accent(), "Long", longText,
                                    new ToggleSwitch("Long"));
    group->addWidget(plain);
    group->addWidget(new SettingsDivider(52));
    group->addWidget(tiled);
    group->addWidget(new SettingsDivider(52));
    group->addWidget(wrapped);
    SettingsPage* p = page(group);
    keep(WidgetSnapshot::render(p->window()), "rows");

    // Without a tile the texts start at the padding; the title alone is centred in 50 pt.
    EXPECT_EQ(plain->height(), 50);
    EXPECT_EQ(in(plain->titleLabel(), plain).left(), 14);
    // The tolerance of 1 absorbs integer rounding: a title 16 high at y 17 covers rows 17 to 32,
    // and QRect gives its centre as 24, not 25.
    EXPECT_NEAR(in(plain->titleLabel(), plain).center().y(), 25, 1);
    // With a tile: 14 + 26 + 12, which a divider inset by 52 lines up with.
    EXPECT_EQ(in(tiled->titleLabel(), tiled).left(), 52);
    EXPECT_EQ(in(toggle, tiled).right() + 1, tiled->width() - 14);
    // A long detail wraps and the row grows.
    const int oneLine = QFontMetrics(wrapped->detailLabel()->font()).height();
    // Two line heights prove that the label wrapped; the next check proves that the row made room
    // for it and did not clip it at the 50 minimum.
    EXPECT_GE(wrapped->detailLabel()->height(), 2 * oneLine);
    EXPECT_GT(wrapped->height(), 50 + oneLine);
}

// Samples the divider's single row on both sides of its inset of 52: x 50.5 must still show the
// bare card, x 60.5 the rule blended over the card. The halves aim at pixel centres.
TEST_F(ComponentTest, DividerLeavesItsInsetEmpty) {
    auto* group = new SettingsGroup(std::nullopt, std::nullopt);
    auto* divider = new SettingsDivider(52);
    group->addWidget(new SettingsRow(std::nullopt, Theme::accent(), "A", std::nullopt));
    group->addWidget(divider);
    group->addWidget(new SettingsRow(std::nullopt, Theme::accent(), "B", std::nullopt));
    SettingsPage* p = page(group);
    const QImage image = WidgetSnapshot::render(p->window());
    const QPoint at = divider->mapTo(p->window(), QPoint());
    const QColor card = Theme::card().light;
    EXPECT_EQ(divider->height(), 1);
    EXPECT_TRUE(near(pixelAt(image, at + QPointF(50.5, 0.5)), card));
    // The rule colour is composited over the card before comparing, because the image holds only
    // the blended result; the tolerance of 2 allows for rounding in that blend.
    EXPECT_TRUE(near(pixelAt(image, at + QPointF(60.5, 0.5)), over(Theme::cardRule().light, card), 2));
}

// The widths fall above, on and below the point where the limit starts to bite. 1000 gives a 680
// column with 160 at each side, 752 gives exactly 680 with 36 at each side, and 600 gives 528,
// again with 36.
TEST_F(ComponentTest, PageColumnIsAtMost680WideAndCentred) {
    for (const int width : {1000, 752, 600}) {
        auto* content = new SettingsGroup(QString("Group"), std::nullopt);
        SettingsPage* p = page(content, Appearance::light, width);
        const QRect column = in(content, p);
        const int expectedWidth = std::min(680, width - 72);
        EXPECT_EQ(column.width(), expectedWidth) << width;
        EXPECT_EQ(column.left(), (width - expectedWidth) / 2) << width;
        // At its full height the page ends 36 pt under its content.
        EXPECT_EQ(p->height() - (column.bottom() + 1), 36) << width;
    }
}

// Renders the same page in both appearances and at two scales. The sample points stay in window
// coordinates at either scale; only the image size is expected to grow with it.
TEST_F(ComponentTest, PagesRenderLightAndDark) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        auto* group = new SettingsGroup(QString("Suggestions"), QString("A footer."));
        group->addWidget(new SettingsRow(
            QString("hand.raised.fill"), Theme::warning(), "Accessibility", QString("Lets Corvelle read."),
            new SettingsStatusPill("Allowed", Theme::good(), QString("checkmark"))));
        SettingsPage* p = page(group, appearance, 800);
        for (const double scale : {1.0, 2.0}) {
            const QImage image = WidgetSnapshot::render(p->window(), scale);
            keep(image, std::string("page-") + (appearance == Appearance::dark ? "dark" : "light"));
            EXPECT_EQ(image.size(), p->window()->size() * scale);
            EXPECT_TRUE(near(pixelAt(image, QPointF(5, 5)), Theme::paper().resolved(appearance)));
            const QRect card = in(group->card(), p->window());
            // Halfway across and 4 below the top edge, which keeps the sample away from the card's
            // corners and above the row's tile and texts.
            EXPECT_TRUE(near(pixelAt(image, card.topLeft() + QPointF(card.width() / 2.0, 4)),
                             Theme::card().resolved(appearance)));
            // The card's shadow, drawn below it by the overflow layer.
            const QColor below = pixelAt(image, QPointF(card.center().x(), card.bottom() + 1.5));
            // The tolerance is 0 because the shadow may be faint: the slightest difference from
            // the paper counts. The point, bottom() + 1.5, is the centre of the first row outside
            // the card.
            EXPECT_FALSE(near(below, Theme::paper().resolved(appearance), 0));
        }
    }
}

TEST_F(ComponentTest, KeyCapsPerLabelCompactOrNot) {
    // No labels must take no room at all, not a minimum cap or a stray gap.
    EXPECT_EQ(SettingsKeyCaps::sizeFor({}, false), QSizeF(0, 0));
    const auto compact = SettingsKeyCaps::capRects({"P", "P"}, true);
    ASSERT_EQ(compact.size(), 2u); // equal labels both drawn
    EXPECT_EQ(compact[0].size(), QSizeF(17, 17));
    // The first compact cap spans 0 to 17 and the gap is 2, so the second starts at 19. Regular
    // caps are 22 high with a gap of 4.
    EXPECT_EQ(compact[1].left(), 17 + 2);
    const auto regular = SettingsKeyCaps::capRects(ShortcutKeys::split(Shortcuts::reviewNow), false);
    ASSERT_EQ(regular.size(), 3u);
    EXPECT_EQ(regular[0].height(), 22);
    EXPECT_GT(regular[0].width(), 22); // "Ctrl" is wider than the minimum
    EXPECT_EQ(regular[2].width(), 22);
    EXPECT_EQ(regular[1].left(), regular[0].right() + 4);

    auto* caps = new SettingsKeyCaps(ShortcutKeys::split(Shortcuts::reviewNow), false);
    QWidget* w = window(caps, Appearance::dark, 4);
    WidgetSnapshot::sizeToFit(w);
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "keycaps-dark");
    // 2 in from the left edge and 11 down, half of the 22 height, so the sample hits the cap's
    // fill beside the label and not the label itself.
    EXPECT_TRUE(near(pixelAt(image, caps->geometry().topLeft() + QPointF(2, 11)), Theme::cardWell().dark, 2));
    // The spoken name spells out "Control" although the cap is drawn with the short "Ctrl", so it
    // can't be built by joining the cap labels.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(caps)->text(QAccessible::Name), "Control Alt P");
}

TEST_F(ComponentTest, StatusDotPulsesOnlyWhilePulsing) {
    struct Case {
        bool pulsing;
        double elapsed, scale, opacity;
    };
    // The cases at 1.799 and 1.8 sit on either side of the restart: just before it the halo is at
    // full size and invisible, and on it the cycle is back at its start. Without pulsing the
    // opacity is 0 however much time has passed.
    for (const Case& c : std::vector<Case>{
             {false, 0.9, 1, 0}, {true, 0, 1, 0.9}, {true, 1.8, 1, 0.9}, {true, 1.799, 2.4, 0}}) {
        const auto halo = SettingsStatusDot::halo(c.pulsing, c.elapsed);
        EXPECT_NEAR(halo.scale, c.scale, 0.01) << c.elapsed;
        EXPECT_NEAR(halo.opacity, c.opacity, 0.01) << c.elapsed;
    }
    // A linear run would be at exactly 1.7 and 0.45 here, the midpoints of 1 to 2.4 and 0.9 to 0,
    // so both strict comparisons fail if the easing is lost.
    const auto middle = SettingsStatusDot::halo(true, 0.9);
    EXPECT_GT(middle.scale, 1.7); // easing out: more than halfway at half time
    EXPECT_LT(middle.opacity, 0.45);

    auto* dot = new SettingsStatusDot(Theme::good(), false, 10);
    QWidget* w = window(dot, Appearance::light, 20, true);
    WidgetSnapshot::sizeToFit(w);
    const QPointF beside = dot->geometry().center() + QPointF(8, 0); // outside the dot, inside the ring
    const QColor paper = Theme::paper().light;
    advance(0.5);
    EXPECT_TRUE(near(pixelAt(WidgetSnapshot::render(w), beside), paper));
    dot->setPulsing(true);
    advance(0.5);
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "dot-pulsing");
    EXPECT_FALSE(near(pixelAt(image, beside), paper, 4));
    EXPECT_TRUE(near(pixelAt(image, dot->geometry().center()), Theme::good().light));
    // No time is advanced before the next render, so the halo must vanish at once and not fade out
    // or finish its cycle.
    dot->setPulsing(false);
    EXPECT_TRUE(near(pixelAt(WidgetSnapshot::render(w), beside), paper));
}

// Covers the text, the direction of the roll and the accessible name. The first expectations are
// built with the default locale, so they hold whatever the machine's grouping sign is.
TEST_F(ComponentTest, AnimatedNumberFormatsAndRollsWithTheChange) {
    EXPECT_EQ(SettingsAnimatedNumber::text(1234, "%"), QLocale().toString(1234) + "%");
    EXPECT_EQ(SettingsAnimatedNumber::text(-5, ""), QLocale().toString(-5));
    {
        // The default locale is shared by the whole process and has to be put back for later
        // tests. EXPECT_EQ carries on after a failure, so the restore is still reached; an ASSERT
        // here would return before it.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(SettingsAnimatedNumber::text(1234, "%"), "1,234%");
        QLocale::setDefault(previous);
    }

    // The ink's top and bottom rows mid-roll: growing values roll up, shrinking ones down.
    auto inkRows = [](const QImage& image) {
        // With no ink found the result stays at the image's height and -1. Ink is told by alpha
        // alone, so this only works on a window whose empty pixels render transparent.
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 60) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::make_pair(top, bottom);
    };
    auto* number = new SettingsAnimatedNumber(9, "");
    number->setFont(ThemedLabel::systemFont(20, QFont::DemiBold));
    QWidget* w = window(number, Appearance::light, 0);
    // Lets show() make the window visible to Qt without putting it on the desktop. The fixed size
    // and the delivered layout events then keep the number in one place, so that later changes in
    // its ink rows come from the roll alone.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    w->resize(80, 40);
    QCoreApplication::sendPostedEvents();
    const auto still = inkRows(WidgetSnapshot::render(w));
    number->setValue(10);
    advance(0.05);
    const auto rising = inkRows(WidgetSnapshot::render(w));
    EXPECT_LT(rising.first, still.first - 2);
    advance(2);
    // Compares a settled 10 with the settled 9 from before, which relies on the font's digits
    // sharing the same top and bottom rows.
    EXPECT_EQ(inkRows(WidgetSnapshot::render(w)), still);
    number->setValue(9);
    advance(0.05);
    const auto falling = inkRows(WidgetSnapshot::render(w));
    EXPECT_GT(falling.second, still.second + 2);
    // Read only 0.05 seconds into the roll: the accessible name already gives the new value and
    // does not wait for the animation.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(number)->text(QAccessible::Name), "9");
}

TEST_F(ComponentTest, PillAndIconTile) {
    auto* pill = new SettingsStatusPill("Allowed", Theme::good(), QString("checkmark"));
    auto* tile = new SymbolTile("hand.raised.fill", SymbolTile::Style::settings(26, Theme::warning()));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(pill);
    layout->addWidget(tile);
    QWidget* w = window(row, Appearance::light, 0, true);
    WidgetSnapshot::sizeToFit(w);
    const QSizeF pillSize = SettingsStatusPill::sizeFor("Allowed", QString("checkmark"));
    EXPECT_EQ(pill->size(), pillSize.toSize() + QSize(pillSize.width() > int(pillSize.width()),
                                                      pillSize.height() > int(pillSize.height())));
    EXPECT_GT(pillSize.width(), SettingsStatusPill::sizeFor("Allowed", std::nullopt).width() + 4);
    EXPECT_EQ(tile->size(), QSize(26, 26));
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "pill-tile");
    // Half the pill's height in from the left is past its rounded end, and 2 down is above the
    // text. The fill is the status colour at 13% opacity, hence the blend over paper.
    EXPECT_TRUE(near(pixelAt(image, in(pill, w).topLeft() + QPointF(pill->height() / 2.0, 2)),
                     over(Drawing::withAlpha(Theme::good().light, 0.13), Theme::paper().light), 2));
    EXPECT_TRUE(near(pixelAt(image, in(tile, w).topLeft() + QPointF(4, 13)), Theme::warning().light));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pill)->text(QAccessible::Name), "Allowed");
}

class SwitchTest : public testing::KitTest {};

// Follows one switch through its inputs. setOn(true) is silent, then space turns it off, the click
// turns it on and the accessibility action turns it off, which gives the flips false, true, false.
TEST_F(SwitchTest, FlipsBySpaceClickAndAccessibilityAndShowsTheValue) {
    auto* toggle = new ToggleSwitch("Suggest automatically");
    QWidget* w = window(toggle, Appearance::light, 8, true);
    WidgetSnapshot::sizeToFit(w);
    std::vector<bool> flips;
    QObject::connect(toggle, &ToggleSwitch::toggled, [&](bool on) { flips.push_back(on); });
    EXPECT_EQ(toggle->size(), QSize(38, 22));

    toggle->setOn(true); // a store's value: shown, not reported
    EXPECT_TRUE(flips.empty());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle, &press);
    QCoreApplication::sendEvent(toggle, &release);
    const QPointF middle(19, 11);
    QMouseEvent down(QEvent::MouseButtonPress, middle, toggle->mapToGlobal(middle), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    // The buttons argument is what is still held after the event, so it is NoButton on release
    // although the left button caused it.
    QMouseEvent up(QEvent::MouseButtonRelease, middle, toggle->mapToGlobal(middle), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(toggle, &down);
    QCoreApplication::sendEvent(toggle, &up);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Suggest automatically");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(flips, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(accessible->state().checked);

    const QColor paper = Theme::paper().light;
    const QPointF track =
        toggle->geometry().topLeft() + QPointF(6, 11); // left end, clear of the thumb at the right
    advance(2);
    QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "switch-off");
    // When off, the thumb rests at the left, so the track is sampled 6 from the right end instead.
    // The two seconds advanced before let the slide finish.
    EXPECT_TRUE(near(pixelAt(image, toggle->geometry().topLeft() + QPointF(32, 11)),
                     over(ToggleSwitch::trackColor(false, QColor(), Appearance::light), paper), 3));
    toggle->setOn(true);
    advance(2);
    image = WidgetSnapshot::render(w, 2);
    keep(image, "switch-on");
    EXPECT_TRUE(near(pixelAt(image, track), Theme::accent().light, 3));

    toggle->setEnabled(false);
    toggle->trigger();
    // Still the three flips from above: neither the silent setOn(true) nor a trigger on the
    // disabled switch may add one.
    EXPECT_EQ(flips.size(), 3u);
}

// On screen the knob slides on the window's frames; under reduce motion, and in snapshots, it
// stands at its end at once and asks for no frames.
TEST_F(SwitchTest, SlidesOnScreenAndStandsAtItsEndUnderReduceMotion) {
    const struct {
        const char* name;
        bool reduceMotion;
        bool snapshot;
        bool slides;
    } cases[] = {{"full motion", false, false, true},
                 {"reduce motion", true, false, false},
                 {"snapshot", false, true, false}};
    for (const auto& c : cases) {
        auto* toggle = new ToggleSwitch("Suggest automatically");
        QWidget* w = window(toggle, Appearance::light, 8, true);
        EnvironmentScope::on(w).setReduceMotion(c.reduceMotion);
        EnvironmentScope::on(w).setSnapshot(c.snapshot);
        w->setAttribute(Qt::WA_DontShowOnScreen);
        w->show();
        WidgetSnapshot::sizeToFit(w);
        toggle->setOn(true);
        // No time is advanced after setOn, so this is the very start of the change: a sliding knob
        // is still below 0.5, while one that doesn't animate must already be at exactly 1.
        const Clock::TimePoint now = platform.clock().now();
        WidgetSnapshot::render(w);
        if (c.slides) {
            EXPECT_LT(toggle->position(now), 0.5) << c.name;
            EXPECT_TRUE(FrameDriver::of(toggle).isFollowing(toggle)) << c.name;
        } else {
            EXPECT_EQ(toggle->position(now), 1) << c.name;
            EXPECT_FALSE(FrameDriver::of(toggle).isFollowing(toggle)) << c.name;
        }
    }
}

TEST_F(SwitchTest, SpinnerReportsBusy) {
    ActivitySpinner spinner;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&spinner);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_TRUE(accessible->state().busy);
    EXPECT_EQ(spinner.sizeHint(), QSize(16, 16));
    // The step follows from the time passed in and not from a stored counter, so it can be checked
    // without a running spinner. With false as the second argument the same moment gives step 0.
    EXPECT_EQ(ActivitySpinner::step(Clock::TimePoint(std::chrono::milliseconds(250)), true), 2);
    EXPECT_EQ(ActivitySpinner::step(Clock::TimePoint(std::chrono::milliseconds(250)), false), 0);
}

} // namespace
} // namespace corvelle
