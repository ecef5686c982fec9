#pragma once

#include "CorvelleShared/Text/Readability.h"

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace corvelle {

// A rewrite's reading-time change beside its words-saved badge, in one row when it fits the
// offered width, else stacked and right-aligned.
class OnboardingReadabilityBadge {
public:
    explicit OnboardingReadabilityBadge(Readability readability) : readability_(readability) {}

    bool fitsInOneRow(double width) const;
    QSizeF sizeThatFits(double width) const;
    // Draws the arrangement that fits `width` with its top-left corner at `origin`.
    void paint(QPainter& painter, QPointF origin, double width, Appearance appearance) const;
    // "22 fewer words, …" for assistive technologies.
    QString accessibilityLabel() const;

private:
    double timeWidth() const;
    Readability readability_;
};

} // namespace corvelle
