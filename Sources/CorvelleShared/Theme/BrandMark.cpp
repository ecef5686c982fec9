/*
 * Scales the brand outlines to a given space and draws the application tile from them. Sizing and
 * drawing both keep the outline's width-to-height ratio, so a frame from sizeThatFits is filled
 * exactly by path. The tile uses the two in that order, and rendering to an image goes through the
 * same paint method.
 */
#include "CorvelleShared/Theme/BrandMark.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvelle {

namespace {
bool isOpen(const std::optional<double>& dimension) {
    return !dimension || !std::isfinite(*dimension);
}

} // namespace

QPainterPath BrandShape::path(const QRectF& rect) const {
    const double w = outline_->width, h = outline_->height;
    // The smaller ratio fits both ways. The mark, 747.7 by 1000, in a 100 by 100 square gets s =
    // 0.1 and starts 12.615 from the left.
    const double s = std::min(rect.height() / h, rect.width() / w);
    QTransform transform;
    // QTransform applies the later call to the points first, so the outline is scaled and then
    // moved.
    transform.translate(rect.center().x() - w * s / 2, rect.center().y() - h * s / 2);
    transform.scale(s, s);
    return transform.map(outline_->path);
}

QSizeF BrandShape::sizeThatFits(const ProposedViewSize& proposal) const {
    const double aspect = outline_->width / outline_->height;
    if (isOpen(proposal.width)) {
        const double h = isOpen(proposal.height) ? 16.0 : *proposal.height;
        return {aspect * h, h};
    }
    // The height the full width would need. For the mark, 100 by 100 gives about 133.7, so the
    // height limits and the result is 74.77 by 100.
    const double hw = *proposal.width / aspect;
    if (isOpen(proposal.height) || *proposal.height > hw)
        return {*proposal.width, hw};
    return {aspect * *proposal.height, *proposal.height};
}

double BrandTile::borderWidth() const {
    // The lower bound takes effect for tiles smaller than 48.
    return std::max(size_ / 96, 0.5);
}

QRectF BrandTile::markFrame(QPointF origin) const {
    const double height = 0.58 * size_;
    const QSizeF frame = BrandMark().sizeThatFits({std::nullopt, height});
    return {origin.x() + (size_ - frame.width()) / 2, origin.y() + (size_ - frame.height()) / 2,
            frame.width(), frame.height()};
}

void BrandTile::paint(QPainter& painter, QPointF origin, Appearance appearance) const {
    const bool dark = appearance == Appearance::dark;
    const QColor ink = Theme::brandInk().resolved(appearance);
    const QColor paper = Theme::brandPaper().resolved(appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(origin, QSizeF(size_, size_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? paper : ink);
    painter.drawRoundedRect(square, cornerRadius(), cornerRadius());

    // A faint border inside the edge, in the appearance's primary text colour.
    const double line = borderWidth();
    QColor border = dark ? QColor(Qt::white) : QColor(Qt::black);
    border.setAlphaF(0.08f);
    QPen pen(border, line);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so half its width inwards keeps the border inside the tile.
    const double inset = line / 2;
    painter.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), cornerRadius() - inset,
                            cornerRadius() - inset);

    // Without this the border pen would also outline the mark.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? ink : paper);
    painter.drawPath(BrandMark().path(markFrame(origin)));
    painter.restore();
}

QImage BrandTile::render(Appearance appearance, double devicePixelRatio) const {
    const int pixels = static_cast<int>(std::ceil(size_ * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened, so that paint can work in points.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined pixels, and the tile leaves its corners uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, {0, 0}, appearance);
    return image;
}

} // namespace corvelle
