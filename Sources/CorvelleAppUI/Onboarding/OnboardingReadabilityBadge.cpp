/*
 * Measures and draws an optional reading time together with the words-saved badge. The choice
 * between one row and a stack is made in fitsInOneRow alone, and both sizeThatFits and paint ask
 * it, so a caller that passes the same width to both gets a drawing that matches the measured
 * size.
 */
#include "CorvelleAppUI/Onboarding/OnboardingReadabilityBadge.h"

#include "CorvelleAppUI/Onboarding/OnboardingWordsSavedBadge.h"
#include "CorvelleUIKit/Drawing.h"

#include <QPainter>

namespace corvelle {

namespace {
constexpr double timeSize = 11.5;
constexpr double rowSpacing = 8;
constexpr double columnSpacing = 3;
constexpr double timeHeight = 15;
} // namespace

// Returns 0 when there is no reading time, which the layout code takes as a sign to leave out the
// gap as well. The size and weight measured here have to match the font set in paint, or the text
// would not fit its rectangle.
double OnboardingReadabilityBadge::timeWidth() const {
    const auto time = readability_.readingTime();
    return time ? TextMetrics::width(*time, timeSize, QFont::Normal) : 0;
}

bool OnboardingReadabilityBadge::fitsInOneRow(double width) const {
    const QSizeF badge = OnboardingWordsSavedBadge::size(readability_.wordsSaved());
    const double time = timeWidth();
    // An exact fit counts: a time 60 wide and a badge 50 wide need 60 + 8 + 50 = 118, so 118 gives
    // one row and 117 a stack.
    return (time > 0 ? time + rowSpacing : 0) + badge.width() <= width;
}

QSizeF OnboardingReadabilityBadge::sizeThatFits(double width) const {
    const QSizeF badge = OnboardingWordsSavedBadge::size(readability_.wordsSaved());
    const double time = timeWidth();
    if (fitsInOneRow(width))
        return {(time > 0 ? time + rowSpacing : 0) + badge.width(), badge.height()};
    // The stack is as wide as its wider part, which can exceed the offered width. Without a
    // reading time this is just the badge's size.
    return {std::max(time, badge.width()), badge.height() + (time > 0 ? columnSpacing + timeHeight : 0)};
}

void OnboardingReadabilityBadge::paint(QPainter& painter, QPointF origin, double width,
                                       Appearance appearance) const {
    const qsizetype saved = readability_.wordsSaved();
    const QSizeF badge = OnboardingWordsSavedBadge::size(saved);
    const QSizeF whole = sizeThatFits(width);
    const auto time = readability_.readingTime();
    painter.save();
    painter.setFont(Drawing::font(timeSize));
    painter.setPen(Theme::ink2().resolved(appearance));
    if (fitsInOneRow(width)) {
        double x = origin.x();
        if (time) {
            painter.drawText(QRectF(x, origin.y(), timeWidth(), badge.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, *time);
            x += timeWidth() + rowSpacing;
        }
        OnboardingWordsSavedBadge::paint(painter, QPointF(x, origin.y()), saved, appearance);
    } else {
        // Both parts align to the right edge of the measured stack, not of the offered width, so
        // the drawing still starts at the origin.
        const double right = origin.x() + whole.width();
        OnboardingWordsSavedBadge::paint(painter, QPointF(right - badge.width(), origin.y()), saved,
                                         appearance);
        if (time)
            painter.drawText(QRectF(right - timeWidth(), origin.y() + badge.height() + columnSpacing,
                                    timeWidth(), timeHeight),
                             Qt::AlignRight | Qt::AlignVCenter, *time);
    }
    painter.restore();
}

QString OnboardingReadabilityBadge::accessibilityLabel() const {
    QString label = SavedWords::fewer(readability_.wordsSaved());
    if (const auto spoken = readability_.spokenReadingTime())
        label += QStringLiteral(", ") + *spoken;
    return label;
}

} // namespace corvelle
