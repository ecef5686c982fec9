#include "CorvelleOverlay/IndicatorAnimations.h"

#include "CorvelleShared/Text/Readability.h"
#include "CorvelleUIKit/PainterScale.h"
#include "CorvelleUIKit/RasterBands.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace corvelle {

using namespace Drawing;
using namespace OverlayStyle;

// MARK: WorkingRing

double WorkingRing::rotation(Clock::TimePoint now, const MotionPolicy& motion) const {
    if (motion.still)
        return 200;
    if (motion.reduceMotion)
        return 0;
    return 360 * Repeating{Curve::linear(0.95), -1, false}.progress(secondsBetween(since_, now));
}

namespace {
// The turning arc starting at `start` degrees: 252° clockwise, transparent at its start and full
// accent at its end, drawn in short pieces of rising opacity, and a dot at its end.
void paintArc(QPainter& painter, const QRectF& circle, double start, const QColor& accent) {
    constexpr int pieces = 42;
    constexpr double sweep = 252;
    for (int k = 0; k < pieces; ++k) {
        const double from = start + sweep * k / pieces;
        const double span = sweep / pieces + (k + 1 < pieces ? 0.6 : 0);
        painter.setPen(QPen(withAlpha(accent, (k + 1.0) / pieces), 2, Qt::SolidLine, Qt::FlatCap));
        // Qt counts angles counter-clockwise; ours run clockwise from three o'clock.
        painter.drawArc(circle, int(std::lround(-from * 16)), int(std::lround(-span * 16)));
    }
    const double end = (start + sweep) * M_PI / 180;
    const QPointF tip(circle.center().x() + circle.width() / 2 * std::cos(end),
                      circle.center().y() + circle.height() / 2 * std::sin(end));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(tip, 1, 1);
}

// The faint track under the arc.
void paintTrack(QPainter& painter, const QRectF& circle, const QColor& accent) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(accent, 0.14), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(circle);
}

// What `paint` draws around a circle of `size` points from its top left at (2, 2), with room for
// its pen, at `scale` pixels a point: kept from frame to frame (the last one only: one badge turns).
struct KeptRingPicture {
    QImage image;
    std::tuple<QSizeF, QRgb, double> keptFor;
    const QImage& picture(QSizeF size, const QColor& accent, double scale,
                          void (*paint)(QPainter&, const QRectF&, const QColor&)) {
        const std::tuple<QSizeF, QRgb, double> key{size, accent.rgba(), scale};
        if (!image.isNull() && keptFor == key)
            return image;
        keptFor = key;
        const QSizeF room = size + QSizeF(4, 4);
        image = QImage((room * scale).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p, QRectF(QPointF(2, 2), size), accent);
        return image;
    }
};

// The arc from three o'clock, which frames only turn.
const QImage& arcPicture(QSizeF size, const QColor& accent, double scale) {
    static KeptRingPicture kept;
    return kept.picture(size, accent, scale, [](QPainter& p, const QRectF& circle, const QColor& ink) {
        paintArc(p, circle, 0, ink);
    });
}

const QImage& trackPicture(QSizeF size, const QColor& accent, double scale) {
    static KeptRingPicture kept;
    return kept.picture(size, accent, scale, &paintTrack);
}
} // namespace

void WorkingRing::paint(QPainter& painter, const QRectF& frame, Clock::TimePoint now,
                        const MotionPolicy& motion, const EnvironmentValues& environment) const {
    const QColor accent = Theme::accent().resolved(environment.appearance);
    const QRectF circle = frame.adjusted(2, 2, -2, -2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool turning = !motion.reduceMotion && !motion.still;
    const double scale = std::round(std::clamp(painterScale(painter), 0.5, 4.0) * 4) / 4;
    // Turning, the track and the arc are kept pictures, the arc turned about the circle's centre:
    // stroking them anew costs most of the badge's frame, and a translucent stroke is handed to the
    // raster engine's thread pool.
    if (turning)
        drawImageInBands(painter, circle.topLeft() - QPointF(2, 2),
                         trackPicture(circle.size(), accent, scale));
    else
        paintTrack(painter, circle, accent);
    if (motion.reduceMotion) {
        const double glowing =
            motion.still ? 0
                         : Repeating{Curve::easeInOut(0.9), -1, true}.progress(secondsBetween(since_, now));
        painter.setPen(QPen(withAlpha(accent, 0.35 + 0.55 * glowing), 2));
        painter.drawEllipse(circle);
        painter.restore();
        return;
    }
    const double start = rotation(now, motion);
    if (motion.still) {
        paintArc(painter, circle, start, accent);
        painter.restore();
        return;
    }
    // The picture's edges are clear: without antialiasing they make one span a row, which the
    // engine blends on this thread.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(circle.center());
    painter.rotate(start);
    painter.translate(-circle.center());
    painter.drawImage(circle.topLeft() - QPointF(2, 2), arcPicture(circle.size(), accent, scale));
    painter.restore();
}

// MARK: BreathingGlow

double BreathingGlow::resting(Clock::TimePoint now, const MotionPolicy& motion) const {
    if (motion.still)
        return 0;
    if (motion.reduceMotion)
        return 1;
    return Repeating{Curve::easeInOut(1.3), 5, true}.progress(secondsBetween(since_, now));
}

bool BreathingGlow::isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const {
    return !motion.still && !motion.reduceMotion && secondsBetween(since_, now) < 5 * 1.3;
}

void BreathingGlow::paint(QPainter& painter, const QRectF& badge, Clock::TimePoint now,
                          const MotionPolicy& motion, const EnvironmentValues& environment) const {
    const double r = resting(now, motion);
    const double pad = 2.5 * (1 - r);
    const QColor accent = Theme::accent().resolved(environment.appearance);
    drawBlurred(painter, capsule(badge.adjusted(-pad, -pad, pad, pad)), withAlpha(accent, 0.85 - 0.45 * r),
                4.5);
}

// MARK: PopInCheck

namespace {
Curve popIn() {
    return Curve::springy(Spring{0.34, 0.52, 0}).orUnderReduceMotion(Curve::easeOut(0.2));
}
} // namespace

double PopInCheck::shown(Clock::TimePoint now, const MotionPolicy& motion) const {
    if (motion.still)
        return 1;
    return motion.resolve(popIn()).progress(secondsBetween(since_, now));
}

bool PopInCheck::isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const {
    return !motion.still && secondsBetween(since_, now) < motion.resolve(popIn()).duration;
}

void PopInCheck::paint(QPainter& painter, const QRectF& frame, const QColor& color, Clock::TimePoint now,
                       const MotionPolicy& motion) const {
    const double p = shown(now, motion);
    const double scale = motion.reduceMotion ? 1 : 0.3 + 0.7 * p;
    const double opacity = std::clamp(p, 0.0, 1.0);
    if (opacity <= 0)
        return;
    painter.save();
    painter.translate(frame.center());
    painter.scale(scale, scale);
    painter.translate(-frame.center());
    painter.setOpacity(painter.opacity() * opacity);
    Symbols::paint(painter, u"checkmark", frame, 11.5, Symbols::Weight::heavy, color);
    painter.restore();
}

// MARK: AppliedBurst

void AppliedBurst::appear(Clock::TimePoint now, qsizetype wordsSaved, double delay) {
    since_ = now;
    wordsSaved_ = wordsSaved;
    delay_ = delay;
}

QColor AppliedBurst::tagFill(Appearance appearance) {
    return appearance == Appearance::dark ? QColor::fromRgbF(0.17f, 0.17f, 0.19f) : QColor(Qt::white);
}

QString AppliedBurst::tagText(qsizetype wordsSaved) {
    if (wordsSaved < 1)
        return QStringLiteral("Applied");
    return SavedWords::minus(wordsSaved);
}

AppliedBurst::Pose AppliedBurst::pose(Clock::TimePoint now, const MotionPolicy& motion) const {
    Pose pose;
    if (motion.still) {
        pose.risen = 1;
        pose.tagOffset = motion.reduceMotion ? -30 : -32;
        pose.tagOpacity = 1;
        return pose;
    }
    const double t = secondsBetween(since_, now) - delay_;
    if (!blended_) {
        // Unblended, partial opacity shows dark: the tag is up whole from the start to its fade.
        pose.expanded = t >= 0.9 ? 1 : 0;
        pose.risen = t >= 0 ? 1 : 0;
        pose.faded = t >= 1.15 ? 1 : 0;
        pose.tagOffset = motion.reduceMotion ? -30 : -32;
        pose.tagOpacity = pose.risen * (1 - pose.faded);
        return pose;
    }
    // Under reduce motion no rings spread: the tag only rises.
    pose.expanded = motion.reduceMotion ? 0 : Curve::easeOut(0.9).progress(t);
    pose.risen =
        motion.resolve(Curve::springy(Spring{0.5, 0.75, 0}).orUnderReduceMotion(Curve::easeOut(0.25)))
            .progress(t);
    pose.faded = Curve::easeIn(0.45).progress(t - 1.15);
    pose.tagOffset = motion.reduceMotion ? -30 : -12 - 20 * pose.risen;
    pose.tagOpacity = std::clamp(pose.risen, 0.0, 1.0) * (1 - pose.faded);
    return pose;
}

bool AppliedBurst::isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const {
    return !motion.still && secondsBetween(since_, now) < delay_ + 1.15 + 0.45;
}

namespace {
QFont tagFont() {
    return Drawing::font(11.5, QFont::DemiBold);
}
} // namespace

QRectF AppliedBurst::tagRect(const QRectF& frame, Clock::TimePoint now, const MotionPolicy& motion) const {
    const Pose p = pose(now, motion);
    if (p.tagOpacity <= 0)
        return {};
    const QSizeF size = tagSize(wordsSaved_);
    const QPointF centre = frame.center();
    if (!line_)
        return {centre.x() - size.width() / 2, centre.y() + p.tagOffset - size.height() / 2, size.width(),
                size.height()};
    // Beside the badge; beside a line it stands within the line's height as far as it fits and
    // hangs below it otherwise (below the caret's line lies the rest of its paragraph at most,
    // above it the text the user wrote before).
    const bool after = !leading_;
    const bool onLine = frame.top() < line_->bottom() && frame.bottom() > line_->top();
    const double centred = centre.y() - size.height() / 2;
    const double top = onLine ? std::max(line_->top(), centred) : centred;
    // It slides out from under the badge's edge as it rises, and fades in.
    const double gap = 6 - 8 * (1 - std::clamp(p.risen, 0.0, 1.0));
    const double left = after ? frame.right() + gap : frame.left() - gap - size.width();
    return {left, top, size.width(), size.height()};
}

QSizeF AppliedBurst::tagSize(qsizetype wordsSaved) {
    const QFontMetricsF metrics(tagFont());
    return {std::ceil(metrics.horizontalAdvance(tagText(wordsSaved))) + 16, std::ceil(metrics.height()) + 7};
}

void AppliedBurst::paint(QPainter& painter, const QRectF& frame, Clock::TimePoint now,
                         const MotionPolicy& motion, const EnvironmentValues& environment) const {
    const Pose p = pose(now, motion);
    const QColor good = Theme::good().resolved(environment.appearance);
    const QPointF centre = frame.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (!motion.reduceMotion) {
        const double r = frame.width() / 2;
        const double scale1 = 1 + 1.2 * p.expanded, scale2 = 1 + 1.75 * p.expanded;
        painter.setPen(QPen(withAlpha(good, 0.9 * (1 - p.expanded)), 2 * scale1));
        painter.drawEllipse(centre, r * scale1, r * scale1);
        painter.setPen(QPen(withAlpha(good, 0.6 * 0.7 * (1 - p.expanded)), 1 * scale2));
        painter.drawEllipse(centre, r * scale2, r * scale2);
    }
    if (const QRectF tag = tagRect(frame, now, motion); !tag.isEmpty()) {
        const QPainterPath shape = capsule(tag);
        painter.setOpacity(painter.opacity() * p.tagOpacity);
        if (environment.translucent)
            drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, environment.dark() ? 0.5f : 0.16f), 4,
                       {0, 1.5});
        painter.fillPath(shape, tagFill(environment.appearance));
        strokeInside(painter, shape, withAlpha(good, 0.35), 0.5);
        painter.setFont(tagFont());
        painter.setPen(good);
        painter.drawText(tag, Qt::AlignCenter, tagText(wordsSaved_));
    }
    painter.restore();
}

} // namespace corvelle
