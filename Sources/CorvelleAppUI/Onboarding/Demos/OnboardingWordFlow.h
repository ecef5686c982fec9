#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingTimelineTask.h"
#include "CorvelleAppUI/Onboarding/OnboardingBlurSlideModifier.h"

#include <QRectF>
#include <map>
#include <vector>

namespace corvelle {

// The words of a message following their flow as it changes, timed so that no two words' ink is
// ever drawn over each other: words that go fade where they stand; the words that stay close up
// once nothing that fades is in their way (a word that would cross another line's words on its
// way fades out and comes in again at its new place instead); a word that comes in starts once
// nothing else is drawn where it lands. All along the change's curve; a change without one is
// made at once, without cutting short a motion under way. Main thread only.
class OnboardingWordFlow {
public:
    struct Word {
        int key = 0;
        QRectF frame; // the word's box in the flow
        QRectF ink;   // where its glyphs reach, in the same coordinates
        // How it comes and goes: the value at presence 0, against the identity.
        OnboardingBlurSlideModifier transition;
    };
    struct Item {
        int key = 0;
        QRectF frame;
        double presence = 1; // a spring may pass 0 or 1 a little
        bool leaving = false;
    };

    // The words now wanted, in drawing order.
    void update(const std::vector<Word>& words, const OnboardingAnimation& animation, Clock::TimePoint now);
    // Everything to draw at that instant: the words wanted, in order, then the ones leaving.
    std::vector<Item> items(Clock::TimePoint now) const;
    bool isAnimating(Clock::TimePoint now) const;

    // Where the ink of a word drawn with its transition at `presence` lands.
    static QRectF inkAt(const QRectF& frame, const QRectF& ink, const OnboardingBlurSlideModifier& transition,
                        double presence);

private:
    struct Entry {
        int key = 0;
        AnimatedValue x, y, presence;
        QSizeF size;
        QRectF ink; // relative to the frame's top-left corner
        OnboardingBlurSlideModifier transition;
        int order = 0;

        QRectF frame(Clock::TimePoint now) const;
        bool isDrawn(Clock::TimePoint now) const;
        QRectF inkBox(Clock::TimePoint now) const;
        QRectF reach() const; // every place its ink takes while it comes or goes, at rest
        QRectF course(Clock::TimePoint now) const; // every place it may take from now on
    };
    static Entry make(const Word& word);
    void leave(Entry entry, const Curve& curve, Clock::TimePoint now);
    // Starts `entry`'s entrance once nothing else is drawn where it lands.
    void schedule(Entry& entry, const Curve& curve, Clock::TimePoint now) const;

    std::map<int, Entry> present_;
    std::vector<Entry> leaving_;
};

} // namespace corvelle
