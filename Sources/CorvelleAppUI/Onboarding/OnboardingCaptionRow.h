#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingCaption.h"
#include "CorvelleUIKit/Motion.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <optional>
#include <vector>

class QPainter;

namespace corvelle {

// The strip under a demonstration: one pill per caption, the active one raised on a card with
// its badge in the accent colour, and a Replay button at the trailing end. Changes of the active
// caption animate with the spring. The page owns the Replay control; the row draws its glyph.
class OnboardingCaptionRow {
public:
    static constexpr double height = 32;

    explicit OnboardingCaptionRow(QList<OnboardingCaption> captions);

    const QList<OnboardingCaption>& captions() const { return captions_; }
    int active() const { return active_; }
    // A caption index outside the list highlights none.
    void setActive(int index, Clock::TimePoint now, bool animated);
    bool isAnimating(Clock::TimePoint now) const;
    // What a row drawn in `rect` repaints between two frames: the pills whose highlight moves.
    // (A change of the active caption relays the row; the page repaints whole then.)
    std::vector<QRectF> changedAreas(const QRectF& rect, Clock::TimePoint since, Clock::TimePoint now) const;

    // The Replay button's 28 × 28 frame in a row drawn in `rect`.
    static QRectF replayFrame(const QRectF& rect);
    // Draws the row; the Replay glyph at `replayOpacity` (the link style's hover and press).
    void paint(QPainter& painter, const QRectF& rect, Clock::TimePoint now, Appearance appearance,
               double replayOpacity = 1) const;

private:
    // Which pills a drawing of the row holds (with the Replay glyph): all, or those whose
    // highlight stands still.
    enum class Pills { all, resting };
    void paintRow(QPainter& painter, const QRectF& rect, Clock::TimePoint now, Appearance appearance,
                  double replayOpacity, Pills pills = Pills::all) const;
    // One pill, its highlight `amount` of the way up.
    void paintPill(QPainter& painter, int index, const QRectF& pill, double amount,
                   Appearance appearance) const;
    std::vector<QRectF> pillFrames(const QRectF& rect) const;
    // A pill with its raised shadow.
    static QRectF room(const QRectF& pill);
    QFont font(int index) const;

    QList<OnboardingCaption> captions_;
    int active_ = -1;
    std::vector<AnimatedValue> amounts_;
    // The row while it stands still (most frames of a playing story): its pills' texts are shaped
    // and the raised pill's shadow blurred once.
    mutable OnboardingLayerCache still_;
    // While the highlight moves between two pills, the others, drawn once.
    mutable OnboardingLayerCache resting_;
    // Each moving pill's two looks, highlight down and up.
    mutable std::vector<OnboardingLayerCache> ends_;
};

} // namespace corvelle
