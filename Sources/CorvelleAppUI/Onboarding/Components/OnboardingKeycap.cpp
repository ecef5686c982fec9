/*
 * Measures and paints a key cap without a widget. minWidth() gives a floor for size(), and size()
 * gives the extent of a rectangle for paint(); measuring and drawing share font(), so the label
 * fits.
 */
#include "CorvelleAppUI/Onboarding/Components/OnboardingKeycap.h"

#include "CorvelleUIKit/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace corvelle::OnboardingKeycap {

QFont font() {
    return Theme::systemFont(12.5, QFont::DemiBold);
}

QSizeF size(const QString& label, double minWidth) {
    const double text = QFontMetricsF(font()).horizontalAdvance(label);
    // The text is rounded up before the padding: 30.2 gives 31 + 14 = 45, which beats a minimum of
    // 44.
    return {std::max(minWidth, std::ceil(text) + 14), 24};
}

double minWidth(const QString& label) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    int count = 0;
    // A letter with a combining accent counts once and gets 26; an empty label counts 0 and gets
    // 44.
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count == 1 ? 26 : 44;
}

void paint(QPainter& painter, const QRectF& rect, const QString& label, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Drawing::roundedRect(rect, 6);
    // Painted first, so that the card covers all but its lowest 1.5.
    painter.fillPath(shape.translated(0, 1.5),
                     QColor::fromRgbF(0, 0, 0, appearance == Appearance::dark ? 0.5f : 0.12f));
    painter.fillPath(shape, Theme::card().resolved(appearance));
    Drawing::strokeInside(painter, shape, Theme::cardRule().resolved(appearance), 1);
    painter.setFont(font());
    painter.setPen(Theme::ink().resolved(appearance));
    painter.drawText(rect, Qt::AlignCenter, label);
    painter.restore();
}

} // namespace corvelle::OnboardingKeycap
