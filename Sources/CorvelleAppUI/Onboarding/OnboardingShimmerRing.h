#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QRectF>

class QPainter;

namespace corvelle {

// A ring with one bright arc of the accent that turns once every 1.2 s: work in progress. It
// stands still at 40° under reduce motion and in snapshots.
namespace OnboardingShimmerRing {
// The arc's angle in degrees at that instant.
double angle(Clock::TimePoint now, bool still);
// Draws the ring inside `rect`, `lineWidth` wide, turned as it is at that instant.
void paint(QPainter& painter, const QRectF& rect, double lineWidth, Clock::TimePoint now, bool still,
           Appearance appearance);
} // namespace OnboardingShimmerRing

} // namespace corvelle
