#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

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
    void paint(QPainter& painter, const QRectF& bounds, const QString& key,
               const std::function<void(QPainter&)>& draw, double scale = 0);
    // The kept image cross-faded by `amount` (0 sharp, 1 blurred) to its form blurred by `radius`
    // (kept too, by the same key and radius), in one draw: the mix is made once per sixteenth of
    // the way and kept, so a frame of the fade blends one picture instead of two.
    void paintCrossFaded(QPainter& painter, const QRectF& bounds, const QString& key, double radius,
                         double amount, const std::function<void(QPainter&)>& draw);
    // What `draw` paints inside `bounds` under a transition's value `look` whose blur runs up to
    // `blur`: the kept picture moved, scaled and faded, cross-faded towards its blurred form as
    // the look's blur grows. Each frame of a transition blends kept pictures instead of drawing
    // and blurring its content anew.
    void paintTransition(QPainter& painter, const QRectF& bounds, const QString& key,
                         const OnboardingBlurSlideModifier& look, double blur,
                         const std::function<void(QPainter&)>& draw);
    void clear();

    // Pixels a point where the painter's drawing lands: its paint engine's device. A widget
    // rendered into a picture paints through a painter whose device() is the widget (at the
    // window's ratio), while its pixels go to the picture (at the picture's).
    static double deviceScale(const QPainter& painter);

private:
    const QImage& image(QPainter& painter, const QRectF& bounds, const QString& key,
                        const std::function<void(QPainter&)>& draw, double scale = 0);
    const QImage& blurred(double radius);

    QString key_;
    QRectF bounds_;
    QImage image_;
    QString blurredKey_;
    QImage blurred_;
    QString mixedKey_;
    QImage mixed_;
};

} // namespace corvelle
