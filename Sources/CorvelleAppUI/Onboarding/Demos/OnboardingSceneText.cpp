/*
 * Measures and draws single lines of text placed by their top-left corner, with all sizes taken
 * from the font's metrics.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingSceneText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvelle::OnboardingSceneText {

double width(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

double height(const QFont& font) {
    return std::ceil(QFontMetricsF(font).height());
}

double draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font, const QColor& color) {
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // drawText() takes the baseline, so the ascent is added: with origin y 10 and ascent 12, the
    // baseline is at 22.
    painter.drawText(QPointF(origin.x(), origin.y() + metrics.ascent()), text);
    painter.restore();
    return metrics.horizontalAdvance(text);
}

} // namespace corvelle::OnboardingSceneText
