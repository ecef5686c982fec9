/*
 * Measures and draws a small symbol followed by a fixed title, both in one colour; paint takes its
 * layout from size, so the tag fills what a caller reserved.
 */
#include "CorvelleAppUI/Onboarding/OnboardingReplyTag.h"

#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>

namespace corvelle::OnboardingReplyTag {

namespace {
const QString title = QStringLiteral("Replied");
constexpr double fontSize = 10;
constexpr double spacing = 3;
const QString symbol = QStringLiteral("arrowshape.turn.up.left.fill");
} // namespace

QSizeF size() {
    const QSizeF icon = Symbols::size(symbol, fontSize);
    // The title is measured in the same size and weight that paint draws it with; changing one
    // without the other would misstate the width.
    return {icon.width() + spacing + TextMetrics::width(title, fontSize, QFont::DemiBold), 13};
}

void paint(QPainter& painter, QPointF origin, Appearance appearance) {
    const QColor good = Theme::good().resolved(appearance);
    const QSizeF icon = Symbols::size(symbol, fontSize);
    const QSizeF whole = size();
    // Drawn at 8.5 within the box measured for 10, and given the full height of 13.
    Symbols::paint(painter, symbol, QRectF(origin.x(), origin.y(), icon.width(), whole.height()),
                   fontSize * 0.85, Symbols::Weight::semibold, good);
    painter.save();
    painter.setFont(Drawing::font(fontSize, QFont::DemiBold));
    painter.setPen(good);
    painter.drawText(QRectF(origin.x() + icon.width() + spacing, origin.y(), whole.width(), whole.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

} // namespace corvelle::OnboardingReplyTag
