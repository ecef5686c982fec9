#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <functional>
#include <memory>

namespace corvelle {

// A picture of what a part of a view paints, kept between frames so that a frame blends it
// instead of drawing the part again. It is drawn anew only when what it shows (its key), the
// scale it is kept at or its bounds change, and then into the memory it already has when that is
// large enough: fresh memory for a large picture is faulted in page by page, which costs more than
// clearing it. Main thread only.
class LayerCache {
public:
    // The picture of what `draw` paints inside `bounds` (`draw`'s coordinates) at `scale` pixels a
    // point, drawn anew (cleared, with `hints`) unless the kept one has that key, scale and bounds.
    // Its pixel (0, 0) is the top left of `bounds`.
    const QImage& picture(quint64 key, double scale, const QRectF& bounds,
                          const std::function<void(QPainter&)>& draw,
                          QPainter::RenderHints hints = QPainter::Antialiasing);
    // The picture for a painter whose transform to the device is `device`, drawn with `hints`: kept
    // at that scale on the device pixels `bounds` (painter coordinates) touches, so that it lands
    // pixel for pixel while the painter only moves by whole pixels. bounds() is then where it is
    // drawn. Made this way before a frame needs it, the frame's painter finds it kept.
    const QImage& picture(const QTransform& device, quint64 key, const QRectF& bounds,
                          const std::function<void(QPainter&)>& draw, QPainter::RenderHints hints);
    // Whether picture(key, scale, bounds, ...) and picture(device, key, bounds, ...) would find the
    // kept picture and draw nothing: for work that judges what drawing it costs before asking.
    bool keeps(quint64 key, double scale, const QRectF& bounds) const;
    bool keeps(const QTransform& device, quint64 key, const QRectF& bounds) const;
    // The same for `painter`, with its hints.
    const QImage& picture(const QPainter& painter, quint64 key, const QRectF& bounds,
                          const std::function<void(QPainter&)>& draw);
    // The kept picture drawn anew only inside `region` (`draw`'s coordinates, within its bounds),
    // now showing `key`: what a frame costs when a small part of a large picture changes. Nobody
    // else may hold the picture then, or the drawing would go to a copy of it.
    const QImage& repaint(quint64 key, const QRegion& region, const std::function<void(QPainter&)>& draw,
                          QPainter::RenderHints hints = QPainter::Antialiasing);
    // repaint() onto `under`'s pixels rather than clear ones: inside `region` each pixel starts as
    // `under` shows it (a picture at the kept scale, its top left at `at`, `draw`'s coordinates),
    // clear where it does not reach, before `draw`. What clearing the region and drawing `under`
    // first gives, in one copy instead of a blend. None, and nothing drawn, when `under` or the
    // region's edges do not fall on whole pixels of the kept picture.
    const QImage* repaintOver(quint64 key, const QRegion& region, const QImage& under, QPointF at,
                              const std::function<void(QPainter&)>& draw,
                              QPainter::RenderHints hints = QPainter::Antialiasing);
    // `draw` over the kept picture, nothing cleared, which then shows `key`: a picture drawn in
    // steps, in turns of the event loop apart.
    const QImage& drawOver(quint64 key, const std::function<void(QPainter&)>& draw,
                           QPainter::RenderHints hints = QPainter::Antialiasing);
    // picture(painter, ...) drawn at its bounds at `opacity` (times the painter's).
    void paint(QPainter& painter, quint64 key, const QRectF& bounds,
               const std::function<void(QPainter&)>& draw, double opacity = 1);

    // Pixels a point at which pictures for the painter are kept: its scale to the device, 1 for a
    // painter that flattens everything.
    static double scaleOf(const QPainter& painter);
    static double scaleOf(const QTransform& device);

    const QImage& image() const { return image_; }
    // What the kept picture shows, as picture() was told.
    quint64 key() const { return key_; }
    // Where the kept picture covers, in the coordinates it was drawn in.
    const QRectF& bounds() const { return bounds_; }
    double scale() const { return scale_; }
    // How many times a picture was drawn.
    quint64 drawCount() const { return drawCount_; }
    // Makes the memory a picture of `pixels` needs now, unless the memory kept holds one: a picture
    // that large or smaller is then drawn into memory already in use. For the quiet time before a
    // first picture is wanted.
    void reserve(QSize pixels);
    // How many pictures every layer of the process has drawn so far.
    static quint64 picturesDrawn();
    // Forgets the picture and frees its memory.
    void clear();

private:
    // Where picture(device, ...) keeps a picture of `bounds`, at scaleOf(device).
    static QRectF placed(const QTransform& device, const QRectF& bounds);
    using Memory = std::shared_ptr<uchar[]>;
    // Memory for `bytes` that no picture someone holds is in: the kept memory when it is large
    // enough, else fresh memory, left as it comes (a picture clears what it draws on).
    void makeRoom(std::size_t bytes);
    // `draw` on the kept picture, which then shows `key`: inside `region` (cleared first unless
    // `cleared` says its pixels are made already), or over the whole picture without clearing.
    const QImage& drawOnKept(quint64 key, const QRegion* region, const std::function<void(QPainter&)>& draw,
                             QPainter::RenderHints hints, bool cleared = false);

    // The memory pictures are drawn into; a picture someone still holds keeps it for them.
    Memory memory_;
    std::size_t memoryBytes_ = 0;
    quint64 key_ = 0;
    double scale_ = 0;
    QRectF bounds_;
    QImage image_;
    quint64 drawCount_ = 0;
};

} // namespace corvelle
