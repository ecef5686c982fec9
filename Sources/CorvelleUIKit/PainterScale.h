#pragma once

class QPainter;
class QTransform;

namespace corvelle {

// Device pixels per point where a painter's drawing lands: its whole transform to the device,
// the device's pixel ratio included. The one answer for how finely to draw, blur or cache what is
// drawn now. A widget's painter names the widget as its device even while the widget is rendered
// into an image or an effect's pixmap, and its world transform leaves out the painter it is
// rendered through; the device transform follows the real target. Zero for a painter that
// flattens everything; callers clamp as their use needs.
double painterScale(const QPainter& painter);
// The same for a painter whose transform to the device is `device`.
double painterScale(const QTransform& device);

// Not a scale of the drawing: the pixel ratio of the surface the painter's engine fills (an image,
// a pixmap, a window's backing store), leaving out every transform on the way there. For pictures
// kept at one density while an animation scales what draws them, which painterScale would remake
// at each step of the scale; painterScale is this ratio times those transforms.
double deviceRatio(const QPainter& painter);

} // namespace corvelle
