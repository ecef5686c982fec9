/*
 * Measures and paints a small capsule holding a symbol and the saved-words text. Painting takes
 * its rectangle from the same size function a caller lays out with, so the two agree as long as
 * both are given the same count.
 */
#include "CorvelleAppUI/Onboarding/OnboardingWordsSavedBadge.h"

#include "CorvelleShared/Text/Readability.h"
#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>

namespace corvelle::OnboardingWordsSavedBadge {

namespace {
constexpr double iconSize = 10;
constexpr double textSize = 12;
constexpr double spacing = 4;
const QString symbol = QStringLiteral("arrow.down.right");
} // namespace

QString text(qsizetype count) {
    return SavedWords::minus(count);
}

// The width follows the text, with 9 points of padding at either end; the height is 23 (4 + 15 +
// 4) for any count.
QSizeF size(qsizetype count) {
    return {9 + Symbols::size(symbol, iconSize).width() + spacing +
                TextMetrics::width(text(count), textSize, QFont::DemiBold) + 9,
            4 + 15 + 4};
}

void paint(QPainter& painter, QPointF origin, qsizetype count, Appearance appearance) {
    const QSizeF whole = size(count);
    const QRectF rect(origin, whole);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Drawing::capsule(rect), Theme::ins().resolved(appearance));
    const QColor good = Theme::good().resolved(appearance);
    const double iconWidth = Symbols::size(symbol, iconSize).width();
    Symbols::paint(painter, symbol, QRectF(rect.x() + 9, rect.y(), iconWidth, whole.height()), iconSize * 0.8,
                   Symbols::Weight::bold, good);
    painter.setFont(Drawing::font(textSize, QFont::DemiBold));
    painter.setPen(good);
    // The rectangle is as wide as the whole capsule and so runs past its right edge; with left
    // alignment only its left edge places the text.
    painter.drawText(QRectF(rect.x() + 9 + iconWidth + spacing, rect.y(), whole.width(), whole.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text(count));
    painter.restore();
}

} // namespace corvelle::OnboardingWordsSavedBadge
