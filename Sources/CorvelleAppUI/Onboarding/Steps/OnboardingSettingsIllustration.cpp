/*
 * Paints a small settings window in which a drawn pointer switches on the last row of a list, over
 * and over. Three animated values hold everything that moves: switch_, pointer_ and press_.
 * setGranted() and the setters used by the demonstrate() coroutine slide them, and paint() reads
 * them at the frame's time. All the rest is drawn by paintStill() into still_, a kept picture that
 * paint() lays down first. The first show starts the loop, or sets a still pose for snapshots;
 * hiding or destroying the view cancels it.
 */
#include "CorvelleAppUI/Onboarding/Steps/OnboardingSettingsIllustration.h"

#include "CorvelleAppUI/Onboarding/Components/OnboardingBlurSlideEffect.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingCursor.h"
#include "CorvelleAppUI/Onboarding/OnboardingEnvironment.h"
#include "CorvelleAppUI/Onboarding/OnboardingFlow.h"
#include "CorvelleAppUI/Support/SwitchControl.h"
#include "CorvelleAppUI/Support/SymbolTile.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QTextLayout>
#include <cmath>

namespace corvelle {

namespace {

// The geometry methods and paintStill() both build on these sizes, so changing one moves the drawn
// parts and the moving switch together.
constexpr double titleBarHeight = 24;
constexpr double sidebarWidth = 126;
constexpr double windowRadius = 14;
constexpr double rowHeight = 34; // 20-point icon and 7 above and below

// The desktop's standard colours of the picture.
const QColor blue(0x35, 0x84, 0xE4);
const QColor gray(0x77, 0x76, 0x7B);
const QColor red(0xE0, 0x1B, 0x24);
const QColor teal(0x21, 0x90, 0xA4);
const QColor orange(0xFF, 0x78, 0x00);

QColor grey(double white, double alpha = 1) {
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

struct SidebarRow {
    const char* symbol;
    QColor tile;
    QString title;
    bool selected;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::array<SidebarRow, 5>& sidebarRows() {
    // "Wi‑Fi" with a non-breaking hyphen (U+2011).
    static const std::array<SidebarRow, 5> rows{{
        {"wifi", blue, QString::fromUtf8("Wi\u2011Fi"), false},
        {"display", gray, QStringLiteral("Displays"), false},
        {"accessibility", blue, QStringLiteral("Accessibility"), true},
        {"bell.badge.fill", red, QStringLiteral("Notifications"), false},
        {"keyboard", gray, QStringLiteral("Keyboard"), false},
    }};
    return rows;
}

// Draws a single line; text wider than the rectangle is shortened with an ellipsis at the end.
void drawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// The same colour in light and dark, for parts of the picture that do not follow the appearance.
AdaptiveColor fixed(const QColor& color) {
    return {color, color};
}

// The picture's small drawn switches, 26 × 15.
SwitchControl::Look miniSwitch() {
    SwitchControl::Look look;
    look.on = fixed(blue);
    look.offInkLight = look.offInkDark = 0.18;
    look.knobInset = 1.5;
    look.knobShadow = QColor::fromRgbF(0, 0, 0, 0.25f);
    look.knobShadowRadius = 1;
    return look;
}

// A 20 × 20 application tile of the picture in a colour's gradient, with a symbol.
SymbolTile::Style appTile(const QColor& color) {
    return {20, 5, fixed(color), 9, Symbols::Weight::semibold, fixed(grey(1, 0.9)), 0.18};
}

// A sidebar row's 14 × 14 tile.
SymbolTile::Style sidebarTile(const QColor& color) {
    return {14, 3.5, fixed(color), 7, Symbols::Weight::bold, fixed(Qt::white)};
}

} // namespace

// switch_ starts at its final place, so a picture made after the grant shows the switch on without
// a slide.
OnboardingSettingsIllustration::OnboardingSettingsIllustration(bool granted, QWidget* parent)
    : PaintedView(parent), granted_(granted), switch_(granted ? 1 : 0) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The window's shadow, outside the picture.
    QPointer<OnboardingSettingsIllustration> self(this);
    // The last argument comes to 40: 20 × 1.5 = 30 for the shadow's spread and 10 for its downward
    // offset. The backdrop's function holds a guarded pointer, so it draws nothing once the
    // picture is gone.
    OnboardingBlurSlideEffect::on(this).setBackdrop(
        [self](QPainter& painter, const QRectF& rect) {
            if (self)
                Drawing::drawShadow(painter, Drawing::roundedRect(rect, windowRadius),
                                    Theme::cardShadow().resolved(self->environment().appearance), 20,
                                    QPointF(0, 10));
        },
        20 * 1.5 + 10);
}

OnboardingSettingsIllustration::~OnboardingSettingsIllustration() {
    // Cancels the loop's wait. demonstrate() checks both the wait's result and the guarded pointer
    // before it touches the view again.
    loop_.cancel();
}

const QString& OnboardingSettingsIllustration::switchTitle() {
    static const QString title = QStringLiteral("Assistive Technology");
    return title;
}

// Taken from the rows that are painted, so the list and the picture cannot drift apart.
const QStringList& OnboardingSettingsIllustration::sidebarTitles() {
    static const QStringList titles = [] {
        QStringList made;
        for (const SidebarRow& row : sidebarRows())
            made << row.title;
        return made;
    }();
    return titles;
}

QString OnboardingSettingsIllustration::accessibleText() const {
    return QStringLiteral("Accessibility settings with %1 switched on").arg(switchTitle());
}

void OnboardingSettingsIllustration::slide(AnimatedValue& value, double target, const Curve& curve) {
    // The demonstration's parts jump under reduce motion.
    value.animate(target, curve.jumpsUnderReduceMotion(), motion(), now());
}

void OnboardingSettingsIllustration::setGranted(bool granted) {
    // An unchanged value must not start the slide again.
    if (granted == granted_)
        return;
    granted_ = granted;
    // The row's switch shows on whenever access is granted, whatever the demonstration holds.
    slide(switch_, granted || demoOn_ ? 1 : 0, Curve::springy(Theme::snappy));
    update();
}

// The loop may go on after the grant and begins each round with false. Because granted_ also
// counts, the target then stays 1 and the switch does not flip off.
void OnboardingSettingsIllustration::setDemoOn(bool on, const Curve& curve) {
    demoOn_ = on;
    slide(switch_, granted_ || on ? 1 : 0, curve);
    update();
}

// 0 is away from the switch and 1 is on it; paint() turns the value into a distance.
void OnboardingSettingsIllustration::setPointerOnToggle(bool on, const Curve& curve) {
    pointerOnToggle_ = on;
    slide(pointer_, on ? 1 : 0, curve);
    update();
}

void OnboardingSettingsIllustration::setPressed(bool on) {
    pressed_ = on;
    slide(press_, on ? 1 : 0, Curve::springy(Theme::snappy));
    update();
}

void OnboardingSettingsIllustration::showEvent(QShowEvent* event) {
    PaintedView::showEvent(event);
    // Spontaneous shows come from the window system, such as a minimised window being restored,
    // and do not count. started_ lets the rest run only once.
    if (started_ || event->spontaneous())
        return;
    started_ = true;
    const EnvironmentValues values = environment();
    if (EnvironmentValues::at(this, onboardingSnapshotMode) || values.snapshot) {
        // Still: the switch on, the pointer resting on it unless access is granted.
        demoOn_ = pointerOnToggle_ = true;
        // Set directly instead of slid, so the very first frame already has the final pose.
        switch_.set(1);
        pointer_.set(1);
        return;
    }
    if (!granted_)
        loop_.start([this](const CancellationToken& token) { demonstrate(token); });
}

void OnboardingSettingsIllustration::hideEvent(QHideEvent* event) {
    PaintedView::hideEvent(event);
    // Only a real hide ends the loop; being minimised is spontaneous and leaves it running.
    if (!event->spontaneous())
        loop_.cancel();
}

// One round lasts 0.8 + 0.9 + 0.12 + 1.6 + 1.2 = 4.62 s. The view can be destroyed during any
// pause, so after each one the coroutine leaves if the wait was cut short or self is null, before
// using a member. The token is held by value to outlast the call that started the loop.
QCoro::Task<> OnboardingSettingsIllustration::demonstrate(CancellationToken token) {
    QPointer<OnboardingSettingsIllustration> self(this);
    const auto pause = [token](double seconds) { return OnboardingClock::pause(seconds, token); };
    while (true) {
        setDemoOn(false, Curve::easeOut(0.3));
        if (!co_await pause(0.8) || !self)
            co_return;
        setPointerOnToggle(true, Curve::bouncy(0.7, 0.15));
        if (!co_await pause(0.9) || !self)
            co_return;
        setPressed(true);
        if (!co_await pause(0.12) || !self)
            co_return;
        // The switch turns on at the release, 0.12 s after the press, as a real click would do it.
        setPressed(false);
        setDemoOn(true, Curve::springy(Theme::spring));
        if (!co_await pause(1.6) || !self)
            co_return;
        // The pointer goes away while the switch stays on for another 1.2 s, until the next round
        // turns it off.
        setPointerOnToggle(false, Curve::easeOut(0.4));
        if (!co_await pause(1.2) || !self)
            co_return;
    }
}

QRectF OnboardingSettingsIllustration::windowRect() const {
    return QRectF(0, 0, width(), height);
}

// The top is a fixed sum, not measured: 24 + 12 + 15 + 8 + 24 + 8 = 91. A description longer than
// two lines would run into the list. The height is three rows plus 1 above and 1 below, 104 in
// all. At a width of 350 the list runs from x = 138 to 338.
QRectF OnboardingSettingsIllustration::listRect() const {
    const QRectF pane(sidebarWidth, titleBarHeight, width() - sidebarWidth, height - titleBarHeight);
    // Heading (15) + 8 + description (two lines of 8.5 pt) + 8.
    const double top = pane.top() + 12 + 15 + 8 + 24 + 8;
    return QRectF(pane.left() + 12, top, pane.width() - 24, 3 * rowHeight + 2);
}

// Rows count from 0 and start 1 below the list's top edge, so row 2 begins at 91 + 1 + 68 = 160.
QRectF OnboardingSettingsIllustration::rowRect(std::size_t index) const {
    const QRectF list = listRect();
    return QRectF(list.left(), list.top() + 1 + double(index) * rowHeight, list.width(), rowHeight);
}

QRectF OnboardingSettingsIllustration::toggleRect(const QRectF& row) {
    return QRectF(row.right() - 8 - 26, row.top() + (rowHeight - 15) / 2, 26, 15);
}

// Gives the pointer its aim. At a width of 350 its top left corner is (304, 170.5).
QRectF OnboardingSettingsIllustration::outlinedSwitch() const {
    const QRectF list = listRect();
    const double rowTop = list.top() + 2 * rowHeight + 2;
    return QRectF(list.right() - 8 - 26, rowTop + (rowHeight - 15) / 2, 26, 15);
}

// The appearance takes the low 8 bits and the hints the bits above, so the two cannot mix while
// the appearance stays below 256. Appearance 1 with hints 7 gives 0x701.
quint64 OnboardingSettingsIllustration::stillKey(Appearance appearance, QPainter::RenderHints hints) {
    return quint64(appearance) | quint64(hints.toInt()) << 8;
}

// Makes the kept picture before a frame needs it. The key, rectangle and drawing have to match
// those in paint(), or the first frame would not find the picture and would draw it again.
void OnboardingSettingsIllustration::drawAhead(double ratio) {
    const Appearance appearance = environment().appearance;
    const QRectF window = windowRect().adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath surface = Drawing::roundedRect(window, windowRadius);
    // With the hints a view's paint has: other hints would make a picture its frames do not take.
    const QPainter::RenderHints hints =
        QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;
    still_.picture(
        QTransform::fromScale(ratio, ratio), stillKey(appearance, hints), windowRect(),
        [&](QPainter& layer) { paintStill(layer, appearance, window, surface); }, hints);
}

// The kept picture goes first, then the moving switch, the pointer and last the window's edge.
void OnboardingSettingsIllustration::paint(QPainter& painter, Clock::TimePoint now) {
    const Appearance appearance = environment().appearance;
    const QRectF window = windowRect().adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath surface = Drawing::roundedRect(window, windowRadius);
    // Everything but the outlined row's switch, the pointer and the window's edge stays the same
    // while the demonstration runs: kept, and only what moves drawn over it each frame. Nothing
    // kept is drawn over what moves (the row's outline stands clear of its switch), so the frame
    // has the pixels of one drawing.
    still_.paint(painter, stillKey(appearance, painter.renderHints()), windowRect(),
                 [&](QPainter& layer) { paintStill(layer, appearance, window, surface); });
    painter.save();
    painter.setClipPath(surface);
    painter.save();
    // The list's clip applies to the switch alone. The inner restore lifts it, so that the pointer
    // can cross the list's border on its way in, still clipped to the window.
    painter.setClipPath(Drawing::roundedRect(listRect(), 8), Qt::IntersectClip);
    SwitchControl::paint(painter, toggleRect(rowRect(2)), switch_.value(now), 0, miniSwitch(), appearance);
    painter.restore();
    // The demo pointer, coming in from the lower right onto the switch, never once granted.
    if (!granted_) {
        const double amount = pointer_.value(now);
        if (amount > 0.001) {
            const double away = 1 - amount;
            // At a width of 350 the pointer rests at (304 + 16, 170.5 + 8) = (320, 178.5). With
            // amount 0.5 it is 15 further right and 15 lower.
            const QPointF tip = outlinedSwitch().topLeft() + QPointF(16, 8) + QPointF(30, 30) * away;
            // Goes from 1 when released to pressedScale when fully pressed. The clamp keeps a
            // springy overshoot from shrinking the pointer further.
            const double scale =
                1 - (1 - OnboardingCursor::pressedScale) * std::clamp(press_.value(now), 0.0, 1.0);
            OnboardingCursor::paint(painter, tip, scale, std::clamp(amount, 0.0, 1.0));
        }
    }
    painter.restore();

    // Stroked after the clip is lifted and on top of everything, so neither the pointer nor the
    // fills cover the edge.
    Drawing::strokeInside(painter, surface, Theme::cardRule().resolved(appearance), 1);
}

// Whatever is drawn here is kept under a key of appearance and hints only. Anything that depends
// on other state, such as granted_ or an animated value, would go stale and belongs in paint().
void OnboardingSettingsIllustration::paintStill(QPainter& painter, Appearance appearance,
                                                const QRectF& window, const QPainterPath& surface) {
    const bool dark = appearance == Appearance::dark;
    painter.fillPath(surface, grey(dark ? 0.12 : 0.985));
    painter.save();
    painter.setClipPath(surface);

    // The title bar: the window's buttons at the trailing end, as the desktop puts them.
    for (int i = 0; i < 3; ++i) {
        // Works from the right: 10 of margin, a radius of 4, then steps of 14. With the right edge
        // at 349.5 the centres are 335.5, 321.5 and 307.5.
        const QPointF centre(window.right() - 10 - 4 - i * 14, titleBarHeight / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Drawing::withAlpha(Theme::ink().resolved(appearance), 0.13));
        painter.drawEllipse(centre, 4, 4);
    }

    // The sidebar.
    const QRectF sidebar(window.left(), titleBarHeight, sidebarWidth, height - titleBarHeight);
    painter.fillRect(sidebar, grey(dark ? 0.1 : 0.955));
    const QRectF search(sidebar.left() + 8, sidebar.top() + 8, sidebarWidth - 16, 18);
    painter.fillPath(Drawing::capsule(search), Drawing::withAlpha(Theme::ink().resolved(appearance), 0.07));
    Symbols::paint(painter, u"magnifyingglass", QRectF(search.left() + 6, search.top(), 8, search.height()),
                   8, Symbols::Weight::semibold, Theme::ink3().resolved(appearance));
    // The rows start 10 below the search field and follow every 24, a height of 20 and a gap of 4:
    // tops at 60, 84, 108, 132 and 156.
    double y = search.bottom() + 4 + 6;
    const QFont regular = Theme::systemFont(8.5);
    const QFont semibold = Theme::systemFont(8.5, QFont::DemiBold);
    for (const SidebarRow& row : sidebarRows()) {
        const QRectF rect(sidebar.left() + 8, y, sidebarWidth - 16, 20);
        if (row.selected)
            painter.fillPath(Drawing::roundedRect(rect, 5), blue);
        const QRectF tile(rect.left() + 4, rect.top() + 3, 14, 14);
        SymbolTile::paint(painter, tile, QString::fromLatin1(row.symbol), sidebarTile(row.tile), appearance);
        // The title starts 5 after the tile and ends 4 before the row's edge, which makes the 9
        // taken off the width.
        drawText(
            painter, QRectF(tile.right() + 5, rect.top(), rect.right() - tile.right() - 9, rect.height()),
            row.title, row.selected ? semibold : regular,
            row.selected ? QColor(Qt::white) : Drawing::withAlpha(Theme::ink().resolved(appearance), 0.75));
        y = rect.bottom() + 4;
    }

    // The pane.
    const QRectF pane(sidebar.right(), titleBarHeight, window.right() - sidebar.right(), sidebar.height());
    const double left = pane.left() + 12;
    Symbols::paint(painter, u"chevron.left", QRectF(left, pane.top() + 12, 6, 15), 9,
                   Symbols::Weight::semibold, Theme::ink3().resolved(appearance));
    drawText(painter, QRectF(left + 12, pane.top() + 12, pane.width() - 36, 15),
             QStringLiteral("Accessibility"), Theme::systemFont(12, QFont::Bold),
             Theme::ink().resolved(appearance));
    {
        // The text is laid out by hand so that each line can be placed at a position of its own.
        QTextLayout description(
            QStringLiteral("Let assistive technologies read and control the applications on "
                           "this desktop."),
            regular);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        description.setTextOption(option);
        description.beginLayout();
        double lineY = 0;
        // createLine() returns an invalid line once the text is used up, which ends the loop. The
        // width is set before the height is read, because it decides what the line holds.
        for (QTextLine line = description.createLine(); line.isValid(); line = description.createLine()) {
            line.setLineWidth(pane.width() - 24);
            line.setPosition(QPointF(0, lineY));
            lineY += line.height();
        }
        description.endLayout();
        painter.setPen(Theme::ink2().resolved(appearance));
        description.draw(&painter, QPointF(left, pane.top() + 12 + 15 + 8));
    }

    const QRectF list = listRect();
    const QPainterPath listShape = Drawing::roundedRect(list, 8);
    painter.fillPath(listShape, dark ? grey(1, 0.05) : QColor(Qt::white));
    Drawing::strokeInside(painter, listShape, Theme::cardRule().resolved(appearance), 1);
    struct AppRow {
        QColor tile;
        QString symbol;
        QString name;
        double position;
        bool highlighted; // its switch moves: drawn over the kept picture
    };
    // The outlined row has to stay at index 2, because paint() puts the moving switch in
    // rowRect(2) and outlinedSwitch() counts two rows down. Its position here is not used.
    const std::array<AppRow, 3> rows{{
        {teal, QStringLiteral("app.dashed"), QStringLiteral("Large Text"), 1, false},
        {orange, QStringLiteral("app.dashed"), QStringLiteral("Visual Alerts"), 0, false},
        {blue, QStringLiteral("accessibility"), switchTitle(), 0, true},
    }};
    painter.save();
    // Intersecting keeps the window's clip and also cuts the separators at the list's round
    // corners.
    painter.setClipPath(listShape, Qt::IntersectClip);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AppRow& row = rows[i];
        const QRectF rect = rowRect(i);
        // Separators lie between rows, so the first row has none.
        if (i > 0)
            painter.fillRect(QRectF(list.left() + 34, rect.top(), list.width() - 34, 1),
                             Theme::cardRule().resolved(appearance));
        SymbolTile::paint(painter, QRectF(rect.left() + 8, rect.top() + 7, 20, 20), row.symbol,
                          appTile(row.tile), appearance);
        const QRectF toggle = toggleRect(rect);
        // The name begins 36 in and stops 8 before the switch, 44 together. In a row 200 wide the
        // switch starts at 166, which leaves 122 for the name.
        drawText(painter, QRectF(rect.left() + 36, rect.top(), toggle.left() - rect.left() - 44, rowHeight),
                 row.name, Theme::systemFont(10.5, row.highlighted ? QFont::DemiBold : QFont::Normal),
                 Theme::ink().resolved(appearance));
        // Drawn here, the outlined row's switch would stay frozen beneath the moving one.
        if (!row.highlighted)
            SwitchControl::paint(painter, toggle, row.position, 0, miniSwitch(), appearance);
        if (row.highlighted) {
            // Inset by 2 and 1.5 thick, the outline reaches 3.5 into the row, while the switch
            // keeps 8 from the right end.
            const QPainterPath outline = Drawing::roundedRect(rect.adjusted(2, 2, -2, -2), 7);
            Drawing::strokeInside(painter, outline, Theme::accentText().resolved(appearance), 1.5);
        }
    }
    painter.restore();

    painter.restore();
}

// False during the loop's pauses, when all three values rest; each setter's update() then asks for
// the next frame.
bool OnboardingSettingsIllustration::isAnimating(Clock::TimePoint now) const {
    return switch_.isAnimating(now) || pointer_.isAnimating(now) || press_.isAnimating(now);
}

} // namespace corvelle
