/*
 * Checks the look and behaviour of the painted buttons at two levels. The first tests call the
 * style functions directly and compare their colours, opacities and sizes with fixed tables; the
 * rest build real widgets, send them events and read pixels back from rendered images. The drawn
 * tests follow one path: put the button in a window, size it, send an event, let the animation
 * finish, render, then compare. State carries over from step to step within a test, so the order
 * of events is part of what is checked. The free helpers turn pixels into figures that can be
 * compared, such as an ink box, an OKLab triple or an opacity.
 */
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/MenuBarRowButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/ProminentButtonStyle.h"
#include "CorvelleUIKit/Drawing.h"
#include "KitTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

namespace corvelle {
namespace {

using testing::keep;
using testing::near;
using testing::over;
using testing::pixelAt;

// The hex value holds only red, green and blue, so full alpha is put in first and then replaced by
// the wanted opacity.
QColor rgba(uint32_t hex, double alpha) {
    QColor color(QRgb(0xFF000000 | hex));
    color.setAlphaF(float(alpha));
    return color;
}

// Used in failure messages and in the names of kept images. The switch has no default, so a
// compiler that checks enum switches can point here when a kind is added; a value outside the enum
// gives an empty string.
std::string name(BrandButtonKind kind) {
    switch (kind) {
    case BrandButtonKind::primary:
        return "primary";
    case BrandButtonKind::secondary:
        return "secondary";
    case BrandButtonKind::destructive:
        return "destructive";
    }
    return {};
}

std::string name(Appearance appearance) {
    return appearance == Appearance::dark ? "dark" : "light";
}

// The fill per kind, scheme and interaction state, with the colours the palette gives.
TEST(BrandButtonStyleTest, FillPerKindSchemeAndState) {
    struct Case {
        BrandButtonKind kind;
        Appearance appearance;
        // The position in this list is the number that interactionIndex returns, so the order must
        // stay in step with it.
        std::vector<QColor> byIndex; // idle, hovered, pressed
    };
    const std::vector<Case> cases{
        // Theme.accent mixed with black by 0, 0.1 and 0.2 in OKLab.
        {BrandButtonKind::primary,
         Appearance::light,
         {QColor(37, 69, 201), QColor(31, 59, 174), QColor(25, 49, 149)}},
        {BrandButtonKind::primary,
         Appearance::dark,
         {QColor(62, 98, 217), QColor(53, 84, 188), QColor(43, 71, 161)}},
        {BrandButtonKind::secondary,
         Appearance::dark,
         {rgba(0xF4EFE5, 0.07), rgba(0xF4EFE5, 0.12), rgba(0xF4EFE5, 0.17)}},
        {BrandButtonKind::secondary,
         Appearance::light,
         {rgba(0x131620, 0.045), rgba(0x131620, 0.085), rgba(0x131620, 0.13)}},
        {BrandButtonKind::destructive,
         Appearance::dark,
         {rgba(0xFF8D9C, 0.1), rgba(0xFF8D9C, 0.16), rgba(0xFF8D9C, 0.22)}},
        {BrandButtonKind::destructive,
         Appearance::light,
         {rgba(0xB4233C, 0.06), rgba(0xB4233C, 0.11), rgba(0xB4233C, 0.16)}},
    };
    struct State {
        bool enabled, hovered, pressed;
        int index;
    };
    // Pressing wins over hovering; a disabled button keeps the idle fill.
    const std::vector<State> states{{true, false, false, 0}, {true, true, false, 1},  {true, false, true, 2},
                                    {true, true, true, 2},   {false, true, false, 0}, {false, true, true, 0}};
    for (const Case& c : cases)
        for (const State& s : states) {
            // The index under test goes on into fill, while the expected colour is looked up with
            // the table's own index. A wrong index therefore fails here and, where the colours
            // differ, in the fill check as well.
            const int index = BrandButtonStyle::interactionIndex(s.enabled, s.hovered, s.pressed);
            EXPECT_EQ(index, s.index);
            const QColor fill = BrandButtonStyle::fill(c.kind, c.appearance, index);
            EXPECT_TRUE(near(fill, c.byIndex[size_t(s.index)], 1))
                << name(c.kind) << " " << name(c.appearance);
            // The animated form meets the same colours at the ends.
            const double hover = s.enabled && s.hovered ? 1 : 0, press = s.enabled && s.pressed ? 1 : 0;
            // With both flags set on an enabled button the amounts are hover 1 and press 1, and
            // the result must still be the pressed colour: press replaces the hover tint and does
            // not add to it. A disabled button passes 0 and 0 whatever its flags say, which leads
            // back to the idle fill.
            EXPECT_TRUE(near(BrandButtonStyle::fill(c.kind, c.appearance, hover, press),
                             c.byIndex[size_t(s.index)], 1));
        }
}

TEST(BrandButtonStyleTest, OutlineLabelScaleAndOpacity) {
    struct Case {
        BrandButtonKind kind;
        Appearance appearance;
        QColor outline;
        QColor label;
    };
    // The primary kind has no outline, written as a transparent colour; the other two take the
    // label's own ink at a low opacity.
    const std::vector<Case> cases{
        {BrandButtonKind::primary, Appearance::light, QColor(Qt::transparent), QColor(Qt::white)},
        {BrandButtonKind::primary, Appearance::dark, QColor(Qt::transparent), QColor(Qt::white)},
        {BrandButtonKind::secondary, Appearance::dark, rgba(0xF4EFE5, 0.16), QColor(0xF4, 0xEF, 0xE5)},
        {BrandButtonKind::secondary, Appearance::light, rgba(0x131620, 0.14), QColor(0x13, 0x16, 0x20)},
        {BrandButtonKind::destructive, Appearance::dark, rgba(0xFF8D9C, 0.3), QColor(0xFF, 0x8D, 0x9C)},
        {BrandButtonKind::destructive, Appearance::light, rgba(0xB4233C, 0.3), QColor(0xB4, 0x23, 0x3C)},
    };
    for (const Case& c : cases) {
        // Alpha is compared for every row, but the colour only where the outline is visible: at
        // alpha 0 the red, green and blue values have no effect on what is drawn.
        EXPECT_EQ(BrandButtonStyle::outline(c.kind, c.appearance).alpha(), c.outline.alpha());
        if (c.outline.alpha() > 0) {
            EXPECT_TRUE(near(BrandButtonStyle::outline(c.kind, c.appearance), c.outline, 1));
        }
        EXPECT_TRUE(near(BrandButtonStyle::labelColor(c.kind, c.appearance), c.label, 0));
    }
    // The first argument is whether the button is enabled and the second how far it is pressed,
    // from 0 to 1. The drawn tests below rely on the 0.97.
    EXPECT_DOUBLE_EQ(BrandButtonStyle::scale(true, 1), 0.97);
    EXPECT_DOUBLE_EQ(BrandButtonStyle::scale(false, 1), 1); // a disabled button does not shrink
    EXPECT_DOUBLE_EQ(BrandButtonStyle::opacity(true), 1);
    EXPECT_DOUBLE_EQ(BrandButtonStyle::opacity(false), 0.45);
    // The drawn tests take font size, side padding and height from these same metrics, so their
    // absolute values are pinned down only here.
    EXPECT_EQ(BrandButtonMetrics::of(BrandButtonSize::regular), (BrandButtonMetrics{12.5, 13, 28}));
    EXPECT_EQ(BrandButtonMetrics::of(BrandButtonSize::large), (BrandButtonMetrics{13.5, 16, 34}));
    EXPECT_EQ(BrandButtonMetrics::of(BrandButtonSize::extraLarge), (BrandButtonMetrics{16, 28, 46}));
}

TEST(BrandButtonStyleTest, LinkMenuRowAndSignInOpacities) {
    struct Link {
        bool enabled;
        double hover, press, opacity;
    };
    // The first row shows that disabled wins over hover and press together. The last two show that
    // press replaces hover: multiplying them would give 0.78 × 0.55 = 0.429, not 0.55.
    for (const Link& l : std::vector<Link>{{false, 1, 1, 0.45},
                                           {true, 0, 0, 1},
                                           {true, 1, 0, 0.78},
                                           {true, 1, 1, 0.55},
                                           {true, 0, 1, 0.55}})
        EXPECT_DOUBLE_EQ(BrandLinkButtonStyle::opacity(l.enabled, l.hover, l.press), l.opacity);

    // The arguments are enabled, hover amount and focus amount. Hover and focus lead to the same
    // 0.06, so a row reached by keyboard looks like one under the pointer.
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::highlightOpacity(true, 1, 0), 0.06);
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::highlightOpacity(true, 0, 0), 0);
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::highlightOpacity(false, 1, 1), 0);   // disabled: no highlight
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::highlightOpacity(true, 0, 1), 0.06); // the keyboard focus
    // Here the second argument is whether the row is pressed. Pressing fades the whole row to 0.7,
    // apart from the highlight behind it.
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::opacity(true, true), 0.7);
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::opacity(false, false), 0.45);
    EXPECT_DOUBLE_EQ(MenuBarRowButtonStyle::opacity(true, false), 1);

    // The Apple button inverts with the scheme: white with black text on dark, black with white
    // text on light. Fill and foreground have to change together or the label would vanish into
    // the button.
    EXPECT_EQ(AccountSignInButtons::appleFill(Appearance::dark), QColor(Qt::white));
    EXPECT_EQ(AccountSignInButtons::appleForeground(Appearance::dark), QColor(Qt::black));
    EXPECT_EQ(AccountSignInButtons::appleFill(Appearance::light), QColor(Qt::black));
    EXPECT_EQ(AccountSignInButtons::appleForeground(Appearance::light), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(AccountSignInButtons::opacity(true, true), 0.8);
    EXPECT_DOUBLE_EQ(AccountSignInButtons::opacity(true, false), 1);
    // Disabled takes precedence over the second flag: the result is 0.5, not 0.5 × 0.8 = 0.4.
    EXPECT_DOUBLE_EQ(AccountSignInButtons::opacity(false, true), 0.5);
}

// The label colour of each kind, as the house style names it.
QColor labelColour(BrandButtonKind kind, Appearance appearance) {
    // The secondary and destructive colours come from the theme, so the drawn checks follow the
    // palette; the literal values are held by OutlineLabelScaleAndOpacity above.
    switch (kind) {
    case BrandButtonKind::primary:
        return Qt::white;
    case BrandButtonKind::secondary:
        return Theme::ink().resolved(appearance);
    case BrandButtonKind::destructive:
        return Theme::del().resolved(appearance);
    }
    // Reached only by a value outside the enum; the result is then an invalid QColor.
    return {};
}

// Where a button's label left ink: the box of the pixels that differ clearly from the fill
// behind it, on the rows around the middle where the capsule's ends and outline stay out of
// the way, and how many of them are the label's own colour.
struct LabelInk {
    // In the coordinates of the rendered window, not of the button. It stays a default, invalid
    // rectangle when no ink is found, which is what callers test for.
    QRectF box; // in points
    // Counted in device pixels, so the number grows with the render scale; only whether it is
    // above zero carries over between scales.
    int inLabelColour = 0;
};

LabelInk labelInk(const QImage& image, const QRect& button, double fontSize, const QColor& background,
                  const QColor& colour) {
    // Button geometry is in points and the image in device pixels; this ratio converts one way for
    // the scan and back again for the box.
    const double s = image.devicePixelRatio();
    // Divided as a double, because an integer middle would sit half a point off for odd heights.
    const double middle = button.top() + button.height() / 2.0;
    // The band is 1.2 font sizes high and starts 4 points in from either side. For a regular
    // button, 28 high with 12.5 pt text, it reaches 7.5 above and below the middle, where the
    // rounded end of radius 14 has curved in by 14 − √(14² − 7.5²) ≈ 2.2 points. That is less than
    // 4, so the paper beyond the capsule is not taken for ink.
    const QRect pixels = QRectF(QPointF(button.left() + 4, middle - 0.6 * fontSize) * s,
                                QSizeF(button.width() - 8, 1.2 * fontSize) * s)
                             .toAlignedRect();
    LabelInk ink;
    // Starting from the opposite extremes lets the first ink pixel set all four sides, and leaves
    // left greater than right if there is none.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pixels within 40 of the fill count as background, so the faint outer edge of
            // antialiased glyphs does not widen the box.
            if (!near(c, background, 40)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            // Counted apart from the box test, with a much tighter tolerance: it proves that the
            // ink has the right colour and not merely that something was drawn. The cast turns the
            // comparison into 0 or 1.
            ink.inLabelColour += bool(near(c, colour, 12));
        }
    // The far pixels are inclusive, hence the + 1: a single pixel at scale 2 makes a box 0.5
    // points wide, not an empty one.
    if (left <= right)
        ink.box = QRectF(left / s, top / s, (right + 1 - left) / s, (bottom + 1 - top) / s);
    return ink;
}

// OKLab of an opaque sRGB colour: mixing with black by t scales all three by (1 − t).
std::array<double, 3> oklab(const QColor& colour) {
    // Undoes the sRGB transfer curve, since the matrix below is meant for linear light. Alpha is
    // ignored, so callers pass colours already laid over their background.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double r = linear(colour.redF()), g = linear(colour.greenF()), b = linear(colour.blueF());
    // The weights of each of these three sums add up to 1, so white gives 1, 1, 1 here and comes
    // out below as lightness 1 with both colour axes at 0; black gives 0 throughout. That zero is
    // why a mix with black is a plain scaling.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double t = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    // The order is lightness, then the two colour axes. Scaling all three alike keeps the ratio
    // between the axes, and with it the hue.
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * t,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * t,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * t};
}

// The opacity at which `ink` over `paper` gives `seen`, read on the channel where they differ most.
double opacityOver(const QColor& seen, const QColor& ink, const QColor& paper) {
    // Each row is one channel as seen, ink, paper; the indices 0, 1 and 2 below rely on that
    // order.
    const std::array<std::array<int, 3>, 3> channels{{{seen.red(), ink.red(), paper.red()},
                                                      {seen.green(), ink.green(), paper.green()},
                                                      {seen.blue(), ink.blue(), paper.blue()}}};
    // A wide gap between ink and paper makes 8-bit rounding matter least: one step over a gap of
    // 231 is about 0.004 of opacity, but over a gap of 20 it would be 0.05.
    const auto widest = std::max_element(channels.begin(), channels.end(), [](const auto& a, const auto& b) {
        return std::abs(a[1] - a[2]) < std::abs(b[1] - b[2]);
    });
    // Solves seen = paper + a × (ink − paper) for a. With paper 250, ink 19 and seen 220 that is
    // 30 / 231 ≈ 0.13. Ink and paper must differ in at least one channel, otherwise this is 0 / 0
    // and gives NaN.
    return double((*widest)[2] - (*widest)[0]) / double((*widest)[2] - (*widest)[1]);
}

// Events go straight to the widget through sendEvent, with no hit testing or window system
// between, so a test decides exactly what the button receives and in which order.
class ButtonTest : public testing::KitTest {
protected:
    // A shown, active window around the button, so that it can take the keyboard focus.
    QWidget* activeWindow(QWidget* content, Appearance appearance = Appearance::light) {
        // The margin of 12 leaves room for the focus ring, which reaches 3.5 points beyond the
        // button and would otherwise be cut off at the window's edge.
        QWidget* w = window(content, appearance, 12);
        WidgetSnapshot::sizeToFit(w);
        // Without an active window setFocus only notes the wish, and hasFocus stays false.
        QApplication::setActiveWindow(w);
        return w;
    }
    // Called after a change of state and before rendering, so that pixels are read at the end of
    // the hover and press animations and not part way through.
    void settle() { advance(2); }

    // As the pointer entering does: Qt marks the widget under the mouse, then tells it.
    static void hover(QWidget* widget) {
        // A hand-made enter event does not set this attribute, so it is set here first, before the
        // event handler can ask for it. No helper undoes it: a button once hovered stays so for
        // the rest of its test, including while pressed.
        widget->setAttribute(Qt::WA_UnderMouse);
        QEnterEvent enter(QPointF(2, widget->height() / 2.0), QPointF(), QPointF());
        QCoreApplication::sendEvent(widget, &enter);
    }
    // The position is in the widget's own coordinates and may lie outside it, as a drag away from
    // the button needs.
    static void mouse(QWidget* widget, QEvent::Type type, QPointF at) {
        // The held buttons are those after the event: none once released, but the left one for a
        // press and also for a move, which makes that move a drag.
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    // With repeat set, the event is marked as auto-repeat, as a held key sends it.
    static void key(QWidget* widget, QEvent::Type type, int code, bool repeat = false) {
        QKeyEvent event(type, code, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(widget, &event);
    }
};

// Three kinds, three sizes and two schemes make 18 buttons, each rendered at scales 1 and 2. The
// window is painted with the paper colour, so translucent fills are compared after being laid over
// it.
TEST_F(ButtonTest, CapsuleButtonsInEveryKindSizeAndScheme) {
    for (const BrandButtonKind kind :
         {BrandButtonKind::primary, BrandButtonKind::secondary, BrandButtonKind::destructive})
        for (const BrandButtonSize size :
             {BrandButtonSize::regular, BrandButtonSize::large, BrandButtonSize::extraLarge})
            for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
                const BrandButtonMetrics metrics = BrandButtonMetrics::of(size);
                auto* button =
                    new PaintedButton(ButtonLabel::text("Replay Onboarding"), BrandButtonStyle(kind, size));
                QWidget* w = window(button, appearance, 10, true);
                WidgetSnapshot::sizeToFit(w);
                const QColor paper = Theme::paper().resolved(appearance);
                const std::string label =
                    name(kind) + "-" + std::to_string(int(size)) + "-" + name(appearance);
                EXPECT_EQ(button->height(), int(metrics.height)) << label;
                // Measured from the label itself, since text widths depend on the fonts installed.
                // The weight has to match the one the style draws with, demibold for primary and
                // medium for the rest, or the width would be off.
                const double textWidth =
                    ButtonLabel::text("Replay Onboarding")
                        .naturalSize({metrics.fontSize,
                                      kind == BrandButtonKind::primary ? QFont::DemiBold : QFont::Medium,
                                      Qt::white, appearance, true})
                        .width();
                // Widget widths are whole points while text widths are not, hence the tolerance of
                // 1.
                EXPECT_NEAR(button->width(), textWidth + 2 * metrics.horizontalPadding, 1) << label;
                for (const double scale : {1.0, 2.0}) {
                    const QImage image = WidgetSnapshot::render(w, scale);
                    keep(image, "brand-" + label + "-" + std::to_string(int(scale)));
                    // An assertion, because the pixel positions below mean nothing in an image of
                    // another size.
                    ASSERT_EQ(image.size(), w->size() * scale);
                    // Inside the capsule, left of the text: the fill over the paper.
                    const QPointF inside = button->geometry().topLeft() + QPointF(metrics.height / 2, 4);
                    // At x = height / 2 the rounded end meets the straight top edge, so a point 4
                    // below the top is well within the fill and clear of the outline.
                    EXPECT_TRUE(near(pixelAt(image, inside),
                                     over(BrandButtonStyle::fill(kind, appearance, 0), paper)))
                        << label;
                    // Just outside the capsule's rounded corner: the paper.
                    EXPECT_TRUE(near(pixelAt(image, button->geometry().topLeft() + QPointF(1, 1)), paper))
                        << label;
                    // The label: in its kind's colour, its ink inside the side padding and centred
                    // on the capsule's middle.
                    const QColor background = over(BrandButtonStyle::fill(kind, appearance, 0), paper);
                    const LabelInk ink = labelInk(image, button->geometry(), metrics.fontSize, background,
                                                  labelColour(kind, appearance));
                    // The edges of an invalid box would say nothing, so the test stops before they
                    // are read.
                    ASSERT_TRUE(ink.box.isValid()) << label;
                    EXPECT_GT(ink.inLabelColour, 0) << label;
                    const QRectF box = ink.box.translated(-button->geometry().topLeft());
                    const double padding = metrics.horizontalPadding, width = button->width();
                    // One point of slack outwards allows for antialiasing and 2.5 inwards for the
                    // blank space glyphs carry at their sides. With the regular padding of 13, the
                    // ink must begin between 12 and 15.5.
                    EXPECT_GE(box.left(), padding - 1) << label;
                    EXPECT_LE(box.left(), padding + 2.5) << label;
                    EXPECT_LE(box.right(), width - padding + 1) << label;
                    EXPECT_GE(box.right(), width - padding - 2.5) << label;
                    // The tolerance is loose because this is the middle of the ink, not of the
                    // line: capitals and the tails of p, y and g do not reach equally far from it.
                    EXPECT_NEAR(box.center().y(), metrics.height / 2, 2.5) << label;
                    EXPECT_GT(box.height(), metrics.fontSize * 0.6) << label; // one line of that size
                }
            }
}

// Idle, hovered and pressed as drawn over the paper: the primary fill is the accent darkened in
// OKLab by 0.1 and 0.2 (its hue kept); the others are their ink at the house opacities.
TEST_F(ButtonTest, HoverAndPressDarkenTheFillByTheHouseAmounts) {
    struct Case {
        BrandButtonKind kind;
        Appearance appearance;
        // The meaning depends on the kind: for primary, the share of black mixed in; for the
        // others, the opacity of the ink over the paper.
        std::array<double, 3> amounts; // idle, hovered, pressed
    };
    const std::vector<Case> cases{
        {BrandButtonKind::primary, Appearance::light, {0, 0.1, 0.2}},
        {BrandButtonKind::primary, Appearance::dark, {0, 0.1, 0.2}},
        {BrandButtonKind::secondary, Appearance::light, {0.045, 0.085, 0.13}},
        {BrandButtonKind::secondary, Appearance::dark, {0.07, 0.12, 0.17}},
        {BrandButtonKind::destructive, Appearance::light, {0.06, 0.11, 0.16}},
        {BrandButtonKind::destructive, Appearance::dark, {0.1, 0.16, 0.22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.kind) + " " + name(c.appearance));
        auto* button = new PaintedButton(ButtonLabel::text("Continue"),
                                         BrandButtonStyle(c.kind, BrandButtonSize::regular));
        QWidget* w = window(button, c.appearance, 10, true);
        WidgetSnapshot::sizeToFit(w);
        QApplication::setActiveWindow(w);
        const QColor paper = Theme::paper().resolved(c.appearance);
        // A point 5 below the top stays inside the capsule when pressed: shrinking a 28 high
        // button to 0.97 moves its top edge by only 0.42.
        const QPointF fillPoint = button->geometry().topLeft() + QPointF(button->height() / 2.0, 5);
        std::array<QColor, 3> seen;
        // The idle colour has to be read before the pointer enters, as the button does not return
        // to idle afterwards.
        seen[0] = pixelAt(WidgetSnapshot::render(w, 2), fillPoint);
        hover(button);
        settle();
        seen[1] = pixelAt(WidgetSnapshot::render(w, 2), fillPoint);
        // The button is still hovered here, so this also shows on screen that press wins over
        // hover.
        mouse(button, QEvent::MouseButtonPress, QPointF(button->width() / 2.0, button->height() / 2.0));
        settle();
        const QImage pressed = WidgetSnapshot::render(w, 2);
        keep(pressed, "pressed-" + name(c.kind) + "-" + name(c.appearance));
        seen[2] = pixelAt(pressed, fillPoint);
        mouse(button, QEvent::MouseButtonRelease, QPointF(button->width() / 2.0, button->height() / 2.0));
        if (c.kind == BrandButtonKind::primary) {
            const QColor accent = Theme::accent().resolved(c.appearance);
            EXPECT_TRUE(near(seen[0], accent, 2));
            // The reference is the theme's accent and not the idle pixel, so rounding in that
            // pixel does not carry into the later comparisons. Hovered, all three values must be
            // 0.9 of the accent's; pressed, 0.8.
            const auto idle = oklab(accent);
            for (int k = 1; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(oklab(seen[size_t(k)])[size_t(axis)],
                                idle[size_t(axis)] * (1 - c.amounts[size_t(k)]), 0.006)
                        << "state " << k << " axis " << axis;
        } else {
            const QColor ink = c.kind == BrandButtonKind::secondary ? Theme::ink().resolved(c.appearance)
                                                                    : Theme::del().resolved(c.appearance);
            // Starts at 0, unlike the primary branch, because these kinds are translucent even
            // when idle and their idle opacity needs checking too.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(opacityOver(seen[size_t(k)], ink, paper), c.amounts[size_t(k)], 0.008)
                    << "state " << k;
        }
    }
}

// The link button as drawn on a clear window: its text in the accent text colour, whole when
// idle, fading to 0.78 hovered, 0.55 pressed and 0.45 disabled.
TEST_F(ButtonTest, LinkButtonFadesAsDrawn) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(name(appearance));
        auto* link = new PaintedButton(ButtonLabel::text("Replay"), BrandLinkButtonStyle());
        // Nothing is painted behind the link, so the alpha of a pixel fully covered by a letter is
        // the opacity the button was drawn with.
        QWidget* w = activeWindow(link, appearance);
        const QColor accentText = Theme::accentText().resolved(appearance);
        // The strongest ink of the label: its fully covered pixels, at the opacity drawn (inside
        // the label's rectangle, the focus ring a click may bring lying outside it).
        auto strongest = [&] {
            const QImage image = WidgetSnapshot::render(w, 2);
            // The factor 2 is the render scale used just above; the two must change together.
            const QRect label(link->geometry().topLeft() * 2, link->geometry().size() * 2);
            // Starts fully transparent, so a label that drew nothing comes back with alpha 0 and
            // fails the opacity check.
            QColor best(0, 0, 0, 0);
            for (int y = label.top(); y <= label.bottom(); ++y)
                for (int x = label.left(); x <= label.right(); ++x)
                    if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha())
                        best = c;
            return best;
        };
        auto expectInk = [&](double opacity, const char* state) {
            const QColor ink = strongest();
            EXPECT_NEAR(ink.alphaF(), opacity, 0.015) << state;
            // Rebuilt without its alpha, so that only the hue and brightness are compared; the
            // opacity has its own check above.
            EXPECT_TRUE(near(QColor(ink.red(), ink.green(), ink.blue()), accentText, 4)) << state;
        };
        expectInk(1, "idle");
        hover(link);
        settle();
        expectInk(0.78, "hovered");
        mouse(link, QEvent::MouseButtonPress, QPointF(link->width() / 2.0, link->height() / 2.0));
        settle();
        expectInk(0.55, "pressed");
        mouse(link, QEvent::MouseButtonRelease, QPointF(link->width() / 2.0, link->height() / 2.0));
        // The link is released but no leave event is sent, so this also shows that the disabled
        // opacity replaces the hovered one.
        link->setEnabled(false);
        settle();
        expectInk(0.45, "disabled");
    }
}

TEST_F(ButtonTest, HoverPressFocusAndDisabledAsDrawn) {
    auto* button =
        new PaintedButton(ButtonLabel::text("Continue"), BrandPrimaryButtonStyle(BrandButtonSize::large));
    QWidget* w = activeWindow(button);
    // A large button is 34 high, so 17 is where its rounded end meets the straight edge.
    const QPointF fillPoint = button->geometry().topLeft() + QPointF(17, 5);
    // Half a point inside the left tip. Pressing a capsule 100 wide to 0.97 pulls each side in by
    // 1.5 points, which leaves this spot clear.
    const QPointF edge = button->geometry().topLeft() + QPointF(0.5, button->height() / 2.0);
    // Measured outwards from the left tip: 2.5 lies inside the ring's span of 1 to 3.5 points.
    const QPointF ring = button->geometry().topLeft() + QPointF(-2.5, button->height() / 2.0);
    const Appearance light = Appearance::light;

    QImage image = WidgetSnapshot::render(w);
    EXPECT_TRUE(near(pixelAt(image, fillPoint), BrandButtonStyle::fill(BrandButtonKind::primary, light, 0)));
    EXPECT_EQ(pixelAt(image, ring).alpha(), 0); // no focus, no ring

    hover(button);
    settle();
    image = WidgetSnapshot::render(w);
    EXPECT_TRUE(near(pixelAt(image, fillPoint), BrandButtonStyle::fill(BrandButtonKind::primary, light, 1)));

    mouse(button, QEvent::MouseButtonPress, QPointF(button->width() / 2.0, button->height() / 2.0));
    settle();
    image = WidgetSnapshot::render(w);
    keep(image, "primary-pressed");
    // Read 2 points further in, away from the edge that has just moved towards the centre.
    EXPECT_TRUE(near(pixelAt(image, fillPoint + QPointF(2, 2)),
                     BrandButtonStyle::fill(BrandButtonKind::primary, light, 2)));
    EXPECT_LT(pixelAt(image, edge).alpha(), 40); // shrunk to 0.97 about its centre
    mouse(button, QEvent::MouseButtonRelease, QPointF(button->width() / 2.0, button->height() / 2.0));

    // Focus: the ring 1 to 3.5 pt outside the capsule, Theme.accentText at 0.6.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    settle();
    image = WidgetSnapshot::render(w);
    keep(image, "primary-focused");
    EXPECT_TRUE(near(pixelAt(image, ring), Drawing::withAlpha(Theme::accentText().resolved(light), 0.6), 8));
    // Between the capsule and the ring there is a gap of 1 point, and its middle must be almost
    // clear; a ring drawn touching the button would fail here.
    EXPECT_LT(pixelAt(image, button->geometry().topLeft() + QPointF(-0.5, button->height() / 2.0)).alpha(),
              30);

    // Disabled: the idle fill at 0.45, and a press does not shrink it.
    button->clearFocus();
    // Focus is dropped first so that no ring is left in the image.
    button->setEnabled(false);
    mouse(button, QEvent::MouseButtonPress, QPointF(button->width() / 2.0, button->height() / 2.0));
    settle();
    image = WidgetSnapshot::render(w);
    const QColor dimmed = pixelAt(image, fillPoint);
    EXPECT_NEAR(dimmed.alphaF(), 0.45, 0.02);
    EXPECT_TRUE(near(QColor(dimmed.red(), dimmed.green(), dimmed.blue()),
                     BrandButtonStyle::fill(BrandButtonKind::primary, light, 0), 4));
    // An unshrunk edge at 0.45 can reach an alpha of about 115 of 255, whereas the shrunken one
    // above stayed under 40 even at full opacity. The limit of 60 tells the two apart.
    EXPECT_GT(pixelAt(image, edge).alpha(), 60);
}

TEST_F(ButtonTest, ALongLabelIsCutToOneLine) {
    auto* button = new PaintedButton(ButtonLabel::text("A label far longer than the room it is given here"),
                                     BrandSecondaryButtonStyle());
    QWidget* w = window(button, Appearance::light, 0);
    // Lets show() run the layout as for a visible window without putting anything on screen.
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    // The window has no margin, so this is exactly the room the button gets.
    w->resize(120, 28);
    // Layout requests are posted, not handled at once; they are delivered here so that the
    // geometry read next is current.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(button->height(), 28);
    // Were the full text's width the button's minimum, it would be wider than this.
    EXPECT_LE(button->width(), 120);
    keep(WidgetSnapshot::render(w, 2), "secondary-cut");
}

TEST_F(ButtonTest, KeyboardPointerAndAccessibilityAllAct) {
    auto* button = new PaintedButton(ButtonLabel::text("Polish now"), BrandPrimaryButtonStyle());
    activeWindow(button);
    // A running total across the whole test, so each expectation also proves that the steps since
    // the last one acted no more often than they should.
    int acted = 0;
    button->setAction([&] { ++acted; });
    const QPointF middle(button->width() / 2.0, button->height() / 2.0);

    // Space presses and acts on release; a held key repeats nothing.
    key(button, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(button->isPressed());
    // The auto-repeat arrives while Space is still down; the count stays 0 until the real release.
    key(button, QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_EQ(acted, 0);
    key(button, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(acted, 1);
    EXPECT_FALSE(button->isPressed());
    // Return and Enter act at once.
    key(button, QEvent::KeyPress, Qt::Key_Return);
    // No release follows either key, since they act on the press itself: 1 from Space and 2 from
    // these make 3.
    key(button, QEvent::KeyPress, Qt::Key_Enter);
    EXPECT_EQ(acted, 3);
    // A click acts on release inside; released outside, it does not.
    mouse(button, QEvent::MouseButtonPress, middle);
    mouse(button, QEvent::MouseButtonRelease, middle);
    EXPECT_EQ(acted, 4);
    mouse(button, QEvent::MouseButtonPress, middle);
    mouse(button, QEvent::MouseMove, QPointF(-30, -30));
    // Dragging out lifts the pressed look while the mouse button is still held, which tells the
    // user that letting go there will do nothing.
    EXPECT_FALSE(button->isPressed());
    mouse(button, QEvent::MouseButtonRelease, QPointF(-30, -30));
    EXPECT_EQ(acted, 4);

    // Assistive technologies see a button named by its label, and can press it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    // The interface is used directly below, so a null one has to end the test here.
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Polish now");
    EXPECT_TRUE(accessible->state().focusable);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Runs the same action as a click, without any press or release being sent.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(acted, 5);
    // The tooltip doubles as the accessible description, while the name remains the label.
    button->setToolTip("Rewrite the text you're writing");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Rewrite the text you're writing");

    // Disabled, nothing acts.
    button->setEnabled(false);
    EXPECT_TRUE(accessible->state().disabled);
    key(button, QEvent::KeyPress, Qt::Key_Return);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // Together with the key and the accessible press above, this shows that trigger itself
    // respects the disabled state, even when called from code.
    button->trigger();
    EXPECT_EQ(acted, 5);
}

TEST_F(ButtonTest, SignInButtonsShareTheRowAndShowWhichMethodRuns) {
    // Keeps the order as well as the number of requests, so a button that asks for the wrong
    // method is noticed.
    std::vector<SignInMethod> asked;
    auto* row = new AccountSignInButtons(
        std::nullopt, [&](SignInMethod method) { asked.push_back(method); }, 32);
    QWidget* w = window(row, Appearance::dark, 10);
    // Of the 420, two margins of 10 and the gap of 10 leave 390, which is 195 for each button.
    WidgetSnapshot::sizeToFit(w, 420);
    EXPECT_EQ(row->appleButton()->width(), row->webButton()->width());
    // QRect::right() is the last column inside the rectangle. A button from 0 with width 195 ends
    // at 194, and the next one begins at 205: 205 − 194 − 1 = 10.
    EXPECT_EQ(row->webButton()->x() - row->appleButton()->geometry().right() - 1, 10);
    EXPECT_EQ(row->appleButton()->height(), 32);
    EXPECT_TRUE(row->appleButton()->isEnabled());
    EXPECT_FALSE(row->webButton()->label().hasSpinner());
    EXPECT_EQ(row->appleButton()->accessibleText(), "Continue with Apple");
    EXPECT_EQ(row->webButton()->accessibleText(), "Email or Google");
    QImage image = WidgetSnapshot::render(w);
    keep(image, "sign-in-dark");
    // The buttons sit inside the row, so their points are mapped to the window that is rendered.
    // The same point is read again in the busy state.
    const QPointF appleCorner = row->appleButton()->mapTo(w, QPointF(8, 4));
    // Dark: the Apple button is white with black text.
    EXPECT_TRUE(near(pixelAt(image, appleCorner), QColor(Qt::white)));
    EXPECT_TRUE(near(pixelAt(image, row->webButton()->mapTo(w, QPointF(8, 4))),
                     Theme::accent().resolved(Appearance::dark)));
    row->appleButton()->trigger();
    row->webButton()->trigger();
    EXPECT_EQ(asked, (std::vector<SignInMethod>{SignInMethod::apple, SignInMethod::web}));

    // While the web sign-in runs: its spinner, both disabled at 0.5, and presses do nothing.
    row->setBusy(SignInMethod::web);
    // The spinner marks only the method that runs, though both buttons are disabled.
    EXPECT_TRUE(row->webButton()->label().hasSpinner());
    EXPECT_FALSE(row->appleButton()->label().hasSpinner());
    EXPECT_FALSE(row->appleButton()->isEnabled());
    EXPECT_FALSE(row->webButton()->isEnabled());
    row->appleButton()->trigger();
    row->webButton()->trigger();
    EXPECT_EQ(asked.size(), 2u);
    image = WidgetSnapshot::render(w);
    keep(image, "sign-in-dark-busy");
    // No time is advanced after setBusy, so the dimming has to show in the very next render. The
    // window is clear here, and the alpha therefore equals the button's opacity.
    EXPECT_NEAR(pixelAt(image, appleCorner).alphaF(), 0.5, 0.02);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row->webButton())->state().busy);
}

TEST_F(ButtonTest, MenuRowHighlightsWhileHoveredAndEnabled) {
    // The spacer takes up the free width and pushes the shortcut to the far end of the row.
    ButtonLabel label{
        {LabelPart::symbol("power", 12).withWidth(16).withForeground(ForegroundStyle::secondary()),
         LabelPart::text("Quit Corvelle"), LabelPart::spacer(8),
         LabelPart::shortcut("Ctrl+Q", 12).withForeground(ForegroundStyle::tertiary())},
        8};
    auto* row = new PaintedButton(label, MenuBarRowButtonStyle());
    // The shortcut is the press action's key binding, not part of the name.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Quit Corvelle");
    EXPECT_EQ(accessible->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"Ctrl+Q"});
    QWidget* w = window(row, Appearance::light, 6, true);
    const QColor paper = Theme::paper().light;
    WidgetSnapshot::sizeToFit(w, 300);
    // The window is 300 wide with a margin of 6 on both sides.
    EXPECT_EQ(row->width(), 300 - 12); // stretched to the full width
    // 208 points in and 3 down, a spot between the title and the shortcut where only the highlight
    // can change the colour.
    const QPointF empty = row->geometry().topLeft() + QPointF(row->width() - 80, 3);
    EXPECT_TRUE(near(pixelAt(WidgetSnapshot::render(w), empty), paper));
    hover(row);
    advance(0.2);
    QImage image = WidgetSnapshot::render(w);
    keep(image, "menu-row-hovered");
    // The same 0.06 that highlightOpacity gives for a hovered row, laid over the opaque paper.
    const QColor highlight = over(Drawing::withAlpha(Theme::ink().light, 0.06), paper);
    EXPECT_TRUE(near(pixelAt(image, empty), highlight, 2));
    // Disabled while hovered: no highlight; enabled again under the pointer: back.
    row->setEnabled(false);
    // Rendered with no time advanced: the highlight has to go at once, not fade out.
    EXPECT_TRUE(near(pixelAt(WidgetSnapshot::render(w), empty), paper));
    // No new enter event is sent, so the row must still know that the pointer is over it.
    row->setEnabled(true);
    EXPECT_TRUE(near(pixelAt(WidgetSnapshot::render(w), empty), highlight, 2));
}

TEST_F(ButtonTest, ProminentButtonTakesItsTint) {
    auto* fix = new PaintedButton(ButtonLabel::text("Fix"),
                                  ProminentButtonStyle(Theme::warning(), ControlSize::small));
    QWidget* w = window(fix, Appearance::light, 4);
    WidgetSnapshot::sizeToFit(w);
    EXPECT_EQ(fix->height(), 20);
    const QImage image = WidgetSnapshot::render(w, 2);
    keep(image, "prominent-small");
    // Three points in at half the height of 20: inside the rounded end and close to the left edge,
    // ahead of the text.
    EXPECT_TRUE(near(pixelAt(image, fix->geometry().topLeft() + QPointF(3, 10)), Theme::warning().light));
}

} // namespace
} // namespace corvelle
