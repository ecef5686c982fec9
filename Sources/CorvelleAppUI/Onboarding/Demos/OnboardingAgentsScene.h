#pragma once

#include "CorvelleAppUI/Onboarding/Demos/OnboardingAgentsTimeline.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingAnimatedLayout.h"
#include "CorvelleAppUI/Onboarding/Demos/OnboardingLayerCache.h"
#include "CorvelleAppUI/Onboarding/OnboardingBurst.h"
#include "CorvelleUIKit/Environment.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace corvelle {

// The agent demonstration's stage, drawn from the timeline's state: a dark terminal where an AI
// tool drafts a message, a chat pane for "#launch", the dashed wire between them with
// Corvelle's node in its middle and the chip that carries the message, and the polish card that
// opens above the node. Each change of the state moves the drawing along the change's curve
// (follow()); paint() draws any instant. Main thread only.
class OnboardingAgentsScene {
public:
    static constexpr double height = 316;
    static constexpr double paneWidth = 282;
    static constexpr double wireY = 262;

    // What a frame shows, for the page and its tests.
    struct Frame {
        double chipPosition = 0; // along the wire: 0 terminal, 0.5 node, 1 chat pane
        QPointF chipCentre;
        double chipOpacity = 0;
        std::optional<double> cardPresence;
        double held = 0; // the node's emphasis and the panes' dimming, 0 to 1
        std::vector<OnboardingAnimatedLayout::Item> messages;
    };

    explicit OnboardingAgentsScene(const OnboardingAgentsTimeline& timeline);

    void setSize(QSizeF size);
    QSizeF size() const { return size_; }
    void follow(const OnboardingAnimation& animation, Clock::TimePoint now, bool reduceMotion, bool snapshot);

    // Draws the stage with its top-left corner at the painter's origin.
    void paint(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    // What the moments after the phase just entered blend, made ahead as pieces of work of a light
    // frame each, for the window's prepare queue: at rest, the panes' chrome and the messages
    // posted, which its first drawing makes; while the message is sent, the panes the hold
    // dims and blurs and the card that opens; while it is held, the pieces the polish swaps and
    // the card they leave; while it is delivered, the message that lands next. `scale`: the
    // window's pixels a point. (Snapshots draw straight and want none of it.)
    std::vector<std::function<void()>> workAhead(double scale, Appearance appearance);
    bool isAnimating(Clock::TimePoint now) const;
    // Where the stage may look different at `now` than at `since` (stage coordinates, its shadows
    // included), as far as its running animations go.
    std::vector<QRectF> changedAreas(Clock::TimePoint since, Clock::TimePoint now) const;
    Frame frame(Clock::TimePoint now) const;

    // Where the chip's centre is at a position along the wire.
    QPointF chipCentre(double position) const;
    // The status under the terminal's send call, by phase.
    static QString sendStatus(OnboardingAgentPhase phase);

private:
    bool held() const;
    bool polished() const;
    double chipTarget() const;
    // What the terminal shows of the prompt and the draft in a phase.
    QString promptShown(OnboardingAgentPhase phase) const;
    QString draftShown(OnboardingAgentPhase phase) const;
    std::vector<std::pair<int, QRectF>> messageLayout() const;
    double cardHeight(bool polishing) const;

    // The panes drawn whole, or only what stays while their content moves (shadows, backgrounds,
    // title bars, the composer, outlines), or only that content.
    enum class PanePart { whole, chrome, content };
    // What the panes are drawn for: the story at `now`, or a phase ahead of it (the phase the
    // timeline will reach, its blocks and messages settled).
    struct PanesState {
        OnboardingAgentPhase phase;
        Clock::TimePoint now;
        bool ahead = false;
    };
    PanesState liveState(Clock::TimePoint now) const { return {timeline_.phase(), now}; }

    // The items of `layout` to draw: at the state's instant, or settled when drawn ahead.
    std::vector<OnboardingAnimatedLayout::Item> shownItems(const OnboardingAnimatedLayout& layout,
                                                           const PanesState& state) const;
    QRectF panesBounds() const;
    QString panesKey(OnboardingAgentPhase shown, Appearance appearance) const;
    // Both panes whole, with their shadows.
    void paintPaneContent(QPainter& painter, const PanesState& state, const EnvironmentValues& environment);
    void paintPanes(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    // What stays of the panes while their content moves: shadows, backgrounds, title bars, the
    // composer, outlines.
    QRectF terminalPane() const;
    QRectF chatPane() const;
    void paintPaneShadows(QPainter& painter, Appearance appearance) const;
    void paintChrome(QPainter& painter, Appearance appearance);
    QString chromeKey(Appearance appearance) const;
    // Live panes, neither dimmed nor blurred: the chrome from one kept picture, each block and
    // message from its own, moved and faded as its transition says; what is typed drawn straight.
    // A typed chunk or a message that lands makes no picture of the whole panes.
    void paintSharpPanes(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    // Where the send status's text starts, and the text drawn apart from the panes' picture.
    QPointF statusOrigin() const;
    void paintStatus(QPainter& painter, Clock::TimePoint now) const;
    // Dark inside, whatever the page's appearance.
    void paintTerminal(QPainter& painter, const QRectF& pane, const PanesState& state,
                       PanePart part = PanePart::whole);
    void paintChat(QPainter& painter, const QRectF& pane, const PanesState& state,
                   const EnvironmentValues& environment, PanePart part = PanePart::whole);
    // How chat message `number` comes and goes.
    OnboardingBlurSlideModifier messageTransition(int number) const;
    void paintMessage(QPainter& painter, int number, const QRectF& frame, Appearance appearance) const;
    void paintWire(QPainter& painter, const EnvironmentValues& environment);
    void paintChip(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    void paintNode(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    void paintCard(QPainter& painter, Clock::TimePoint now, const EnvironmentValues& environment);
    QRectF cardFrame(double cardHeight) const;
    static QString cardLayerKey(bool polishing, Appearance appearance, double cardHeight);
    // Makes the still card's picture for the draft with its tells or for the diff.
    void prepareCard(double scale, bool polishing, Appearance appearance);
    // `moving`: drawn every frame (its content swaps or it grows), the turning ring in it.
    // `content`: the draft with its tells (0) and the diff (1) as they come and go.
    void paintCardBody(QPainter& painter, const QRectF& card, Clock::TimePoint now,
                       const EnvironmentValues& environment, bool moving,
                       const std::vector<OnboardingAnimatedLayout::Item>& content);
    // Each piece of the card's content that a swap moves as one (1 the text, 2 the note, 3 the
    // figures), with its bounds on `card` and what draws it there.
    void forEachCardPiece(const QRectF& card, bool polishing, Appearance appearance,
                          const std::function<void(int piece, const QRectF& bounds,
                                                   const std::function<void(QPainter&)>& draw)>& each) const;
    static QString cardPieceKey(int content, int piece, Appearance appearance);
    // Makes the pictures message `number`'s transition blends.
    void prepareMessage(double scale, int number, Appearance appearance);
    // Makes the pictures swapped piece `piece` of the card's content (the diff's when `polishing`)
    // blends.
    void prepareCardPiece(double scale, bool polishing, int piece, Appearance appearance);
    static QString messageKey(int number, Appearance appearance);
    static QRectF cardBadgeMark(const QRectF& card, bool polishing);

    const OnboardingAgentsTimeline& timeline_;
    QSizeF size_{748, height};
    bool reduceMotion_ = false;

    AnimatedValue held_;
    AnimatedValue chipPosition_;
    AnimatedValue chipOpacity_;
    AnimatedValue cardHeight_;
    OnboardingAnimatedLayout messages_;    // 1 to 4
    OnboardingAnimatedLayout blocks_;      // 1 draft block, 2 send block
    OnboardingAnimatedLayout status_;      // the send block's status, keyed by its phase
    OnboardingAnimatedLayout card_;        // 1 while held
    OnboardingAnimatedLayout cardContent_; // 0 the draft with its tells, 1 the diff
    OnboardingAnimatedLayout ring_;        // 1 the node's shimmer ring
    OnboardingBurst burst_;
    bool cardShown_ = false;
    bool cardLeaving_ = false;

    OnboardingLayerCache panes_;
    // The panes as the hold will show them, sharp and blurred, made ahead and taken over as the
    // card opens; `nextPanesKey_` while it holds them.
    OnboardingLayerCache nextPanes_;
    QString nextPanesKey_;
    // Sharp live panes: their chrome, and each block and message by its key.
    OnboardingLayerCache paneChrome_;
    std::map<int, OnboardingLayerCache> blockLayers_;
    std::map<int, OnboardingLayerCache> messageLayers_;
    // The still card, by its content: the draft with its tells, and the diff.
    std::array<OnboardingLayerCache, 2> cardLayers_;
    // The node's brand tile at the node's size of the moment: its faint border is a translucent
    // stroke, kept while the node stands still.
    OnboardingLayerCache tile_;
    OnboardingLayerCache wire_;
    OnboardingLayerCache chip_;
    // The card's pieces while its content swaps, by content key × 4 + piece.
    std::map<int, OnboardingLayerCache> contentLayers_;
};

} // namespace corvelle
