/*
 * Measures and paints one principle as a chip: a badge with a symbol or check mark, a title and,
 * while active, a card behind and a detail below. Look::of() and height() describe the resting
 * states, while paint() takes a Look whose values may lie between them. With `lifted` true,
 * paint() scales the chip and draws it directly; with false it leaves the scale out and reuses
 * stored pictures for frames in motion.
 */
#include "CorvelleAppUI/Onboarding/OnboardingPrincipleChip.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleShared/Theme/ColorMix.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <map>

namespace corvelle {

namespace {

constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 5;
constexpr double badge = 24;
constexpr double spacing = 9;
constexpr double titleHeight = 17;
const QString check = QStringLiteral("checkmark");

// What is left beside the badge: 200 wide gives 200 - 20 - 24 - 9 = 147. Below 53 it stops at 0
// instead of going negative.
double textWidth(double width) {
    return std::max(0.0, width - 2 * horizontalPadding - badge - spacing);
}

TextBlock detailBlock(const OnboardingPrinciple& principle, double width) {
    return OnboardingSceneText::block(principle.detail, Drawing::font(11), textWidth(width));
}

} // namespace

OnboardingPrincipleChip::Look OnboardingPrincipleChip::Look::of(State state) {
    switch (state) {
    case State::idle:
        return {0, 0, 0};
    case State::active:
        return {1, 1, 0};
    case State::applied:
        return {0, 1, 1};
    }
    return {};
}

// Idle and applied chips need the badge plus padding, 24 + 10 = 34. An active one with a detail 28
// high needs 17 + 1 + 28 = 46, so 56 in all.
double OnboardingPrincipleChip::height(const OnboardingPrinciple& principle, State state, double width) {
    double text = titleHeight;
    if (state == State::active)
        text += 1 + detailBlock(principle, width).size().height();
    return std::max(badge, text) + 2 * verticalPadding;
}

QTransform OnboardingPrincipleChip::lift(const QRectF& rect, const Look& look) {
    const double lift = 1 + 0.03 * look.active;
    QTransform transform;
    // Qt applies the last call first: the middle of the left edge moves to the origin, the chip is
    // scaled there and moved back, so that point stays put while the rest grows, by 3 percent at
    // active 1.
    transform.translate(rect.left(), rect.center().y());
    transform.scale(lift, lift);
    transform.translate(-rect.left(), -rect.center().y());
    return transform;
}

void OnboardingPrincipleChip::paint(QPainter& painter, const QRectF& rect,
                                    const OnboardingPrinciple& principle, const Look& look,
                                    Appearance appearance, bool lifted) {
    // Clamped for use as an opacity; the scale takes the raw value, so it follows a look that
    // overshoots 1.
    const double active = std::clamp(look.active, 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (lifted) {
        const double lift = 1 + 0.03 * look.active;
        painter.translate(rect.left(), rect.center().y());
        painter.scale(lift, lift);
        painter.translate(-rect.left(), -rect.center().y());
    }

    const QPainterPath shape = Drawing::roundedRect(rect, 12);
    if (active > 0 && !lifted) {
        // In motion its height changes every frame: the shadow is stretched from one made once,
        // and the card's fill and outline are faded as one opaque picture, which the raster engine
        // blends on this thread.
        painter.save();
        painter.setOpacity(painter.opacity() * active);
        Drawing::drawStretchedShadow(painter, rect, 12, Theme::cardShadow().resolved(appearance), 14,
                                          QPointF(0, 4));
        painter.restore();
        drawFaded(painter, rect.adjusted(-1, -1, 1, 1), active, [&](QPainter& p) {
            p.fillPath(shape, Theme::card().resolved(appearance));
            Drawing::strokeInside(p, shape, Theme::accentText().resolved(appearance), 1.5);
        });
    } else if (active > 0) {
        // Faded through the opacity, so the blurred shadow is made once.
        painter.save();
        painter.setOpacity(painter.opacity() * active);
        Drawing::drawShadow(painter, shape, Theme::cardShadow().resolved(appearance), 14, QPointF(0, 4));
        painter.restore();
        painter.fillPath(shape, Drawing::withAlpha(Theme::card().resolved(appearance), active));
        Drawing::strokeInside(painter, shape,
                              Drawing::withAlpha(Theme::accentText().resolved(appearance), active), 1.5);
    }

    // Given less than its height, the padding gives way and the content stays centred.
    const double padding = std::clamp((rect.height() - badge) / 2, 0.0, verticalPadding);
    const QRectF disc(rect.left() + horizontalPadding, rect.top() + padding, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::mix(Theme::cardWell().resolved(appearance), Theme::accent().resolved(appearance),
                                look.filled));
    painter.drawEllipse(disc);
    const QColor symbolColor = Theme::mix(Theme::ink2().resolved(appearance), Qt::white, look.filled);
    // The symbol and the check mark cross-fade: at 0.25 the symbol is drawn at 0.75 and the check
    // at 0.25, and at either end only one is drawn.
    const double checked = std::clamp(look.checked, 0.0, 1.0);
    if (checked < 1) {
        painter.setOpacity(1 - checked);
        Symbols::paint(painter, principle.symbol, disc, 11, Symbols::Weight::bold, symbolColor);
    }
    if (checked > 0) {
        painter.setOpacity(checked);
        Symbols::paint(painter, check, disc, 10, Symbols::Weight::bold, symbolColor);
    }
    painter.setOpacity(1);

    const double x = disc.right() + spacing;
    // At rest the title sits (24 - 17) / 2 = 3.5 lower, centred on the badge; it rises to the
    // badge's top as the chip becomes active, making room for the detail.
    const double textTop = rect.top() + padding +
                           std::max(0.0, (badge - titleHeight) / 2 * (1 - std::clamp(look.active, 0.0, 1.0)));
    const QFont titleFont = Drawing::font(13, QFont::DemiBold);
    const QColor titleColor =
        Theme::mix(Theme::ink2().resolved(appearance), Theme::ink().resolved(appearance), look.filled);
    if (!lifted) {
        // Drawn every frame in motion: the title keeps its shaped line, and the detail, fading,
        // is blended from a picture of it instead of glyph by glyph.
        const double titleY = textTop + (titleHeight - QFontMetricsF(titleFont).height()) / 2;
        OnboardingSceneText::draw(painter, QPointF(x, titleY), principle.title, titleFont, titleColor);
        if (active > 0) {
            painter.setClipRect(rect);
            painter.setOpacity(active);
            const TextBlock detail = detailBlock(principle, rect.width());
            const QColor detailColor = Theme::ink2().resolved(appearance);
            // One stored picture for each principle id, shared by all chips and kept until the
            // program ends. The key carries the detail's width and colour, which change the
            // picture too. Nothing locks the map, so painting must stay on one thread.
            static std::map<int, OnboardingLayerCache> details;
            // Starts 6 above its place and settles with the fade: at active 0.5 it is still 3
            // above.
            painter.translate(x, textTop + titleHeight + 1 - 6 * (1 - active));
            details[principle.id].paint(
                painter, QRectF(QPointF(-2, -2), detail.size() + QSizeF(4, 4)),
                QStringLiteral("detail %1 %2").arg(detail.size().width()).arg(detailColor.rgba()),
                [&](QPainter& p) { detail.paint(p, QPointF(0, 0), detailColor); });
        }
        // This early return needs its own restore() to match the first save(); it also drops the
        // clip and the translation.
        painter.restore();
        return;
    }
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    painter.drawText(QRectF(x, textTop, textWidth(rect.width()), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, principle.title);
    if (active > 0) {
        // The detail comes down from under the title while the chip grows.
        painter.setClipRect(rect);
        painter.setOpacity(active);
        // Uses the same offset as the branch for motion above; the two must stay equal, or the
        // detail would jump when a chip changes from one to the other.
        detailBlock(principle, rect.width())
            .paint(painter, QPointF(x, textTop + titleHeight + 1 - 6 * (1 - active)),
                   Theme::ink2().resolved(appearance));
    }
    painter.restore();
}

} // namespace corvelle
