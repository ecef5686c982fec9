/*
 * Keeps one entry per key, with animated values for its frame and its presence, and turns each new
 * layout into motions of those values. update() sorts keys into entering, staying and leaving and
 * sets their targets; items() then samples the values at any instant without changing them. Exits
 * outlive the layout that dropped them, so entries are erased by a later update() or by settle(),
 * not when their motion ends.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAnimatedLayout.h"

#include <algorithm>

namespace corvelle {

void animateTo(AnimatedValue& value, double target, const OnboardingAnimation& animation,
               Clock::TimePoint now) {
    // With a curve the motion starts even if the target is unchanged.
    if (animation)
        value.animate(target, *animation, now);
    else if (target != value.target())
        value.set(target);
}

// Samples the presence 240 times a second and returns the end of the last visible step: last seen
// at 0.25 s, it gives about 0.254. The scan doesn't stop at the first low sample, because a spring
// can dip under the threshold and rise again. A presence that is never visible gives 0.
double secondsVisible(const AnimatedValue& presence, Clock::TimePoint now) {
    constexpr double step = 1.0 / 240, horizon = 3;
    double last = 0;
    for (double t = 0; t < horizon; t += step)
        if (presence.value(now + seconds(t)) > 0.001)
            last = t + step;
    return last;
}

void OnboardingAnimatedLayout::update(const std::vector<std::pair<int, QRectF>>& layout,
                                      const OnboardingAnimation& animation, Clock::TimePoint now) {
    // Views that have finished leaving go first.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.leaving && !it->second.presence.isAnimating(now) ? entries_.erase(it) : std::next(it);

    std::map<int, bool> wanted;
    std::vector<int> entering;
    int order = 0;
    for (const auto& [key, frame] : layout) {
        wanted[key] = true;
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            Entry entry;
            // The frame is set, not animated, so a new view appears in its place instead of
            // growing out of an empty rectangle.
            entry.x.set(frame.x());
            entry.y.set(frame.y());
            entry.width.set(frame.width());
            entry.height.set(frame.height());
            entry.presence.set(animation ? 0 : 1);
            if (animation)
                entry.presence.animate(1, *animation, now);
            entry.order = order++;
            entries_.emplace(key, entry);
            entering.push_back(key);
            continue;
        }
        Entry& entry = found->second;
        entry.order = order++;
        // A key that comes back during its exit keeps its entry, so with a curve it turns round
        // from its present frame and presence.
        entry.leaving = false;
        animateTo(entry.x, frame.x(), animation, now);
        animateTo(entry.y, frame.y(), animation, now);
        animateTo(entry.width, frame.width(), animation, now);
        animateTo(entry.height, frame.height(), animation, now);
        animateTo(entry.presence, 1, animation, now);
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        Entry& entry = it->second;
        // Without a curve a view goes at once, but one already leaving falls through and finishes
        // its exit.
        if (!animation && !entry.leaving) {
            it = entries_.erase(it);
            continue;
        }
        if (!entry.leaving) {
            entry.leaving = true;
            entry.order = order++;
            // It stays where it is now while it goes.
            const auto hold = [&](AnimatedValue& value) { value.set(value.value(now)); };
            hold(entry.x);
            hold(entry.y);
            hold(entry.width);
            hold(entry.height);
            // The curve is present here, since a view starting to leave without one was erased
            // above.
            entry.presence.animate(0, *animation, now);
        }
        ++it;
    }
    if (!animation || !entriesWaitForExits_ || entering.empty())
        return;
    // Views entering in place of leaving ones start once those have gone.
    double delay = 0;
    // The longest exit counts, including exits begun by earlier updates.
    for (const auto& [key, entry] : entries_)
        if (entry.leaving)
            delay = std::max(delay, secondsVisible(entry.presence, now));
    if (delay > 0)
        for (int key : entering) {
            AnimatedValue& presence = entries_.at(key).presence;
            // Replaces the entrance begun above: if the last exit is visible for 0.2 s, the new
            // view stays at 0 until then. Views that only moved or came back are not delayed.
            presence.set(0);
            presence.animate(1, *animation, now, delay);
        }
}

std::vector<OnboardingAnimatedLayout::Item> OnboardingAnimatedLayout::items(Clock::TimePoint now) const {
    std::vector<std::pair<int, Item>> ordered;
    for (const auto& [key, entry] : entries_) {
        if (entry.leaving && !entry.presence.isAnimating(now))
            continue;
        const QRectF frame(entry.x.value(now), entry.y.value(now), entry.width.value(now),
                           entry.height.value(now));
        ordered.push_back({entry.order, {key, frame, entry.presence.value(now), entry.leaving}});
    }
    // The map iterates by key, so the drawing order has to be restored from the order numbers.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> result;
    result.reserve(ordered.size());
    for (auto& [order, item] : ordered)
        result.push_back(item);
    return result;
}

bool OnboardingAnimatedLayout::isAnimating(Clock::TimePoint now) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& pair) {
        const Entry& e = pair.second;
        return e.x.isAnimating(now) || e.y.isAnimating(now) || e.width.isAnimating(now) ||
               e.height.isAnimating(now) || e.presence.isAnimating(now);
    });
}

// Leaving views are dropped, as their end is to be gone; the others jump to their targets, which
// also ends a delayed entrance.
void OnboardingAnimatedLayout::settle() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.leaving) {
            it = entries_.erase(it);
            continue;
        }
        for (AnimatedValue* value :
             {&it->second.x, &it->second.y, &it->second.width, &it->second.height, &it->second.presence})
            value->set(value->target());
        ++it;
    }
}

} // namespace corvelle
