#pragma once

#include "CorvelleOverlay/CardView.h"
#include "CorvelleOverlay/IndicatorView.h"
#include "CorvelleOverlay/OverlayLayout.h"
#include "CorvelleOverlay/OverlayModels.h"
#include "CorvelleOverlay/OverlayPanel.h"
#include "CorvelleOverlay/OverlayPresentation.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/SuggestionStore.h"

#include <QObject>
#include <memory>
#include <optional>

namespace corvelle {

// The state of the card panel.
struct CardPanelState {
    enum class Kind { dismissing, hidden, shown };
    Kind kind = Kind::hidden;
    bool collapsing = false; // of dismissing: folding into the badge after an accepted suggestion

    static CardPanelState hidden() { return {Kind::hidden, false}; }
    static CardPanelState shown() { return {Kind::shown, false}; }
    static CardPanelState dismissing(bool collapsing) { return {Kind::dismissing, collapsing}; }
    bool operator==(const CardPanelState& other) const {
        return kind == other.kind && (kind != Kind::dismissing || collapsing == other.collapsing);
    }
};

enum class OverlayVisibility { hidden, indicator, indicatorAndCard };
QString text(OverlayVisibility visibility);

// How long a shrinking panel keeps its larger size.
struct ShrinkHold {
    std::optional<Clock::TimePoint> deadline;
};

// Puts the writing assistant on screen beside the user's text: the badge panel and the card panel.
// It observes the suggestion store the engine writes, the enabled setting, the reduce-motion
// option and the displays; decides what is visible, where the panels go, what the badge and the
// card show and how they come and go; and routes the user's clicks back into the store. It never
// reads the user's text and handles no keys. Main thread only.
class OverlayController : public QObject {
    Q_OBJECT
public:
    // Over the installed platform's clock, displays and appearance.
    OverlayController(SuggestionStore& store, AppSettings& settings, QObject* parent = nullptr);
    OverlayController(SuggestionStore& store, AppSettings& settings, const Platform& platform,
                      QObject* parent = nullptr);
    ~OverlayController() override;

    void start();
    void stop();

    // What the controller shows, for the views' hosts and tests.
    IndicatorModel& indicator() { return indicator_; }
    CardModel& card() { return card_; }
    OverlayPanel* indicatorPanel() const { return indicatorPanel_.get(); }
    OverlayPanel* cardPanel() const { return cardPanel_.get(); }
    CardContainer* cardContainer() const { return cardContainer_; }
    IndicatorRootView* indicatorView() const { return indicatorView_; }
    CardRootView* cardView() const { return cardView_; }
    bool isStarted() const { return isStarted_; }
    bool isIndicatorShown() const { return isIndicatorShown_; }
    bool isTyping() const { return isTyping_; }
    CardPanelState cardState() const { return cardState_; }
    const std::optional<TextGeometry>& geometry() const { return geometry_; }
    const std::optional<FirstUseTip>& activeTip() const { return activeTip_; }
    QRectF badgeRect() const { return badgeRect_; }
    QPointF cardScaleOrigin() const { return cardScaleOrigin_; }
    OverlayVisibility visibility() const { return visibility_; }
    // The reviewed field's top-level window, where the desktop names one.
    const std::optional<DesktopWindows::WindowID>& fieldWindow() const { return fieldWindow_; }

    // Whether a new phase is the user typing in the reviewed field.
    static bool textChanged(const SuggestionPhase& from, const SuggestionPhase& to);

private:
    void makePanelsIfNeeded();
    void applyReduceMotion();
    void applyAppearance();
    void wireModels();
    void phaseChanged(const SuggestionPhase& phase);
    void cardOpenChanged(bool open);
    void enabledChanged(bool enabled);
    void requestAnswered();
    void refresh(bool animated);
    bool updateIndicator(const IndicatorState& state, const SuggestionPhase& previous);
    void pinMessage(double seconds);
    void showPolishedCheck();
    void indicatorActivated();
    void showIndicator();
    void hideOverlay();
    void presentCard();
    void dismissCard(bool collapsing);
    void setNeedsLayout();
    void findFieldWindow();
    void activeWindowChanged();
    // Another window than the reviewed field's is active, and the pointer is not on the overlay.
    bool isElsewhere() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The first of the text's caret, last line and field rectangles (zero without any).
    QRectF visibleFrameAnchor() const;
    QRectF visibleFrame() const;
    void layoutIndicator(const TextGeometry& geometry, const QRectF& visible, bool animated);
    void layoutCard(const TextGeometry& geometry, const QRectF& visible, bool animated);
    // Both panels where the text and the card's size put them now; a closed card's window is made
    // at its size.
    void layoutPanels();
    QSizeF settledSize(QSizeF wanted, OverlayPanel& panel, ShrinkHold& hold);
    // The card panel's size around a card of that size: the card and its margins.
    static QSizeF cardPanelSize(QSizeF card);
    QTransform hiddenCardTransform(double scale) const;
    // The scale a card pops in from.
    static constexpr double popInScale = 0.92;
    void move(OverlayPanel& panel, PanelMotion& motion, const QRectF& frame, bool animated, double duration);

    SuggestionStore& store_;
    AppSettings& settings_;
    Clock& clock_;
    std::shared_ptr<ScreenGeometry> screens_;
    std::shared_ptr<SystemAppearance> appearance_;
    std::shared_ptr<DesktopWindows> windows_;

    IndicatorModel indicator_;
    CardModel card_;
    std::unique_ptr<OverlayPanel> indicatorPanel_;
    std::unique_ptr<OverlayPanel> cardPanel_;
    CardContainer* cardContainer_ = nullptr;
    IndicatorRootView* indicatorView_ = nullptr;
    CardRootView* cardView_ = nullptr;
    std::unique_ptr<PanelMotion> indicatorMotion_;
    std::unique_ptr<PanelMotion> cardMotion_;
    QList<QMetaObject::Connection> subscriptions_;
    QList<QMetaObject::Connection> observers_;

    SuggestionPhase phase_;
    std::optional<TextGeometry> geometry_;
    bool isCardRequested_ = false;
    std::optional<bool> lastCardOpen_;
    bool isEnabled_ = true;
    std::optional<bool> lastEnabled_;
    bool isStarted_ = false;
    bool isTyping_ = false;
    std::optional<FirstUseTip> activeTip_;
    bool isIndicatorShown_ = false;
    CardPanelState cardState_;
    qint64 indicatorGeneration_ = 0;
    qint64 cardGeneration_ = 0;
    QRectF badgeRect_;
    QPointF cardScaleOrigin_;
    ShrinkHold indicatorShrink_;
    ShrinkHold cardShrink_;
    bool layoutScheduled_ = false;
    OverlayVisibility visibility_ = OverlayVisibility::hidden;
    std::optional<DesktopWindows::WindowID> activeWindow_;
    std::optional<DesktopWindows::WindowID> fieldWindow_;
    std::optional<int32_t> fieldWindowProcess_; // whose window fieldWindow_ was looked up for
    PendingWork polishedSettle_;
    PendingWork typingSettle_;
    PendingWork messageUnpin_;
};

} // namespace corvelle
