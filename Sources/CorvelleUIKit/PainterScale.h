#pragma once

class QPainter;

namespace corvelle {

// Device pixels per point where a painter's drawing lands: its whole transform to the device,
// the device's pixel ratio included. A widget's painter names the widget as its device even while
// the widget is rendered into an image or an effect's pixmap; the device transform follows the
// real target. Zero for a painter that flattens everything; callers clamp as their use needs.
double painterScale(const QPainter& painter);

// The pixel ratio of the device the painter really draws into, whatever the painter's own
// transform: for pictures kept at one size while what draws them scales.
double deviceRatio(const QPainter& painter);

} // namespace corvelle
