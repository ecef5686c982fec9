/*
 * Turns each new list of words into slides and fades, which can then be read back for a given
 * instant. With a curve, update sorts the words into ones that slide, ones that enter and ones
 * that fade out, the last kept in leaving_ and the others in present_. The order of its steps
 * matters: fades are started first because slides wait for them, and entrances come last because
 * schedule looks ahead at both. items and isAnimating only read this state, so drawing changes
 * nothing.
 */
#include "CorvelleAppUI/Onboarding/Demos/OnboardingWordFlow.h"

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAnimatedLayout.h"

#include <algorithm>
#include <set>

namespace corvelle {

namespace {

// Words are checked for clear ground this often, this far ahead.
constexpr double step = 1.0 / 120;
constexpr double horizon = 1.5;
// Ink closer than this counts as touching.
constexpr double margin = 0.5;

// The limit matches the one in OnboardingBlurSlideModifier::paint, which draws nothing at an
// opacity of 0.001 or less. Clamping lets a spring dip below 0 and still count as unseen.
bool drawnAt(double presence) {
    return std::clamp(presence, 0.0, 1.0) > 0.001;
}

// Which line `a` is on against `b`: above, the same, below.
int lineOrder(double a, double b) {
    // Half a point of slack keeps rounding from making two lines of one: 20 against 20.4 gives 0,
    // 20 against 44 gives -1.
    return a < b - 0.5 ? -1 : a > b + 0.5 ? 1 : 0;
}

} // namespace

QRectF OnboardingWordFlow::inkAt(const QRectF& frame, const QRectF& ink,
                                 const OnboardingBlurSlideModifier& transition, double presence) {
    // Presence runs opposite to the modifier's amount: 1 is the identity, 0 the full transition.
    // With a 6 point drop, presence 0.25 puts the ink 4.5 points low. Scaling is about the centre
    // of `frame`, so both boxes must share coordinates.
    return OnboardingBlurSlideModifier::towards(transition, 1 - presence).transform(frame).mapRect(ink);
}

QRectF OnboardingWordFlow::Entry::frame(Clock::TimePoint now) const {
    return QRectF(QPointF(x.value(now), y.value(now)), size);
}

bool OnboardingWordFlow::Entry::isDrawn(Clock::TimePoint now) const {
    return drawnAt(presence.value(now));
}

QRectF OnboardingWordFlow::Entry::inkBox(Clock::TimePoint now) const {
    const QRectF at = frame(now);
    return inkAt(at, ink.translated(at.topLeft()), transition, presence.value(now));
}

QRectF OnboardingWordFlow::Entry::reach() const {
    const QRectF at(QPointF(x.target(), y.target()), size);
    const QRectF placed = ink.translated(at.topLeft());
    // The two ends suffice: shift and scale both change linearly with presence, so between 0 and 1
    // each corner travels straight from one box to the other.
    return inkAt(at, placed, transition, 0).united(inkAt(at, placed, transition, 1));
}

QRectF OnboardingWordFlow::Entry::course(Clock::TimePoint now) const {
    // From where it is to where it goes, at rest and in its transition; a spring overshoots a
    // little past its target.
    const QRectF from = frame(now);
    const QRectF start = inkAt(from, ink.translated(from.topLeft()), transition, 0)
                             .united(inkAt(from, ink.translated(from.topLeft()), transition, 1));
    return start.united(reach()).adjusted(-8, -8, 8, 8);
}

OnboardingWordFlow::Entry OnboardingWordFlow::make(const Word& word) {
    Entry entry;
    entry.key = word.key;
    entry.x.set(word.frame.x());
    entry.y.set(word.frame.y());
    entry.presence.set(1);
    entry.size = word.frame.size();
    // Kept relative to the frame, so the ink follows x and y without being updated as the word
    // slides.
    entry.ink = word.ink.translated(-word.frame.topLeft());
    entry.transition = word.transition;
    return entry;
}

void OnboardingWordFlow::leave(Entry entry, const Curve& curve, Clock::TimePoint now) {
    // A word not yet come in has nothing to take away.
    if (!entry.isDrawn(now) && entry.presence.target() > 0)
        return;
    // It stays where it is now while it goes.
    entry.x.set(entry.x.value(now));
    entry.y.set(entry.y.value(now));
    entry.presence.set(entry.presence.value(now));
    // The fade starts from the presence the word has now, so one only 0.4 of the way in goes from
    // 0.4 to 0 without flashing up first.
    entry.presence.animate(0, curve, now);
    leaving_.push_back(std::move(entry));
}

// Samples the future of the other words, so their motions must already be set. An entrance
// scheduled earlier in the same update counts as well.
void OnboardingWordFlow::schedule(Entry& entry, const Curve& curve, Clock::TimePoint now) const {
    const QRectF place = entry.reach().adjusted(-margin, -margin, margin, margin);
    double clear = 0;
    auto check = [&](const Entry& other) {
        // The course covers the whole way of the other word; if it misses the place, the sampling
        // of up to 181 instants is spared.
        if (!other.course(now).intersects(place))
            return;
        // Runs backwards, so the first hit is the last moment the other word is in the way, and
        // gaps before it don't matter. Stopping at `clear` means a further word can only lengthen
        // the wait. A last hit at 0.3 s gives a start at about 0.308 s; one at the horizon itself
        // gives about 1.508 s.
        for (double t = horizon; t >= clear; t -= step) {
            const Clock::TimePoint at = now + seconds(t);
            if (other.isDrawn(at) && other.inkBox(at).intersects(place)) {
                clear = t + step;
                return;
            }
        }
    };
    for (const auto& [key, other] : present_)
        if (key != entry.key)
            check(other);
    for (const Entry& other : leaving_)
        check(other);
    entry.presence.set(0);
    entry.presence.animate(1, curve, now, clear);
}

void OnboardingWordFlow::update(const std::vector<Word>& words, const OnboardingAnimation& animation,
                                Clock::TimePoint now) {
    leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(),
                                  [&](const Entry& e) { return !e.presence.isAnimating(now); }),
                   leaving_.end());

    // Without a curve, words missing from the list vanish with the old map, while those already in
    // leaving_ go on fading. Of two words with one key, emplace keeps the first.
    if (!animation) {
        std::map<int, Entry> next;
        int order = 0;
        for (const Word& word : words) {
            const auto found = present_.find(word.key);
            Entry entry = found == present_.end() ? make(word) : found->second;
            animateTo(entry.x, word.frame.x(), std::nullopt, now);
            animateTo(entry.y, word.frame.y(), std::nullopt, now);
            animateTo(entry.presence, 1, std::nullopt, now);
            entry.size = word.frame.size();
            entry.ink = word.ink.translated(-word.frame.topLeft());
            entry.transition = word.transition;
            entry.order = order++;
            next.emplace(word.key, std::move(entry));
        }
        present_ = std::move(next);
        return;
    }
    const Curve& curve = *animation;

    // Two words staying on one line keep their order, as do two on different lines, so sliding
    // together they never meet. A word whose line changes against another's would cross it: it
    // goes and comes in again at its new place.
    std::vector<std::pair<const Word*, const Entry*>> staying;
    // These pointers reach into `words` and present_, so they hold only until the loop further
    // down erases from present_.
    for (const Word& word : words)
        if (const auto found = present_.find(word.key); found != present_.end())
            staying.push_back({&word, &found->second});
    std::set<int> anew;
    for (std::size_t i = 0; i < staying.size(); ++i)
        for (std::size_t j = i + 1; j < staying.size(); ++j) {
            const auto& [a, aEntry] = staying[i];
            const auto& [b, bEntry] = staying[j];
            // Targets are compared, not present positions, so a change arriving in mid-slide is
            // still judged from one settled layout to the next.
            const double aFrom = aEntry->y.target(), bFrom = bEntry->y.target();
            if (lineOrder(aFrom, bFrom) == lineOrder(a->frame.y(), b->frame.y()))
                continue;
            // Only a word whose own line moves is taken out. If two words share y 0 and the second
            // wraps to 24, the order goes from 0 to -1 and just the second comes in anew.
            if (aFrom != a->frame.y())
                anew.insert(a->key);
            if (bFrom != b->frame.y())
                anew.insert(b->key);
        }

    std::map<int, Entry> next;
    std::vector<int> moving, entering;
    int order = 0;
    for (const Word& word : words) {
        auto found = present_.find(word.key);
        Entry entry;
        if (found != present_.end() && !anew.count(word.key)) {
            entry = found->second;
            entry.size = word.frame.size();
            entry.ink = word.ink.translated(-word.frame.topLeft());
            entry.transition = word.transition;
            if (entry.isDrawn(now)) {
                moving.push_back(word.key);
            } else {
                // One not yet come in waits again for its place, wherever that now is.
                entry.x.set(word.frame.x());
                entry.y.set(word.frame.y());
                entering.push_back(word.key);
            }
        } else {
            // The old copy fades in leaving_ while a new entry with the same key waits in
            // present_, so for a while one key can stand for two drawn words.
            if (found != present_.end())
                leave(found->second, curve, now);
            entry = make(word);
            entry.presence.set(0);
            entering.push_back(word.key);
        }
        entry.order = order++;
        // Taking out each word handled leaves in present_ just the ones no longer wanted, which
        // the loop below sends off.
        present_.erase(word.key);
        next.emplace(word.key, std::move(entry));
    }
    for (auto& [key, entry] : present_)
        leave(entry, curve, now);
    present_ = std::move(next);

    // The words that stay close up together once what fades in their way has gone.
    double moveDelay = 0;
    // Worked out at most once for each leaving word; -1 marks one not yet asked about.
    std::vector<double> visible(leaving_.size(), -1);
    for (int key : moving) {
        Entry& entry = present_.at(key);
        const auto target =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.key == key; });
        const QRectF from = entry.ink.translated(entry.frame(now).topLeft());
        const QRectF to = entry.ink.translated(target->frame.topLeft());
        if (from == to)
            continue;
        // One box around start and end, so a fading word between the two holds the slide back even
        // if it touches neither.
        const QRectF path = from.united(to).adjusted(-margin, -margin, margin, margin);
        for (std::size_t k = 0; k < leaving_.size(); ++k)
            if (leaving_[k].inkBox(now).intersects(path)) {
                if (visible[k] < 0)
                    visible[k] = secondsVisible(leaving_[k].presence, now);
                // The longest wait is shared by all the sliding words: with fades visible for 0.1
                // s and 0.2 s in their way, all start after 0.2 s. Separate delays would let one
                // catch up with another.
                moveDelay = std::max(moveDelay, visible[k]);
            }
    }
    for (int key : moving) {
        Entry& entry = present_.at(key);
        const auto target =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.key == key; });
        for (auto [value, to] :
             {std::pair{&entry.x, target->frame.x()}, std::pair{&entry.y, target->frame.y()}}) {
            // Restarted together, so the words keep their order on the way.
            value->set(value->value(now));
            value->animate(to, curve, now, moveDelay);
        }
        // Not delayed like the slide: a word caught half in goes on coming in at once.
        entry.presence.animate(1, curve, now);
    }
    // All are reset before the first is scheduled, or an entrance left from an earlier update
    // would be taken for an obstacle.
    for (int key : entering)
        present_.at(key).presence.set(0);
    for (int key : entering)
        schedule(present_.at(key), curve, now);
}

std::vector<OnboardingWordFlow::Item> OnboardingWordFlow::items(Clock::TimePoint now) const {
    std::vector<std::pair<int, Item>> ordered;
    for (const auto& [key, entry] : present_)
        ordered.push_back({entry.order, {key, entry.frame(now), entry.presence.value(now), false}});
    // The map runs by key, so the drawing order has to be restored from `order`.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> result;
    result.reserve(ordered.size() + leaving_.size());
    for (auto& [order, item] : ordered)
        result.push_back(item);
    for (const Entry& entry : leaving_)
        if (entry.presence.isAnimating(now))
            result.push_back({entry.key, entry.frame(now), entry.presence.value(now), true});
    return result;
}

bool OnboardingWordFlow::isAnimating(Clock::TimePoint now) const {
    auto moving = [&](const Entry& e) {
        return e.x.isAnimating(now) || e.y.isAnimating(now) || e.presence.isAnimating(now);
    };
    return std::any_of(leaving_.begin(), leaving_.end(), moving) ||
           std::any_of(present_.begin(), present_.end(),
                       [&](const auto& pair) { return moving(pair.second); });
}

} // namespace corvelle
