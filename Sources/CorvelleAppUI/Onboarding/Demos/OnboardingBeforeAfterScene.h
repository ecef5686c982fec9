#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAnimatedLayout.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingBeforeAfterTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingWordFlow.h"
#include "CorvelleAppUI/Onboarding/OnboardingPrincipleChip.h"
#include "CorvelleUIKit/Environment.h"

#include <QList>
#include <QRectF>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace corvelle {

// The before/after demonstration below the page's header: the example tabs with Replay, the
// message card whose words are struck, removed and added beat by beat, the reply, and the
// principles column. Each change of the timeline's state moves the drawing along the change's
// curve (follow()); paint() draws any instant. Main thread only.
class OnboardingBeforeAfterScene {
public:
    static constexpr double columnWidth = 244;
    static constexpr double wordFontSize = 15.5;
    static constexpr double wordSpacing = 4.4;

    // One word as drawn at an instant.
    struct Word {
        int example = 0;
        OnboardingEditToken token;
        QRectF frame;
        double presence = 1;
        bool leaving = false;
        double marked = 0; // struck and red
        // Where the word's frame lands as drawn (its own transition inside its message's) and
        // how opaque it is drawn.
        QTransform transform;
        double opacity = 1;
    };

    explicit OnboardingBeforeAfterScene(const OnboardingBeforeAfterTimeline& timeline);

    void setWidth(double width);
    double width() const { return width_; }
    // The height the page leaves the scene: the principles column keeps inside it, its chips at
    // rest giving up their padding when two open chips would push the last one out.
    void setAvailableHeight(double height);
    void follow(const OnboardingAnimation& animation, Clock::TimePoint now, bool reduceMotion, bool snapshot);

    // Draws the scene with its top-left corner at the painter's origin, the Replay glyph at
    // `replayOpacity` (the link style's hover and press).
    void paint(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment,
               double replayOpacity = 1) const;
    // The scene's parts (the tabs, the card's background, the card, the reply, the principles): paint() draws
    // them in turn; drawn one at a time, a first drawing is made in pieces.
    static constexpr int parts = 5;
    void paintPart(QPainter& painter, int part, Clock::TimePoint now, const EnvironmentValues& environment,
                   double replayOpacity = 1) const;
    bool isAnimating(Clock::TimePoint now) const;
    // Where the scene may look different at `now` than at `since` (scene coordinates), as far as
    // its running animations go.
    std::vector<QRectF> changedAreas(Clock::TimePoint since, Clock::TimePoint now) const;
    // The height the scene takes now.
    double height(Clock::TimePoint now) const;

    // The controls the page lays over the drawing: one tab per example, then Replay.
    QRectF tabFrame(int example) const;
    QRectF replayFrame() const;

    // The words drawn at an instant, in drawing order, for tests.
    std::vector<Word> words(Clock::TimePoint now) const;
    // The message card's frame.
    QRectF cardFrame(Clock::TimePoint now) const;
    OnboardingPrincipleChip::Look chipLook(int principle, Clock::TimePoint now) const;

private:
    struct WordLook {
        AnimatedValue marked, inserted, tell, joinsPrevious, joinsNext;
    };
    struct ChipLook {
        AnimatedValue active, filled, checked;
    };

    double leftWidth() const { return width_ - 26 - columnWidth; }
    double cardInnerWidth() const { return leftWidth() - 40; }
    std::vector<std::pair<int, QRectF>> wordLayout(const QList<OnboardingEditWord>& words) const;
    // How a word comes and goes.
    OnboardingBlurSlideModifier wordTransition(const OnboardingEditToken& token) const;
    QRectF messageArea(int example) const;
    double messageHeight(int example) const;
    double cardHeight(int example) const;
    std::vector<std::pair<int, QRectF>> chipLayout() const;
    int statusKind() const;

    void paintTabs(QPainter& painter, Clock::TimePoint now, Appearance appearance,
                   double replayOpacity) const;
    void paintCardBackground(QPainter& painter, Clock::TimePoint now,
                             const EnvironmentValues& environment) const;
    void paintCard(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment) const;
    // Whether any word of `example`'s message moves or changes its look at `now`.
    bool wordsMoving(int example, Clock::TimePoint now) const;
    void paintWord(QPainter& painter, const Word& word, const WordLook& look, Clock::TimePoint now,
                   Appearance appearance) const;
    void paintReply(QPainter& painter, int example, const QRectF& frame, Appearance appearance) const;
    void paintPrinciples(QPainter& painter, Clock::TimePoint now, Appearance appearance) const;

    const OnboardingBeforeAfterTimeline& timeline_;
    double width_ = 748;
    double availableHeight_ = std::numeric_limits<double>::infinity();
    bool reduceMotion_ = false;

    AnimatedValue tabLeft_;
    AnimatedValue tabWidth_;
    AnimatedValue cardHeight_;
    OnboardingAnimatedLayout messages_; // the words' flow, one per example
    std::map<int, OnboardingWordFlow> words_;
    std::map<int, WordLook> looks_;   // by example × 100000 + token id
    OnboardingAnimatedLayout status_; // 1 draft, 2 polishing, 3 readability
    OnboardingAnimatedLayout reply_;  // by example
    OnboardingAnimatedLayout chips_;  // by principle
    std::map<int, ChipLook> chipLooks_;
    mutable std::map<int, OnboardingLayerCache> chipLayers_;
    mutable std::map<int, OnboardingLayerCache> wordLayers_; // words coming or going, by look key
    // The card's background and its message while they stand still: a frame that only turns the
    // status ring or moves a chip blends them instead of drawing the shadow and every word.
    mutable OnboardingLayerCache cardLayer_;
    mutable OnboardingLayerCache messageLayer_;
    // Where the card was drawn the frame before: while the page moves it (its reveal), the card
    // is drawn straight rather than kept anew at every place.
    mutable QTransform cardPlace_;
    mutable bool cardPlaced_ = false; // drawn where it was the frame before, as its background found
};

} // namespace corvelle
