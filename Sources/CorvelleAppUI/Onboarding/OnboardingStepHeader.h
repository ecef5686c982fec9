#pragma once

#include "CorvelleShared/Theme/Theme.h"

#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace corvelle {

// A page's heading: the eyebrow in spaced capitals, the serif title and an optional subtitle of at
// most 560 points, leading-aligned or centred.
struct OnboardingStepHeader {
    QString eyebrow;
    QString title;
    std::optional<QString> subtitle;
    Qt::AlignmentFlag alignment = Qt::AlignLeading;

    double height(double width) const;
    // Without `withTitle`, all but the title: the other lines' glyphs are then made apart from the
    // title's, which is filled as outlines.
    void paint(QPainter& painter, const QRectF& rect, Appearance appearance, bool withTitle = true) const;
};

} // namespace corvelle
