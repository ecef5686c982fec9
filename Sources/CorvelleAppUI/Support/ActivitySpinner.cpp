/*
 * Draws a ring of spokes with a fading tail and turns it by the clock. The step is computed from
 * the time and not counted per frame, so late frames do not slow the turn and spinners painted at
 * the same moment agree. The static paint() needs no widget; the member one adds the environment's
 * colour and the snapshot rule.
 */
#include "CorvelleAppUI/Support/ActivitySpinner.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

namespace {
constexpr int spokes = 8;
} // namespace

ActivitySpinner::ActivitySpinner(ControlSize size, QWidget* parent) : PaintedView(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double ActivitySpinner::side(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return 10;
    case ControlSize::small:
        return 16;
    case ControlSize::regular:
        return 20;
    case ControlSize::large:
        return 32;
    }
    return 16;
}

int ActivitySpinner::step(Clock::TimePoint now, bool animates) {
    if (!animates)
        return 0;
    // For example, 1234 ms is 12 whole tenths, and 12 % 8 lights spoke 4.
    const auto tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() / 100;
    return int(tenths % spokes);
}

void ActivitySpinner::paint(QPainter& painter, const QRectF& rect, const QColor& color, int step) {
    const double s = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    const double inner = s * 0.24, outer = s * 0.48;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Adding the spoke count keeps the remainder from going negative: at step 2, spoke 5 is (2 - 5
    // + 8) % 8 = 5 behind.
    for (int k = 0; k < spokes; ++k) {
        // The brightest spoke leads; the ones behind it fade.
        const int behind = (step - k + spokes) % spokes;
        QColor spoke = color;
        // Scales the colour's own alpha, from all of it at the leading spoke to a quarter at the
        // last, 7 behind.
        spoke.setAlphaF(float(color.alphaF() * (1.0 - 0.75 * behind / (spokes - 1))));
        painter.setPen(QPen(spoke, s * 0.11, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher spokes
        // follow clockwise.
        const double angle = 2 * M_PI * k / spokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(c + direction * inner, c + direction * outer);
    }
    painter.restore();
}

void ActivitySpinner::setForeground(ForegroundStyle foreground) {
    foreground_ = std::move(foreground);
    update();
}

QSize ActivitySpinner::sizeHint() const {
    const int s = int(std::ceil(side(size_)));
    return {s, s};
}

QAccessible::State ActivitySpinner::accessibleState() const {
    QAccessible::State state;
    state.busy = true;
    return state;
}

void ActivitySpinner::paint(QPainter& painter, Clock::TimePoint now) {
    const EnvironmentValues values = environment();
    const QColor color = foreground_.resolve(values.appearance, Theme::ink().resolved(values.appearance));
    paint(painter, QRectF(rect()), color, step(now, !values.snapshot));
}

bool ActivitySpinner::isAnimating(Clock::TimePoint) const {
    // Spinners keep turning under reduce motion, as the platform's do.
    return !environment().snapshot && isVisible();
}

} // namespace corvelle
