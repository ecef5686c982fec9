#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"

#include <QRectF>
#include <map>
#include <vector>

namespace corvelle {

// Frames of keyed views that follow their layout as the state changes: a view that stays moves
// from its old frame to its new one, a new view enters at its frame, a view that is gone leaves
// where it was; each along the change's curve, or at once for a change without one. A view's
// presence runs from 0 to 1 as it enters and from 1 to 0 as it leaves, so its transition can be
// drawn at any instant; a leaving view is dropped once it has gone.
class OnboardingAnimatedLayout {
public:
    struct Item {
        int key = 0;
        QRectF frame;
        double presence = 1; // a spring may pass 0 or 1 a little
        bool leaving = false;
    };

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
};

} // namespace corvelle
