/*
 * Lays out the caption pills from left to right and draws them through kept pictures, so that
 * frames in which little changes cost little. setActive gives each pill a highlight amount to move
 * to, and paint picks the way to draw from which amounts are moving: one picture of the whole row
 * at rest, or a picture of the still pills with the moving ones cross-faded on top. pillFrames is
 * the one source of positions for both drawing and repainting.
 */
#include "CorvelleAppUI/Onboarding/OnboardingCaptionRow.h"

#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace Text = OnboardingSceneText;

OnboardingCaptionRow::OnboardingCaptionRow(QList<OnboardingCaption> captions)
    : captions_(std::move(captions)), amounts_(std::size_t(captions_.size())),
      ends_(2 * std::size_t(captions_.size())) {}

void OnboardingCaptionRow::setActive(int index, Clock::TimePoint now, bool animated) {
    // Takes effect at once, while the amounts take their time: font weights, and with them the
    // pill widths, change on the next paint.
    active_ = index;
    const MotionPolicy policy{false, !animated};
    for (int k = 0; k < int(amounts_.size()); ++k)
        amounts_[std::size_t(k)].animate(k == index ? 1 : 0, Curve::springy(Theme::spring), policy, now);
}

bool OnboardingCaptionRow::isAnimating(Clock::TimePoint now) const {
    return std::any_of(amounts_.begin(), amounts_.end(), [&](const auto& a) { return a.isAnimating(now); });
}

std::vector<QRectF> OnboardingCaptionRow::changedAreas(const QRectF& rect, Clock::TimePoint since,
                                                       Clock::TimePoint now) const {
    const std::vector<QRectF> pills = pillFrames(rect);
    std::vector<QRectF> areas;
    // Asking about `since` too catches a pill that came to rest between the frames and still needs
    // its final look drawn.
    for (std::size_t k = 0; k < amounts_.size(); ++k)
        if (amounts_[k].isAnimating(since) || amounts_[k].isAnimating(now))
            areas.push_back(room(pills[k]));
    return areas;
}

QRectF OnboardingCaptionRow::room(const QRectF& pill) {
    // The same margins as the row's bounds in paint. The bottom has 4 more because the shadow
    // falls 3 points down.
    return pill.adjusted(-12, -12, 12, 16);
}

QRectF OnboardingCaptionRow::replayFrame(const QRectF& rect) {
    return QRectF(rect.right() - 28, rect.center().y() - 14, 28, 28);
}

void OnboardingCaptionRow::paint(QPainter& painter, const QRectF& rect, Clock::TimePoint now,
                                 Appearance appearance, double replayOpacity) const {
    // The key has to name whatever alters the picture. The captions are left out because they stay
    // as constructed; opacity is rounded to 255 steps, so 0.5 becomes 128.
    const QString key =
        QStringLiteral("%1 %2 %3").arg(active_).arg(int(appearance)).arg(std::round(replayOpacity * 255));
    // Room for the raised pill's shadow.
    const QRectF bounds = rect.adjusted(-12, -12, 12, 16);
    if (!isAnimating(now)) {
        still_.paint(painter, bounds, key,
                     [&](QPainter& p) { paintRow(p, rect, now, appearance, replayOpacity); });
        return;
    }
    // Only the pills the highlight leaves and reaches change; the others are kept.
    QString moving;
    // Naming the moving pills in the key gets the picture redrawn when one of them settles and
    // joins the resting ones.
    for (std::size_t k = 0; k < amounts_.size(); ++k)
        if (amounts_[k].isAnimating(now))
            moving += QStringLiteral(" %1").arg(k);
    resting_.paint(painter, bounds, key + moving,
                   [&](QPainter& p) { paintRow(p, rect, now, appearance, replayOpacity, Pills::resting); });
    // A moving pill is its two looks, each drawn once and kept, cross-faded: drawn anew, its
    // translucent card and badge would be filled each frame.
    const std::vector<QRectF> pills = pillFrames(rect);
    const double scale = OnboardingLayerCache::deviceScale(painter);
    // On the row's own pixels, so that the kept looks are drawn pixel for pixel where it is.
    auto snapped = [&](double value, double origin) {
        // Rounds down to a device pixel counted from the row's origin: at scale 2, 10.3 becomes
        // 10. The area gets a pixel more at its far corner, so its edge there has room too.
        return origin + std::floor((value - origin) * scale) / scale;
    };
    for (std::size_t k = 0; k < amounts_.size(); ++k) {
        if (!amounts_[k].isAnimating(now))
            continue;
        // A spring can pass its target; clamped, the two weights stay within 0 and 1 and add up to
        // 1. At 0.3 the lowered look is drawn at 0.7 and the raised one at 0.3.
        const double amount = std::clamp(amounts_[k].value(now), 0.0, 1.0);
        const QRectF shadow = room(pills[k]);
        const QPointF topLeft(snapped(shadow.left(), bounds.left()), snapped(shadow.top(), bounds.top()));
        const QRectF area(topLeft, shadow.bottomRight() + QPointF(1, 1) / scale);
        for (const int end : {0, 1}) {
            const double weight = end == 1 ? amount : 1 - amount;
            if (weight <= 0)
                continue;
            painter.save();
            painter.setOpacity(painter.opacity() * weight);
            ends_[2 * k + std::size_t(end)].paint(
                painter, area,
                QStringLiteral("pill %1 %2 %3 %4").arg(k).arg(end).arg(active_).arg(int(appearance)),
                [&](QPainter& p) {
                    p.setRenderHint(QPainter::Antialiasing);
                    paintPill(p, int(k), pills[k], end, appearance);
                });
            painter.restore();
        }
    }
}

QFont OnboardingCaptionRow::font(int index) const {
    // Follows the active index, not the moving amount, so both looks of a pill have the same text
    // width and line up in the cross-fade.
    return Drawing::font(12.5, index == active_ ? QFont::DemiBold : QFont::Normal);
}

std::vector<QRectF> OnboardingCaptionRow::pillFrames(const QRectF& rect) const {
    std::vector<QRectF> frames;
    double x = rect.left();
    for (int k = 0; k < captions_.size(); ++k) {
        // Space before the badge, the badge, the gap to the text, the text, and the space after
        // it. A text 50 wide makes a pill of 97, and the next starts 101 further on. paintPill
        // places its parts by the same numbers, so change them together.
        const double width = 6 + 22 + 7 + Text::width(captions_[k].text, font(k)) + 12;
        frames.emplace_back(x, rect.center().y() - height / 2, width, height);
        x += width + 4;
    }
    return frames;
}

void OnboardingCaptionRow::paintPill(QPainter& painter, int index, const QRectF& pill, double amount,
                                     Appearance appearance) const {
    const QColor accent = Theme::accent().resolved(appearance);
    const QColor ink3 = Theme::ink3().resolved(appearance);
    if (amount > 0) {
        const QPainterPath capsule = Drawing::capsule(pill);
        painter.save();
        painter.setOpacity(painter.opacity() * amount);
        Drawing::drawShadow(painter, capsule, Theme::cardShadow().resolved(appearance), 8, QPointF(0, 3));
        // Restored before the card is filled, as the card carries the amount in its own colour; at
        // 0.5 it would otherwise come out at 0.25.
        painter.restore();
        painter.fillPath(capsule, Drawing::withAlpha(Theme::card().resolved(appearance), amount));
    }
    const QRectF badge(pill.left() + 6, pill.center().y() - 11, 22, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::mix(Drawing::withAlpha(Theme::ink().resolved(appearance), 0.07), accent, amount));
    painter.drawEllipse(badge);
    const OnboardingCaption& caption = captions_[index];
    Symbols::paint(painter, caption.symbol, badge, 10, Symbols::Weight::bold,
                   Theme::mix(ink3, Qt::white, amount));
    const QFont text = font(index);
    Text::draw(painter, QPointF(badge.right() + 7, pill.center().y() - Text::height(text) / 2), caption.text,
               text, Theme::mix(ink3, Theme::ink().resolved(appearance), amount));
}

void OnboardingCaptionRow::paintRow(QPainter& painter, const QRectF& rect, Clock::TimePoint now,
                                    Appearance appearance, double replayOpacity, Pills pills) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRectF> frames = pillFrames(rect);
    for (int k = 0; k < captions_.size(); ++k) {
        // Skipped pills still have their frames, so the others stay in place and leave a gap for
        // the moving ones.
        if (pills == Pills::resting && amounts_[std::size_t(k)].isAnimating(now))
            continue;
        paintPill(painter, k, frames[std::size_t(k)],
                  std::clamp(amounts_[std::size_t(k)].value(now), 0.0, 1.0), appearance);
    }
    // Set after the pills, so that it fades the Replay glyph alone.
    painter.setOpacity(painter.opacity() * replayOpacity);
    Symbols::paint(painter, u"arrow.counterclockwise", replayFrame(rect), 13, Symbols::Weight::semibold,
                   Theme::accentText().resolved(appearance));
    painter.restore();
}

} // namespace corvelle
