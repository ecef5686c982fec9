#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"

#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleOverlay/OverlayStyle.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"

#include <QPainter>
#include <cmath>

namespace corvelle {

OnboardingCaptionRow::OnboardingCaptionRow(QList<OnboardingCaption> captions)
    : captions_(std::move(captions)), amounts_(std::size_t(captions_.size())) {}

void OnboardingCaptionRow::setActive(int index, Clock::TimePoint now, bool animated) {
    active_ = index;
    for (int k = 0; k < int(amounts_.size()); ++k)
        amounts_[std::size_t(k)].to(k == index ? 1 : 0, animated, Curve::springy(Theme::spring), now);
}

bool OnboardingCaptionRow::isAnimating(Clock::TimePoint now) const {
    return std::any_of(amounts_.begin(), amounts_.end(), [&](const auto& a) { return a.isAnimating(now); });
}

QRectF OnboardingCaptionRow::replayFrame(const QRectF& rect) {
    return QRectF(rect.right() - 28, rect.center().y() - 14, 28, 28);
}

void OnboardingCaptionRow::paint(QPainter& painter, const QRectF& rect, Clock::TimePoint now,
                                 Appearance appearance, double replayOpacity) const {
    const QString key =
        QStringLiteral("%1 %2 %3").arg(active_).arg(int(appearance)).arg(std::round(replayOpacity * 255));
    // Room for the raised pill's shadow.
    const QRectF bounds = rect.adjusted(-12, -12, 12, 16);
    if (isAnimating(now)) {
        // Only the pills the highlight leaves and reaches change; the others are kept.
        QString moving;
        for (std::size_t k = 0; k < amounts_.size(); ++k)
            if (amounts_[k].isAnimating(now))
                moving += QStringLiteral(" %1").arg(k);
        resting_.paint(painter, bounds, key + moving,
                       [&](QPainter& p) { paintRow(p, rect, now, appearance, replayOpacity, Pills::resting); });
        paintRow(painter, rect, now, appearance, replayOpacity, Pills::moving);
        return;
    }
    still_.paint(painter, bounds, key, [&](QPainter& p) { paintRow(p, rect, now, appearance, replayOpacity); });
}

void OnboardingCaptionRow::paintRow(QPainter& painter, const QRectF& rect, Clock::TimePoint now,
                                    Appearance appearance, double replayOpacity, Pills pills) const {
    namespace Text = OnboardingSceneText;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double x = rect.left();
    const QColor accent = Theme::accent().resolved(appearance);
    const QColor ink3 = Theme::ink3().resolved(appearance);
    for (int k = 0; k < captions_.size(); ++k) {
        const double amount = std::clamp(amounts_[std::size_t(k)].value(now), 0.0, 1.0);
        const bool active = k == active_;
        const QFont font = OverlayStyle::font(12.5, active ? QFont::DemiBold : QFont::Normal);
        const double width = 6 + 22 + 7 + Text::width(captions_[k].text, font) + 12;
        const QRectF pill(x, rect.center().y() - height / 2, width, height);
        x += width + 4;
        if (pills != Pills::all && amounts_[std::size_t(k)].isAnimating(now) != (pills == Pills::moving))
            continue;
        if (amount > 0) {
            const QPainterPath capsule = OverlayStyle::capsule(pill);
            painter.save();
            painter.setOpacity(painter.opacity() * amount);
            OverlayStyle::drawShadow(painter, capsule, Theme::cardShadow().resolved(appearance), 8,
                                     QPointF(0, 3));
            painter.restore();
            painter.fillPath(capsule, OverlayStyle::withAlpha(Theme::card().resolved(appearance), amount));
        }
        const QRectF badge(pill.left() + 6, pill.center().y() - 11, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(
            Theme::mix(OverlayStyle::withAlpha(Theme::ink().resolved(appearance), 0.07), accent, amount));
        painter.drawEllipse(badge);
        Symbols::paint(painter, captions_[k].symbol, badge, 10, Symbols::Weight::bold,
                       Theme::mix(ink3, Qt::white, amount));
        Text::draw(painter, QPointF(badge.right() + 7, pill.center().y() - Text::height(font) / 2),
                   captions_[k].text, font, Theme::mix(ink3, Theme::ink().resolved(appearance), amount));
    }
    if (pills == Pills::moving) {
        painter.restore();
        return;
    }
    painter.setOpacity(painter.opacity() * replayOpacity);
    Symbols::paint(painter, u"arrow.counterclockwise", replayFrame(rect), 13, Symbols::Weight::semibold,
                   Theme::accentText().resolved(appearance));
    painter.restore();
}

} // namespace corvelle
