#pragma once

#include "CorvelleUIKit/VectorCode.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <optional>
#include <vector>

namespace corvelle {

// A picture drawn smoothly (bilinear) into a premultiplied ARGB image (or, blended, an opaque RGB32
// one) under a transform that only scales and moves it: the pixels Qt 6.4's raster engine gives
// for a smooth QPainter::drawImage without antialiasing there, made by the engine's own integer
// arithmetic (16.16 fixed point sample points, 8-bit weights, the two source rows mixed first, the
// picture's edge pixels repeated past its edges, its edges on the whole pixels the engine fills),
// blended source-over or copied (source) at an opacity. Made one device row at a time in one pass
// each: the two source rows mixed once, then each pixel mixed across and blended straight into the
// image; with AVX2 when the processor has it, else in plain code giving the same bytes. Rows may be
// made on several threads at once.
class ScaledBlend {
public:
    using Code = VectorCode;

    // `device` (the image drawn into) under `transform` (the painter's device transform), drawing
    // `source` of `image` into `target` (painter coordinates) at `opacity` in `mode`, within
    // `clip` (device pixels). None where the engine would not sample the picture so: another
    // format, a transform that turns, mirrors or shrinks below half, a picture drawn unstretched
    // under a transform that only moves it, or stretched by its target alone past the sides of
    // `clip`, a source of one pixel or off the picture, sources or targets beyond its fixed-point
    // range, a mode other than source-over or source. The images must outlive the blend and not be
    // resized.
    static std::optional<ScaledBlend> prepare(QImage& device, const QTransform& transform,
                                              const QRectF& target, const QImage& image, const QRectF& source,
                                              double opacity, QPainter::CompositionMode mode,
                                              const QRect& clip);

    // The device pixels it draws (may be empty).
    QRect pixels() const { return pixels_; }
    // Draws device rows [first, end) of pixels().
    void drawRows(int first, int end, Code code = Code::Fastest) const;

private:
    ScaledBlend() = default;
    // The source row pair and weight of a device row.
    struct Row {
        int upper, lower, weight;
    };
    Row row(int y) const;

    uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    const QImage* image_ = nullptr;
    QRect pixels_;
    int from_ = 0, to_ = 0; // the source columns sampled, [from_, to_)
    int alpha_ = 255;       // the opacity in 255ths, as the engine reckons it
    bool copies_ = false;   // source rather than source-over
    double rowScale_ = 1, rowMove_ = 0;
    int top_ = 0, bottom_ = 0; // the source rows sampled, [top_, bottom_)
    // For each device column: its two source columns (from from_) and the second's weight, each
    // weight in both halves of a word; for each four: the first's column and where the eight
    // samples lie from it (four left, four right).
    std::vector<int> left_, right_;
    std::vector<quint32> weights_;
    std::vector<int> groupStart_;
    std::vector<qint32> groupTaps_;
};

} // namespace corvelle
