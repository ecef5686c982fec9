#pragma once

#include "CorvelleShared/Theme/Symbols.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Drawing.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/Motion.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvelle {

// The colours the overlay views share, over the kit's drawing vocabulary.
namespace OverlayStyle {

// Plain black or white: the base of the "primary colour at some opacity" fills.
QColor primaryFill(Appearance appearance, double opacity);
// The hierarchical label colours.
QColor primaryLabel(Appearance appearance);
QColor secondaryLabel(Appearance appearance);
QColor tertiaryLabel(Appearance appearance);

} // namespace OverlayStyle

// The brand mark that can breathe: drawn filled and outlined in one colour, `height` points high;
// while pulsing its opacity goes between 1 and 0.4 (0.8 s each way), and when the pulse stops it
// returns to 1 in 0.2 s. In a snapshot it stands still at full opacity.
class MarkGlyph {
public:
    static QSizeF size(double height);
    // Draws the mark with its top left at `origin`.
    static void paint(QPainter& painter, QPointF origin, double height, const QColor& color,
                      double opacity = 1);

    // Follows the pulsing flag over time.
    void setPulsing(bool pulsing, Clock::TimePoint now, bool snapshot);
    double opacity(Clock::TimePoint now) const;
    bool isAnimating(Clock::TimePoint now) const;

private:
    bool pulsing_ = false;
    bool started_ = false;
    Clock::TimePoint since_{};
    AnimatedValue settle_{1};
};

// A small key cap that shows a shortcut.
namespace Keycap {
QSizeF size(const QString& label);
void paint(QPainter& painter, const QRectF& rect, const QString& label, bool onBrand, Appearance appearance);
} // namespace Keycap

// The press feedback of a button: its label scales to `pressedScale` while pressed (Theme.snappy).
class PressableStyle {
public:
    explicit PressableStyle(double pressedScale) : pressedScale_(pressedScale) {}
    void setPressed(bool pressed, Clock::TimePoint now);
    bool isPressed() const { return pressed_; }
    double scale(Clock::TimePoint now) const { return scale_.value(now); }
    bool isAnimating(Clock::TimePoint now) const { return scale_.isAnimating(now); }

private:
    double pressedScale_;
    bool pressed_ = false;
    AnimatedValue scale_{1};
};

// A highlight band that sweeps across text: the band shows only where the content draws.
namespace Shimmer {
// The band's width over content `width` points wide.
double bandWidth(double width);
// The band's left edge from the content's left edge at travel p (0: just before, 1: beyond).
double bandOffset(double width, double travel);
// The travel at `elapsed` seconds after the shimmer appeared: a linear 1.7 s sweep, repeated;
// 0.5 under reduce motion; 0.42 in a snapshot.
double travel(double elapsed, bool reduceMotion, bool snapshot);
// Draws the band over `layer` (the content already drawn in it, device pixels at its ratio).
void apply(QImage& layer, double travel, bool reduceMotion, Appearance appearance);
// The device pixels of a layer of `pixels` at `scale` pixels a point that the band covers at
// that travel; empty when it is off the layer.
QRect bandPixels(QSize pixels, double scale, double travel);
// The band over `layer` drawn at `at` (points) by the painter, as apply() would draw it over the
// layer: only the band's pixels are copied and shimmered, the rest is drawn as it is.
void paint(QPainter& painter, QPointF at, const QImage& layer, double travel, bool reduceMotion,
           Appearance appearance);
// Makes the band's picture that paint() keeps for `layer` now, before a frame needs it.
void prepare(const QImage& layer, Appearance appearance);
} // namespace Shimmer

// The translucent material behind the cards. X11 has no behind-window blur, so it is a
// translucent fill of the material's tint; its mask is the nine-part image of the material.
namespace VisualEffectBackground {
// The side of the stretchable mask image and its cap inset for a corner radius.
int maskSide(double cornerRadius);
int capInset(double cornerRadius);
void paint(QPainter& painter, const QPainterPath& shape, Appearance appearance);
} // namespace VisualEffectBackground

} // namespace corvelle
