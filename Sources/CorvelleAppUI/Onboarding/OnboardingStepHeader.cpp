#include "CorvelleAppUI/Onboarding/OnboardingStepHeader.h"

#include "CorvelleAppUI/Onboarding/OnboardingSceneText.h"
#include "CorvelleOverlay/CardChrome.h"
#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corvelle {

namespace {

constexpr double spacing = 6;
constexpr double subtitleWidth = 560;

QFont eyebrowFont() {
    QFont font = Drawing::font(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    return font;
}

QFont titleFont() {
    QFont font = Theme::serif(34);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

double lineHeight(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

} // namespace

double OnboardingStepHeader::height(double width) const {
    double h = lineHeight(eyebrowFont()) + spacing + lineHeight(titleFont());
    if (subtitle)
        h += spacing +
             OnboardingSceneText::block(*subtitle, Drawing::font(14), std::min(width, subtitleWidth), 2)
                 .size()
                 .height();
    return h;
}

void OnboardingStepHeader::paint(QPainter& painter, const QRectF& rect, Appearance appearance,
                                 bool withTitle) const {
    painter.save();
    const Qt::Alignment horizontal = alignment == Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    double y = rect.top();
    painter.setFont(eyebrowFont());
    painter.setPen(Theme::accentText().resolved(appearance));
    const double eyebrowHeight = lineHeight(eyebrowFont());
    painter.drawText(QRectF(rect.left(), y, rect.width(), eyebrowHeight), horizontal | Qt::AlignVCenter,
                     eyebrow.toUpper());
    y += eyebrowHeight + spacing;
    painter.setFont(titleFont());
    painter.setPen(Theme::ink().resolved(appearance));
    const double titleHeight = lineHeight(titleFont());
    if (withTitle)
        painter.drawText(QRectF(rect.left(), y, rect.width(), titleHeight), horizontal | Qt::AlignVCenter,
                         title);
    y += titleHeight + spacing;
    if (subtitle) {
        const double width = std::min(rect.width(), subtitleWidth);
        const TextBlock block = OnboardingSceneText::block(*subtitle, Drawing::font(14), width, 2);
        const double left = horizontal == Qt::AlignHCenter ? rect.center().x() - width / 2 : rect.left();
        block.paint(painter, QPointF(left, y), Theme::ink2().resolved(appearance));
    }
    painter.restore();
}

} // namespace corvelle
