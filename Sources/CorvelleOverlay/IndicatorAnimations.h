#pragma once

#include "CorvelleOverlay/OverlayStyle.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace corvelle {

// The animated marks of the badge. Each starts its animation when it comes on screen (`appear`),
// draws itself for an instant, and under a still policy (a snapshot) draws one fixed frame instead.

// A ring that turns around the glyph while the text is read, rewritten or applied; under reduce
// motion a full ring that breathes.
class WorkingRing {
public:
    void appear(Clock::TimePoint now) { since_ = now; }
    // `frame` is the 26-point glyph frame.
    void paint(QPainter& painter, const QRectF& frame, Clock::TimePoint now, const MotionPolicy& motion,
               const EnvironmentValues& environment) const;
    // The ring's angle in degrees (clockwise) at that instant.
    double rotation(Clock::TimePoint now, const MotionPolicy& motion) const;

private:
    Clock::TimePoint since_{};
};

// The accent glow that swells and settles behind a ready badge: five legs of 1.3 s, ending at rest.
class BreathingGlow {
public:
    void appear(Clock::TimePoint now) { since_ = now; }
    // 0 swollen, 1 at rest.
    double resting(Clock::TimePoint now, const MotionPolicy& motion) const;
    bool isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const;
    void paint(QPainter& painter, const QRectF& badge, Clock::TimePoint now, const MotionPolicy& motion,
               const EnvironmentValues& environment) const;

private:
    Clock::TimePoint since_{};
};

// A check mark that pops in with an overshoot (a plain fade under reduce motion).
class PopInCheck {
public:
    void appear(Clock::TimePoint now) { since_ = now; }
    // 0 to 1 (a spring may pass 1).
    double shown(Clock::TimePoint now, const MotionPolicy& motion) const;
    bool isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const;
    void paint(QPainter& painter, const QRectF& frame, const QColor& color, Clock::TimePoint now,
               const MotionPolicy& motion) const;

private:
    Clock::TimePoint since_{};
};

// Two expanding rings and a rising words-saved tag, once, after `delay`.
class AppliedBurst {
public:
    void appear(Clock::TimePoint now, qsizetype wordsSaved, double delay);
    static QString tagText(qsizetype wordsSaved);
    static QColor tagFill(Appearance appearance);
    // The tag's capsule size for that count.
    static QSizeF tagSize(qsizetype wordsSaved);
    // The line of text the badge stands by (in the glyph frame's coordinates): the tag then slides
    // out beside the badge (before it when `leading`), never higher than the line's top, so it
    // covers none of the text around it. Without a line it rises above the badge. `blended`: the
    // window's translucency is blended; where it is not, the tag shows whole or not at all, in one
    // place, so that the window never shows a point it has not drawn.
    void place(std::optional<QRectF> line, bool leading, bool blended) {
        line_ = line;
        leading_ = leading;
        blended_ = blended;
    }

    struct Pose {
        double expanded = 0; // rings: 0 at rest, 1 grown and gone
        double risen = 0;
        double faded = 0;
        double tagOffset = -12; // the tag's centre above the glyph's, negative upwards
        double tagOpacity = 0;
    };
    Pose pose(Clock::TimePoint now, const MotionPolicy& motion) const;
    bool isAnimating(Clock::TimePoint now, const MotionPolicy& motion) const;
    // The words-saved tag's capsule around the glyph frame's centre; empty while it does not show.
    QRectF tagRect(const QRectF& frame, Clock::TimePoint now, const MotionPolicy& motion) const;
    // `frame` is the 26-point glyph frame the burst centres on.
    void paint(QPainter& painter, const QRectF& frame, Clock::TimePoint now, const MotionPolicy& motion,
               const EnvironmentValues& environment) const;

private:
    Clock::TimePoint since_{};
    qsizetype wordsSaved_ = 0;
    double delay_ = 0;
    std::optional<QRectF> line_;
    bool leading_ = false;
    bool blended_ = true;
};

} // namespace corvelle
