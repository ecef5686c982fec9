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

    // Draws the title alone on a helper thread, for a header `width` points wide drawn at `scale`
    // pixels a point: its large serif is filled as outlines, which takes longer than a frame. Once
    // the picture is handed back to the main thread, paint() blends it on whole pixels instead of
    // drawing the title (the same pixels: the title overlaps no other line); until then it draws
    // the title itself. Main thread only.
    void drawTitleAhead(double width, Appearance appearance, double scale) const;
    // Whether that picture is there.
    bool hasTitlePicture(double width, Appearance appearance, double scale) const;
    // How many times a title picture was blended in place of drawing the title.
    static quint64 titlePicturesBlended();
};

} // namespace corvelle
