#include "CorvelleAppUI/Onboarding/OnboardingShimmerRing.h"

#include <QConicalGradient>
#include <QPainter>
#include <cmath>

namespace corvelle::OnboardingShimmerRing {

double angle(Clock::TimePoint now, bool still) {
    if (still)
        return 40;
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::fmod(seconds * 300, 360);
}

void paint(QPainter& painter, const QRectF& rect, double lineWidth, double degrees, Appearance appearance) {
    const QColor accent = Theme::accent().resolved(appearance);
    QColor faint = accent;
    faint.setAlphaF(accent.alphaF() * 0.05f);
    // Qt's conical gradient runs counter-clockwise; reversed stops make it run clockwise.
    QConicalGradient gradient(rect.center(), -degrees);
    gradient.setColorAt(0, faint);
    gradient.setColorAt(0.5, accent);
    gradient.setColorAt(1, faint);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(gradient), lineWidth));
    painter.setBrush(Qt::NoBrush);
    const double inset = lineWidth / 2;
    painter.drawEllipse(rect.adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

} // namespace corvelle::OnboardingShimmerRing
