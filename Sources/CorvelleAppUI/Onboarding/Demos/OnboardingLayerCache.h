#pragma once

#include "CorvelleUIKit/LayerCache.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace corvelle {

struct OnboardingBlurSlideModifier;

// A part of a scene drawn once into an image and then reused while it looks the same: a card
// that only scales and fades as it comes and goes, panes that only dim while a ring turns. Text
// drawn under a changing scale is laid out and rasterised anew every frame; the image is not.
class OnboardingLayerCache {
public:
    // Draws what `draw` paints inside `bounds` (painter coordinates, shadows included). When
    // `key` is the one of the image kept, the image is drawn; otherwise `draw` paints a new one at
    // `scale` pixels a point (the device's when 0): a layer drawn inside a blurred transition
    // keeps the window's resolution. An empty key draws directly, keeping nothing.
    // With `room`, the picture is kept with that many points more on every side and its part
    // inside `bounds` drawn: a layer that also takes part in transitions keeps one picture for
    // both (room: transitionRoom of their blur), and going in and out of one draws nothing anew.
    void paint(QPainter& painter, const QRectF& bounds, const QString& key,
               const std::function<void(QPainter&)>& draw, double scale = 0, double room = 0);
    // Makes the picture paint() would draw for `bounds` and `key` at `scale` pixels a point (the
    // kept scale of the painter it will be drawn through), drawing nothing: done in a quiet frame,
    // the frame that first shows it blends a picture already made.
    void prepare(double scale, const QRectF& bounds, const QString& key,
                 const std::function<void(QPainter&)>& draw);
    // Makes the blurred form paintCrossFaded(radius, coarse, blurredOpacity) blends, of the
    // picture made last, and the memory of their mix; nothing without a picture.
    void prepareCrossFade(double radius, bool coarse, double blurredOpacity = 1);
    // Makes everything paintTransition(bounds, key, blur) blends (the picture with its room, its
    // blurred forms and the memory of their mix), drawing nothing: the transition's first frames
    // then only blend.
    void prepareTransition(double scale, const QRectF& bounds, const QString& key, double blur,
                           const std::function<void(QPainter&)>& draw);
    // paint() with the picture kept on the device pixels `bounds` touches, so that it lands pixel
    // for pixel while the painter only moves by whole pixels; drawn straight when the painter
    // turns.
    void paintOnDevicePixels(QPainter& painter, const QRectF& bounds, const QString& key,
                             const std::function<void(QPainter&)>& draw);
    // The kept image cross-faded by `amount` (0 sharp, 1 blurred) to its form blurred by `radius`
    // (kept too, by the same key and radius), in one draw: the mix is made once per eighth of
    // the way and kept, so a frame of the fade blends one picture instead of two. With `coarse`,
    // the blurred form is kept at about a pixel per radius / 2 points, as a direct blur draws it:
    // what the blur takes away needs no pixels, and a large layer blurs in a fraction of the time.
    // With `blurredOpacity`, the blurred form is kept faded to it: a layer that dims as it blurs
    // is blended at full opacity, which the raster engine does at twice the speed.
    void paintCrossFaded(QPainter& painter, const QRectF& bounds, const QString& key, double radius,
                         double amount, const std::function<void(QPainter&)>& draw, bool coarse = false,
                         double blurredOpacity = 1);
    // The amount of a cross-fade that paintCrossFaded shows for `amount`: amounts that round to
    // one eighth draw the same picture, so a frame between them changes nothing.
    static double shownFade(double amount);
    // What `draw` paints inside `bounds` under a transition's value `look` whose blur runs up to
    // `blur`: the kept picture moved, scaled and faded, cross-faded between its forms blurred by
    // 0, 1/4, 1/2 and all of `blur` on either side of the look's blur. Each frame of a transition
    // blends kept pictures instead of drawing and blurring its content anew. The blurred forms are
    // coarse, as paintCrossFaded's with `coarse`: made in a fraction of the time as the transition
    // starts, without the detail the blur takes away.
    void paintTransition(QPainter& painter, const QRectF& bounds, const QString& key,
                         const OnboardingBlurSlideModifier& look, double blur,
                         const std::function<void(QPainter&)>& draw);
    // The room a transition whose blur runs up to `blur` keeps around its bounds: what the blur
    // spreads, and a point for antialiased edges.
    static double transitionRoom(double blur);
    void clear();

    // With `direct` on, every layer draws its content straight each frame, blurred as far as
    // the frame asks, and keeps nothing: the picture kept layers stand for, to compare them with.
    static void setDirect(bool direct);

    // Pixels a point where the painter's drawing lands: its paint engine's device. A widget
    // rendered into a picture paints through a painter whose device() is the widget (at the
    // window's ratio), while its pixels go to the picture (at the picture's).
    static double deviceScale(const QPainter& painter);
    // Pixels a point at which layers drawn through `painter` keep their pictures: the device's,
    // or inside a KeptScale, its scale.
    static double keptScale(const QPainter& painter);

    // While one lives, layers keep their pictures at `scale` whatever device they are drawn on.
    // Content drawn small to be blurred, at a size that changes with the blur from frame to
    // frame, then blends the pictures kept for the window instead of making its own at every
    // passing size, and finds them made when the blur ends.
    class KeptScale {
    public:
        explicit KeptScale(double scale);
        ~KeptScale();
        KeptScale(const KeptScale&) = delete;
        KeptScale& operator=(const KeptScale&) = delete;

    private:
        double previous_;
    };

private:
    const QImage& image(const QPainter& painter, const QRectF& bounds, const QString& key,
                        const std::function<void(QPainter&)>& draw, double scale = 0);
    const QImage& image(double scale, const QRectF& bounds, const QString& key,
                        const std::function<void(QPainter&)>& draw);
    const QImage& blurred(double radius, bool coarse, double opacity = 1);
    // The memory a mix of the kept picture's forms is made in, its pages touched.
    void prepareMix();
    // Where the kept image is not clear: found the first time it is drawn pixel for pixel.
    const std::vector<QRect>& imageParts();
    // The kept image's forms blurred by `from` and by `to` (0: sharp), mixed by `amount`.
    void paintBetween(QPainter& painter, const QRectF& bounds, double from, double to, double amount,
                      bool coarse, double toOpacity = 1);

    struct Blurred {
        double radius = 0;
        bool coarse = false;
        double opacity = 1;
        bool current = false; // drawn from the kept image; otherwise only its memory is kept
        QImage image;
    };

    // The kept picture; the forms below are made from the one it drew last (`formsOf_`).
    LayerCache layer_;
    quint64 formsOf_ = 0;
    std::optional<std::vector<QRect>> imageParts_; // where the kept image is not clear, once asked
    std::deque<Blurred> blurred_;                  // a deque: a form added leaves the others where they are
    QImage small_;                                 // a coarse form at its own resolution, on its way
    QString mixedKey_;                             // the kept picture and the two forms mixed_ blends
    int mixedStep_ = 0;
    QImage mixed_;
    QString partsKey_;              // the two forms mixedParts_ covers
    std::vector<QRect> mixedParts_; // where either of them is not clear
};

} // namespace corvelle
