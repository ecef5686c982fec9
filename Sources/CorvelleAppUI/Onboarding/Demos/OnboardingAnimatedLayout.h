#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"

#include <QRectF>
#include <map>
#include <vector>

namespace corvelle {

// Moves `value` to `target` along `animation`, or at once without one. A change without an
// animation that leaves the target as it is does not cut short a motion under way, as a later
// unanimated change of something else must not.
void animateTo(AnimatedValue& value, double target, const OnboardingAnimation& animation,
               Clock::TimePoint now);

// Seconds from `now` while a presence is still drawn (above 0.001 at some instant; three at most).
double secondsVisible(const AnimatedValue& presence, Clock::TimePoint now);

// Frames of keyed views that follow their layout as the state changes: a view that stays moves
// from its old frame to its new one, a new view enters at its frame, a view that is gone leaves
// where it was; each along the change's curve, or at once for a change without one. A view's
// presence runs from 0 to 1 as it enters and from 1 to 0 as it leaves, so its transition can be
// drawn at any instant; a leaving view is dropped once it has gone, and a later change without an
// animation does not cut its exit short.
class OnboardingAnimatedLayout {
public:
    struct Item {
        int key = 0;
        QRectF frame;
        double presence = 1; // a spring may pass 0 or 1 a little
        bool leaving = false;
    };

    // Views that take the place of others wait until those have gone: two texts in one place
    // are never drawn over each other.
    void setEntriesWaitForExits(bool value) { entriesWaitForExits_ = value; }

    // The views now wanted, in drawing order, with their frames.
    void update(const std::vector<std::pair<int, QRectF>>& layout, const OnboardingAnimation& animation,
                Clock::TimePoint now);
    // Everything to draw at that instant: the views wanted, in order, then the ones leaving.
    std::vector<Item> items(Clock::TimePoint now) const;
    bool contains(int key) const { return entries_.count(key) > 0; }
    bool isAnimating(Clock::TimePoint now) const;
    // Everything at its end at once.
    void settle();

private:
    struct Entry {
        AnimatedValue x, y, width, height, presence;
        bool leaving = false;
        int order = 0;
    };
    std::map<int, Entry> entries_;
    bool entriesWaitForExits_ = false;
};

} // namespace corvelle
