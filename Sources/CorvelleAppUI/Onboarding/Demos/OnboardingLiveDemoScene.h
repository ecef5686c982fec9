#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAnimatedLayout.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLiveDemoTimeline.h"
#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"
#include "CorvelleUIKit/Environment.h"

#include <QRectF>
#include <QSizeF>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvelle {

// The live demonstration's imitation chat window, drawn from the timeline's state: title bar,
// channel sidebar, conversation, compose box with its indicator, the suggestion card and the
// pointer that presses its Accept pill. Each change of the state moves the drawing along the
// change's curve (follow()); paint() draws any instant. Main thread only.
class OnboardingLiveDemoScene {
public:
    static constexpr double height = 316;

    // What a frame shows, for the page and its tests.
    struct Frame {
        // The suggestion card: 1 fully in, between while it enters or leaves, none when gone.
        std::optional<double> cardPresence;
        // The pointer's tip and opacity while it is drawn.
        std::optional<QPointF> pointerTip;
        double pointerOpacity = 0;
        double pointerScale = 1;
        // The messages of the conversation by number (1 to 4) with their frames and presence.
        std::vector<OnboardingAnimatedLayout::Item> messages;
        QString composeText;
        bool placeholder = false;
    };

    explicit OnboardingLiveDemoScene(const OnboardingLiveDemoTimeline& timeline);

    // The chat window's size (its width follows the page; its height is fixed).
    void setSize(QSizeF size);
    QSizeF size() const { return size_; }
    // Takes in the timeline's current state, animated along `animation` (none: at once).
    void follow(const OnboardingAnimation& animation, Clock::TimePoint now, bool reduceMotion, bool snapshot);

    // Draws the window with its top-left corner at the painter's origin.
    void paint(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment) const;
    // The scene's parts (the window, the conversation, the compose box, the card, the pointer):
    // paint() draws them in turn; drawn one at a time, a first drawing is made in pieces.
    static constexpr int parts = 5;
    void paintPart(QPainter& painter, int part, Clock::TimePoint now,
                   const EnvironmentValues& environment) const;
    // The window's shadow, which the window's part draws first: drawn alone, its blur is made
    // and kept.
    void paintShadow(QPainter& painter, Appearance appearance) const;
    // The window's title bar and sidebar, inside its frame.
    void paintChrome(QPainter& painter, Appearance appearance) const;
    bool isAnimating(Clock::TimePoint now) const;
    // Where the scene may look different at `now` than at `since` (scene coordinates), as far as
    // its running animations and the caret go.
    std::vector<QRectF> changedAreas(Clock::TimePoint since, Clock::TimePoint now) const;
    // Where the compose box's line and caret draw at `now`, with room for a line blurring and
    // sliding in or out: all a typed chunk or a turn of the caret changes.
    QRectF composeArea(Clock::TimePoint now) const;
    Frame frame(Clock::TimePoint now) const;

    // The card's Accept pill in the window's coordinates, where the pointer goes.
    QRectF acceptFrame() const;
    // The pointer's curve at a progress.
    QPointF pointerTip(double progress) const;

    // The compose box's caret blinks at 1 Hz, always on in snapshots.
    static bool caretOn(Clock::TimePoint now, bool snapshot);
    // When the caret next turns on or off.
    static Clock::TimePoint nextCaretChange(Clock::TimePoint now);

private:
    struct ComposeLayout {
        QRectF box;       // the bordered box
        QRectF textArea;  // where the typed line wraps
        QRectF indicator; // the 58 × 22 area at the trailing end
    };
    struct CardLayout {
        QRectF card;
        QRectF accept;
        double diffHeight = 0;
    };

    QString shownText() const;
    bool accepted() const;
    double composeTextHeight(const QString& text) const;
    ComposeLayout composeLayout(double boxHeight) const;
    CardLayout cardLayout() const;
    std::vector<std::pair<int, QRectF>> messageLayout(double composeTop) const;
    double conversationWidth() const { return size_.width() - 169; }

    // Draws what `draw` paints inside `bounds` from `layer`, kept by `key`, under a transition's
    // value `look` whose blur runs up to `blur`.
    void paintLayered(QPainter& painter, OnboardingLayerCache& layer, const QRectF& bounds,
                      const QString& key, const OnboardingBlurSlideModifier& look, double blur,
                      const std::function<void(QPainter&)>& draw) const;
    void paintMessage(QPainter& painter, int number, const QRectF& frame, Appearance appearance) const;
    void paintComposeFrame(QPainter& painter, const ComposeLayout& compose, double accent,
                           const EnvironmentValues& environment) const;
    void paintCompose(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment) const;
    void paintIndicator(QPainter& painter, int kind, const QRectF& area, Clock::TimePoint now,
                        const EnvironmentValues& environment) const;
    void paintCard(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment) const;
    void paintCardBody(QPainter& painter, const CardLayout& layout, Appearance appearance) const;
    // With `kept`, drawn from a kept picture: its text, scaled or faded with the card, would be
    // rasterised glyph by glyph each frame. (At rest it is drawn straight, on whole pixels.)
    void paintAcceptPill(QPainter& painter, const QRectF& pill, double pressed, Appearance appearance,
                         bool kept) const;
    void paintPointer(QPainter& painter, Clock::TimePoint now) const;

    const OnboardingLiveDemoTimeline& timeline_;
    QSizeF size_{748, height};
    bool reduceMotion_ = false;

    AnimatedValue composeHeight_;
    AnimatedValue accentBorder_;
    AnimatedValue pillScale_{1};
    AnimatedValue cursorProgress_;
    AnimatedValue cursorScale_{1};
    OnboardingAnimatedLayout messages_;
    OnboardingAnimatedLayout composeLine_; // key 1 while accepted, else 0
    OnboardingAnimatedLayout placeholder_;
    OnboardingAnimatedLayout indicator_; // 1 reading, 2 words-saved badge, 3 check mark
    OnboardingAnimatedLayout card_;
    OnboardingAnimatedLayout pointer_;
    OnboardingBurst burst_;
    // The card's entrance and exit differ in scale; the latest change says which one runs.
    bool cardLeaving_ = false;
    mutable OnboardingLayerCache backgroundLayer_;
    mutable std::map<int, OnboardingLayerCache> messageLayers_;
    mutable std::map<int, OnboardingLayerCache> lineLayers_;
    mutable double deviceScale_ = 1;
    mutable OnboardingLayerCache cardLayer_;
    mutable OnboardingLayerCache pillLayer_;
    mutable std::map<int, OnboardingLayerCache> indicatorLayers_;
    mutable std::optional<std::pair<QSizeF, CardLayout>> cardLayout_; // for the size it was laid out at
};

} // namespace corvelle
