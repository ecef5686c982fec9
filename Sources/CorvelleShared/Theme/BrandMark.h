#pragma once

#include "CorvelleShared/Theme/BrandOutline.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace corvelle {

// A size offered to a view by its container: a dimension that is none or infinite is
// left open.
struct ProposedViewSize {
    std::optional<double> width;
    std::optional<double> height;

    bool operator==(const ProposedViewSize&) const = default;
};

// An outline as a shape: scaled to fit a rectangle with its proportions kept, centred in it.
class BrandShape {
public:
    explicit BrandShape(const BrandOutline& outline) : outline_(&outline) {}

    QPainterPath path(const QRectF& rect) const;
    // With nothing proposed the outline is 16 points high.
    QSizeF sizeThatFits(const ProposedViewSize& proposal) const;
    const BrandOutline& outline() const { return *outline_; }

private:
    const BrandOutline* outline_;
};

struct BrandMark : BrandShape {
    BrandMark() : BrandShape(BrandOutlines::mark()) {}
    // Where the mark's baseline sits, as a fraction of its height from the top.
    static double baselineFraction() { return BrandOutlines::mark().baselineFraction; }
};

struct BrandWordmark : BrandShape {
    BrandWordmark() : BrandShape(BrandOutlines::wordmark()) {}
};

// The square application tile: the mark on a rounded square in the brand colours.
// Decorative only; it offers nothing to accessibility.
class BrandTile {
public:
    explicit BrandTile(double size) : size_(size) {}

    double size() const { return size_; }
    double cornerRadius() const { return 0.225 * size_; }
    double borderWidth() const;
    // The mark's frame, centred in the tile at `origin`.
    QRectF markFrame(QPointF origin = {}) const;

    void paint(QPainter& painter, QPointF origin, Appearance appearance) const;
    // The tile alone on a transparent image of size × size points.
    QImage render(Appearance appearance, double devicePixelRatio = 1) const;

private:
    double size_;
};

} // namespace corvelle
