/*
 * Drives two floating panels, a small badge beside the user's text and a suggestion card, from the
 * store's phases, the settings and the desktop. The signal handlers record what changed in the two
 * view models and in the flags here, then call refresh(), which decides what may be seen, lays the
 * panels out and starts their fades and pop-ins. The badge is laid out before the card, because
 * the card's place and its scaling centre come from badgeRect_. Changes of content size take a
 * shorter path through setNeedsLayout() to layoutPanels(), which moves what is shown but decides
 * no visibility. Frames on the screen have y growing upwards, while offsets inside a view have y
 * growing downwards, so the layout code converts between the two. Nothing shows before start(),
 * and delayed fade callbacks compare a generation number so that an outdated one does nothing.
 */
#include "CorvelleOverlay/OverlayController.h"

#include "CorvelleOverlay/IndicatorAnimations.h"
#include "CorvelleShared/Settings/AppInfo.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <cmath>

namespace corvelle {

// Debug lines, off unless enabled (QT_LOGGING_RULES="corvelle.overlay.debug=true").
Q_LOGGING_CATEGORY(overlayLog, "corvelle.overlay", QtInfoMsg)

using namespace ScreenRect;
using PhaseCase = SuggestionPhase::Case;

// With no default case, a compiler that checks switches can point out a visibility left without a
// name; the empty string at the end is for values outside the enum.
QString text(OverlayVisibility visibility) {
    switch (visibility) {
    case OverlayVisibility::hidden:
        return QStringLiteral("hidden");
    case OverlayVisibility::indicator:
        return QStringLiteral("indicator");
    case OverlayVisibility::indicatorAndCard:
        return QStringLiteral("indicatorAndCard");
    }
    return {};
}

OverlayController::OverlayController(SuggestionStore& store, AppSettings& settings, QObject* parent)
    : OverlayController(store, settings, Platform::current(), parent) {}

// The clock and the screens are used without a check, so the platform must supply both. The
// appearance and the windows may be null: the look then falls back to light with motion, and the
// overlay never counts as being over another window. No panel exists until start().
OverlayController::OverlayController(SuggestionStore& store, AppSettings& settings, const Platform& platform,
                                     QObject* parent)
    : QObject(parent), store_(store), settings_(settings), clock_(*platform.monotonic),
      screens_(platform.screens), appearance_(platform.appearance), windows_(platform.windows) {}

// The motions hold plain pointers to the panels, so they go while the panels still exist; stop()
// first ends the subscriptions and timers that could reach either.
OverlayController::~OverlayController() {
    stop();
    indicatorMotion_.reset();
    cardMotion_.reset();
}

// MARK: Lifecycle

void OverlayController::start() {
    if (isStarted_)
        return;
    // Set before anything is delivered below: refresh() returns at once while this is false, so
    // the first phase would otherwise show nothing.
    isStarted_ = true;
    // The panels come before the look and the first phase, because applyAppearance() skips views
    // that do not exist yet and the layout skips missing panels.
    makePanelsIfNeeded();
    applyReduceMotion();
    applyAppearance();
    wireModels();
    if (windows_) {
        // Read before the first phase is delivered, so that the refresh it causes can already
        // compare the active window with the field's.
        activeWindow_ = windows_->activeWindow();
        observers_.append(connect(windows_.get(), &DesktopWindows::activeWindowChanged, this,
                                  &OverlayController::activeWindowChanged));
    }

    // Each delivers its current value at once, then every change.
    phaseChanged(store_.phase());
    subscriptions_.append(
        connect(&store_, &SuggestionStore::phaseChanged, this, &OverlayController::phaseChanged));
    cardOpenChanged(store_.isCardOpen());
    subscriptions_.append(
        connect(&store_, &SuggestionStore::isCardOpenChanged, this, &OverlayController::cardOpenChanged));
    subscriptions_.append(
        connect(&store_, &SuggestionStore::requestAnswered, this, &OverlayController::requestAnswered));
    enabledChanged(settings_.isEnabled());
    subscriptions_.append(
        connect(&settings_, &AppSettings::isEnabledChanged, this, &OverlayController::enabledChanged));

    if (appearance_) {
        observers_.append(connect(appearance_.get(), &SystemAppearance::displayOptionsChanged, this,
                                  &OverlayController::applyReduceMotion));
        observers_.append(connect(appearance_.get(), &SystemAppearance::colorSchemeChanged, this,
                                  &OverlayController::applyAppearance));
    }
    // New screens move the visible frame, so the overlay is placed again without a slide.
    observers_.append(
        connect(screens_.get(), &ScreenGeometry::screensChanged, this, [this] { refresh(false); }));
    observers_.append(connect(screens_.get(), &ScreenGeometry::compositingChanged, this,
                              &OverlayController::applyAppearance));
}

// Takes the overlay off the screen at once, without fades, and keeps the panels and views for
// another start(). A second call does nothing.
void OverlayController::stop() {
    if (!isStarted_)
        return;
    isStarted_ = false;
    for (const auto& connection : subscriptions_)
        disconnect(connection);
    subscriptions_.clear();
    for (const auto& connection : observers_)
        disconnect(connection);
    observers_.clear();
    // Emptied so that the next start() takes its first values as new; with the old ones kept, an
    // unchanged value would be dropped by the comparison in cardOpenChanged() or enabledChanged().
    lastCardOpen_.reset();
    lastEnabled_.reset();
    fieldWindow_.reset();
    fieldWindowProcess_.reset();
    polishedSettle_.cancel();
    typingSettle_.cancel();
    isTyping_ = false;
    messageUnpin_.cancel();
    if (indicatorMotion_)
        indicatorMotion_->stop();
    if (cardMotion_)
        cardMotion_->stop();
    for (OverlayPanel* panel : {indicatorPanel_.get(), cardPanel_.get()}) {
        if (!panel)
            continue;
        panel->orderOut();
        panel->setAlpha(0);
        panel->setIgnoresMouseEvents(true);
    }
    isIndicatorShown_ = false;
    cardState_ = CardPanelState::hidden();
    // A fade or dismissal begun before the stop may still report its end; the new numbers keep it
    // from ordering out a panel that a later start() has shown again.
    ++indicatorGeneration_;
    ++cardGeneration_;
}

// Runs its body once: the indicator panel's existence stands for both panels, which stay across
// stop() and start().
void OverlayController::makePanelsIfNeeded() {
    if (indicatorPanel_)
        return;
    indicatorPanel_ = std::make_unique<OverlayPanel>(*screens_, clock_);
    indicatorView_ = new IndicatorRootView(indicator_, clock_);
    indicatorPanel_->setContent(indicatorView_);
    indicatorPanel_->setAccessibleName(QStringLiteral("Corvelle indicator"));
    indicatorPanel_->follow(indicatorView_);
    indicatorMotion_ = std::make_unique<PanelMotion>(indicatorPanel_.get());

    cardPanel_ = std::make_unique<OverlayPanel>(*screens_, clock_);
    cardView_ = new CardRootView(card_, clock_);
    cardContainer_ = new CardContainer(cardView_, clock_);
    cardPanel_->setContent(cardContainer_);
    cardContainer_->prepareWindow = [panel = cardPanel_.get()] { return panel->prepareShownMemory(); };
    cardContainer_->isMakingWindow = [panel = cardPanel_.get()] { return panel->isMakingMemory(); };
    cardPanel_->contentIsPreparing = [view = cardView_] { return view->isPreparing(); };
    cardPanel_->setAccessibleName(QStringLiteral("Corvelle suggestion"));
    cardPanel_->follow(cardView_);
    // The card asks for the keyboard through its panel; the guarded pointer makes a request that
    // comes after the panel is gone do nothing.
    cardView_->requestKeyboard = [panel = QPointer<OverlayPanel>(cardPanel_.get())] {
        if (panel)
            panel->takeKeyboard();
    };
    cardMotion_ = std::make_unique<PanelMotion>(cardPanel_.get());
    // What the first card needs is made once the start is over, in the quiet before the user's
    // first text: the card's look is in place by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The size returned here feeds both calls below, so the picture and the window memory
            // are made for the same card. The controller is the context of the queued call, so Qt
            // drops it if the controller is destroyed first.
            const QSize tallest = cardView_->prepareFirstDrawing();
            cardContainer_->reservePicture(tallest);
            cardPanel_->prepareWindowMemory(tallest);
        },
        Qt::QueuedConnection);
    // The pointer leaving the overlay may end what kept it over another active window.
    indicatorPanel_->installEventFilter(this);
    cardPanel_->installEventFilter(this);
}

// Without a system appearance motion is not reduced. Both models get the same value, but the
// controller's own animations read it from the indicator's.
void OverlayController::applyReduceMotion() {
    const bool reduce = appearance_ && appearance_->reduceMotion();
    indicator_.setReduceMotion(reduce);
    card_.setReduceMotion(reduce);
}

// Also runs when compositing changes, because whether the desktop blends windows is part of the
// environment the views draw with.
void OverlayController::applyAppearance() {
    const EnvironmentValues environment{appearance_ && appearance_->prefersDark() ? Appearance::dark
                                                                                  : Appearance::light,
                                        false, screens_->isComposited()};
    if (indicatorView_)
        indicatorView_->setEnvironment(environment);
    if (cardView_)
        cardView_->setEnvironment(environment);
}

void OverlayController::wireModels() {
    const QPointer<OverlayController> self(this);
    indicator_.activate = [self] {
        if (self)
            self->indicatorActivated();
    };
    indicator_.onContentSizeChange = [self] {
        if (self)
            self->setNeedsLayout();
    };
    // A card waiting clear to pop in is placed in the turn its size changes, so that what it waits
    // for is made at that size.
    card_.onSizeChange = [self] {
        if (!self)
            return;
        // Laying out at once goes through layoutCard(), which gives the waiting container its new
        // frame and starting pose; the queued path would leave both at the old size for this turn.
        if (self->cardContainer_ && self->cardContainer_->isWaiting())
            self->layoutPanels();
        else
            self->setNeedsLayout();
    };
    // The user's field has the keyboard again before the rewrite is written into it, or as the
    // card goes.
    card_.acceptSuggestion = [self] {
        if (!self)
            return;
        if (self->cardPanel_)
            self->cardPanel_->returnKeyboard();
        self->store_.accept();
    };
    card_.dismissSuggestion = [self] {
        if (!self)
            return;
        if (self->cardPanel_)
            self->cardPanel_->returnKeyboard();
        self->store_.dismiss();
    };
    card_.closeCard = [self] {
        // The store offers a toggle, so the check is needed: closing a card that is already closed
        // would open it.
        if (self && self->store_.isCardOpen())
            self->store_.toggleCard();
    };
}

// MARK: Store and settings

void OverlayController::cardOpenChanged(bool open) {
    // An empty optional equals neither true nor false, so the first value after a start gets
    // through, and later repeats are dropped.
    if (lastCardOpen_ == open)
        return;
    lastCardOpen_ = open;
    isCardRequested_ = open;
    refresh(true);
    // There is no card for a text that is too long: its message shows instead.
    if (open && phase_.kind() == PhaseCase::tooLong)
        pinMessage(3.5);
}

void OverlayController::enabledChanged(bool enabled) {
    if (lastEnabled_ == enabled)
        return;
    lastEnabled_ = enabled;
    isEnabled_ = enabled;
    refresh(false);
}

// Tells typing from other changes: both phases need a context, from the same process, with
// different text. A move to another application's field is therefore not typing, and neither is
// the text that changes because a suggestion was applied or copied.
bool OverlayController::textChanged(const SuggestionPhase& from, const SuggestionPhase& to) {
    if (to.kind() == PhaseCase::applied || to.kind() == PhaseCase::copiedToClipboard)
        return false;
    const auto before = from.context(), after = to.context();
    return before && after && before->processIdentifier == after->processIdentifier &&
           before->text != after->text;
}

void OverlayController::phaseChanged(const SuggestionPhase& phase) {
    const SuggestionPhase previous = phase_;
    phase_ = phase;

    const bool typing = textChanged(previous, phase);
    if (typing) {
        // Hides the overlay through refresh() while the user types. The timer clears the flag
        // after 0.8 seconds and refreshes again, so the overlay comes back without waiting for
        // another phase.
        isTyping_ = true;
        const QPointer<OverlayController> self(this);
        typingSettle_.schedule(clock_, 0.8, [self] {
            if (!self)
                return;
            self->isTyping_ = false;
            self->refresh(false);
        });
    }

    // A first-use tip takes the place of watching right after an applied suggestion.
    if (!typing && phase.kind() == PhaseCase::watching) {
        // The tip is picked up when watching follows applied, and kept while watching follows
        // watching without typing. Other ways into watching, and other phases, drop it.
        if (previous.kind() == PhaseCase::applied)
            activeTip_ = store_.pendingTip();
        else if (previous.kind() != PhaseCase::watching)
            activeTip_.reset();
    } else {
        activeTip_.reset();
    }
    // Has to come after the tip was read above: this clears it in the store, so that it is shown
    // once, and activeTip_ carries it from here on.
    if (previous.kind() == PhaseCase::applied && phase.kind() != PhaseCase::applied)
        store_.setPendingTip(std::nullopt);

    // A failure without a context shows where the text was.
    const auto context = phase.context();
    // Idle forgets the place and a failure without a context keeps the last one. In the other
    // phases the place follows the context, and a phase without one leaves no geometry, which
    // hides the overlay.
    if (phase.kind() == PhaseCase::idle)
        geometry_.reset();
    else if (!(phase.kind() == PhaseCase::failed && !context))
        geometry_ = context ? TextGeometry::from(*context) : std::nullopt;

    // Needs the geometry set just above, since the field's window is looked up at the anchor's
    // centre.
    findFieldWindow();

    // An empty result leaves the card's content as it was, so a card on its way out still has
    // something to draw.
    if (auto content = CardContent::replacement(phase, card_.content()))
        card_.setContent(*content);
    card_.setIsApplying(phase.kind() == PhaseCase::applying);

    std::optional<IndicatorState> state;
    if (phase.kind() == PhaseCase::ready && card_.content() &&
        card_.content()->kind() == CardContent::Kind::ready) {
        // The badge shows the words saved: a text of 20 words rewritten in 14 gives 20 - 14 = 6.
        // Without ready content in the card, the state is derived from the phase alone.
        const Readability& readability = card_.content()->readySuggestion().readability;
        state = IndicatorState::ready(readability.wordsBefore - readability.wordsAfter);
    } else {
        state = IndicatorState::from(phase);
    }
    // A phase without an indicator state leaves the indicator model as it is, and refresh() alone
    // decides whether the panels stay.
    if (!state) {
        refresh(true);
        return;
    }
    if (state->which() == IndicatorState::Case::watching && activeTip_)
        state = IndicatorState::tip(*activeTip_);

    // The order matters on both sides. updateIndicator() has to see the card's state before
    // refresh() starts to dismiss it, and pinMessage() has to come after refresh(), because it
    // does nothing while the indicator is not shown.
    const bool pin = updateIndicator(*state, previous);
    refresh(true);
    if (pin)
        pinMessage(activeTip_ ? 5 : 3.5);
}

// Sets the indicator's new state and returns whether its message should be pinned open; the caller
// pins it once the panel is shown.
bool OverlayController::updateIndicator(const IndicatorState& state, const SuggestionPhase& previous) {
    // Coming from idle or from a hidden indicator counts as a new appearance even when the kind is
    // the same, so the check or the burst plays again. Otherwise a change within one kind, such as
    // ready going from 4 saved words to 6, swaps the state and leaves a pinned message and its
    // timer alone.
    const bool forced = previous.kind() == PhaseCase::idle || !isIndicatorShown_;
    if (state.kind() == indicator_.state().kind() && !forced) {
        indicator_.setState(state);
        return false;
    }
    messageUnpin_.cancel();
    indicator_.setIsMessagePinned(false);
    bool pin = false;
    switch (state.kind()) {
    case IndicatorState::Kind::watching:
    case IndicatorState::Kind::working:
    case IndicatorState::Kind::ready:
        break;
    case IndicatorState::Kind::polished:
        showPolishedCheck();
        break;
    case IndicatorState::Kind::tooLong:
    case IndicatorState::Kind::copied:
    case IndicatorState::Kind::tip:
        pin = true;
        break;
    case IndicatorState::Kind::applied:
        // With a card on the screen the burst waits 0.22 seconds, most of the 0.26 the card takes
        // to collapse into the badge. With no card or with reduced motion there is nothing to wait
        // for.
        indicator_.setAppliedDelay(
            cardState_ == CardPanelState::hidden() || indicator_.reduceMotion() ? 0 : 0.22);
        // The number changes with each new applied state, so two in a row can be told apart
        // although their states may be equal.
        indicator_.setEpoch(indicator_.epoch() + 1);
        break;
    case IndicatorState::Kind::failed:
        // A failure is pinned open if the card is in view or was asked for; otherwise the badge
        // alone shows it.
        pin = !(cardState_ == CardPanelState::hidden() && !isCardRequested_);
        break;
    }
    indicator_.setState(state);
    return pin;
}

// Holds the message open for the given seconds. It needs a shown indicator, so callers refresh
// first.
void OverlayController::pinMessage(double seconds) {
    if (!isIndicatorShown_)
        return;
    indicator_.setIsMessagePinned(true);
    const QPointer<OverlayController> self(this);
    messageUnpin_.schedule(clock_, seconds, [self] {
        if (!self)
            return;
        self->indicator_.setIsMessagePinned(false);
        // A tip lasts as long as its pin: when it ends, the indicator goes back to watching, and
        // activeTip_ is cleared so that the next watching phase does not bring the tip back.
        if (self->indicator_.state().which() == IndicatorState::Case::tip) {
            self->activeTip_.reset();
            self->indicator_.setState(IndicatorState::watching());
        }
    });
}

// Starts the check unsettled and settles it after 2 seconds. It is used when the polished state
// arrives and again when a request finds the text still polished.
void OverlayController::showPolishedCheck() {
    indicator_.setPolishedSettled(false);
    const QPointer<OverlayController> self(this);
    polishedSettle_.schedule(clock_, 2, [self] {
        if (self)
            self->indicator_.setPolishedSettled(true);
    });
}

void OverlayController::requestAnswered() {
    // The user asked for this answer, so it does not wait for the typing pause: with isTyping_
    // left set, refresh() would hide the overlay and pinMessage() would do nothing.
    typingSettle_.cancel();
    isTyping_ = false;
    if (indicator_.state().which() == IndicatorState::Case::polished)
        showPolishedCheck();
    refresh(true);
    pinMessage(3.5);
}

// What a press does depends on the state: with a suggestion there or on its way it opens or closes
// the card, while watching, with a tip or after a failure it asks for a check now, and the
// remaining states ignore it.
void OverlayController::indicatorActivated() {
    switch (indicator_.state().which()) {
    case IndicatorState::Case::ready:
    case IndicatorState::Case::analyzing:
    case IndicatorState::Case::streaming:
    case IndicatorState::Case::applying:
        store_.toggleCard();
        break;
    case IndicatorState::Case::watching:
    case IndicatorState::Case::tip:
        store_.requestNow();
        break;
    case IndicatorState::Case::failed:
        // The old failure message is released before the new request, so that its pin does not
        // hold over what comes next.
        indicator_.setIsMessagePinned(false);
        store_.requestNow();
        break;
    case IndicatorState::Case::tooLong:
    case IndicatorState::Case::applied:
    case IndicatorState::Case::polished:
    case IndicatorState::Case::copied:
        break;
    }
}

// MARK: Visibility

void OverlayController::refresh(bool animated) {
    if (!isStarted_)
        return;
    const auto context = phase_.context();
    OverlayVisibility visibility = OverlayVisibility::indicator;
    // A text of nothing but white space hides the overlay like an empty one. A missing context
    // does not count as blank, so a failure without one can still show.
    const bool blank = context && context->text.trimmed().isEmpty();
    if (!isEnabled_ || !geometry_ || phase_.kind() == PhaseCase::idle || isTyping_ || blank ||
        isElsewhere()) {
        visibility = OverlayVisibility::hidden;
    } else if (isCardRequested_ &&
               (phase_.kind() == PhaseCase::analyzing || phase_.kind() == PhaseCase::streaming ||
                phase_.kind() == PhaseCase::ready || phase_.kind() == PhaseCase::applying)) {
        visibility = OverlayVisibility::indicatorAndCard;
    }
    visibility_ = visibility;
    qCDebug(overlayLog).noquote() << QStringLiteral("Overlay: %1 in %2, typing %3, visibility %4")
                                         .arg(logName(phase_),
                                              context && context->bundleIdentifier
                                                  ? *context->bundleIdentifier
                                                  : QStringLiteral("-"),
                                              isTyping_ ? QStringLiteral("true") : QStringLiteral("false"),
                                              text(visibility));
    if (visibility == OverlayVisibility::hidden) {
        hideOverlay();
        return;
    }
    const bool withCard = visibility == OverlayVisibility::indicatorAndCard;
    if (withCard != indicator_.isCardPresented())
        indicator_.setIsCardPresented(withCard);

    const QRectF visible = visibleFrame();
    // The badge first, since layoutCard() reads badgeRect_. On the first showing nothing slides,
    // so the panel does not travel in from where it last stood.
    layoutIndicator(*geometry_, visible, isIndicatorShown_ && animated);
    // The card is also laid out before presentCard(), whose starting pose is computed from the
    // panel's frame and scaling centre, and once more before a shown card is dismissed, so that it
    // leaves from beside the badge.
    if (withCard || cardState_ == CardPanelState::shown())
        layoutCard(*geometry_, visible, isIndicatorShown_ && animated);
    if (!isIndicatorShown_)
        showIndicator();
    // After applying or copying, the card collapses into the badge; in other cases it fades with a
    // slight shrink.
    if (visibility == OverlayVisibility::indicator)
        dismissCard(phase_.kind() == PhaseCase::applied || phase_.kind() == PhaseCase::copiedToClipboard);
    else if (cardState_ != CardPanelState::shown())
        presentCard();
}

// MARK: Active window

void OverlayController::findFieldWindow() {
    const auto context = phase_.context();
    // Phases without a context or a place keep the last known window; idle alone forgets it, so
    // that the next field is looked up afresh.
    if (!windows_ || !context || !geometry_) {
        if (phase_.kind() == PhaseCase::idle) {
            fieldWindow_.reset();
            fieldWindowProcess_.reset();
        }
        return;
    }
    // Once for each application: a field in another window of it arrives with its activation.
    if (fieldWindowProcess_ == context->processIdentifier)
        return;
    // Remembered even when no window is found, so the lookup is not repeated for each phase; a
    // change of the active window tries again.
    fieldWindowProcess_ = context->processIdentifier;
    fieldWindow_ = windows_->windowAt(context->processIdentifier, visibleFrameAnchor().center());
}

void OverlayController::activeWindowChanged() {
    // Reached only through a connection made when windows_ exists, so it is used without a check.
    activeWindow_ = windows_->activeWindow();
    // The field's application may have raised another of its windows over the field.
    if (fieldWindowProcess_ && geometry_)
        fieldWindow_ = windows_->windowAt(*fieldWindowProcess_, visibleFrameAnchor().center());
    refresh(false);
}

bool OverlayController::isElsewhere() const {
    // If either window is unknown, the overlay counts as being in place, so a desktop that cannot
    // name its windows still gets it.
    if (!fieldWindow_ || !activeWindow_ || *activeWindow_ == *fieldWindow_)
        return false;
    // The card clicked into holds the keyboard, which no window manager names active.
    if (cardPanel_ && cardPanel_->hasKeyboard())
        return false;
    // A click on the card takes no activation, but a window that became active under the pointer
    // does not pull the card away from it.
    const bool pointerOn =
        (cardPanel_ && cardPanel_->isOnScreen() && cardPanel_->underMouse()) ||
        (indicatorPanel_ && indicatorPanel_->isOnScreen() && indicatorPanel_->underMouse());
    return !pointerOn;
}

bool OverlayController::eventFilter(QObject* watched, QEvent* event) {
    // Only watches and never swallows the event. The pointer matters just while another window is
    // active, because then it may be all that keeps the overlay up; refresh() asks isElsewhere()
    // again once it has left.
    if (event->type() == QEvent::Leave && fieldWindow_ && activeWindow_ && *activeWindow_ != *fieldWindow_) {
        const QPointer<OverlayController> self(this);
        // After the leave is delivered, so that underMouse() says so.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->refresh(false);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

// Gathers the size changes of one turn into a single layout in a later one, and keeps the layout
// from running inside the model's own change.
void OverlayController::setNeedsLayout() {
    if (layoutScheduled_)
        return;
    layoutScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout, so that a size change caused by the layout itself can
            // schedule another.
            layoutScheduled_ = false;
            layoutPanels();
        },
        Qt::QueuedConnection);
}

void OverlayController::layoutPanels() {
    // A card that changed while closed: the window it opens in is made for it now.
    if (isStarted_ && cardState_ != CardPanelState::shown() && !card_.size.isEmpty())
        cardPanel_->prepareWindowMemory(
            cardPanelSize(QSizeF(CardLayout::width, std::ceil(card_.size.height()))));
    if (!isStarted_ || !isIndicatorShown_ || !geometry_)
        return;
    const QRectF visible = visibleFrame();
    layoutIndicator(*geometry_, visible, true);
    if (cardState_ == CardPanelState::shown())
        layoutCard(*geometry_, visible, true);
}

void OverlayController::showIndicator() {
    if (!indicatorPanel_)
        return;
    isIndicatorShown_ = true;
    ++indicatorGeneration_;
    indicatorPanel_->setIgnoresMouseEvents(false);
    indicatorPanel_->orderFront();
    indicatorPanel_->animateAlpha(1, Curve::easeOut(0.16));
}

// Fades both panels out together. The state says hidden from the start, so a new refresh() during
// the fade shows them again as if from nothing.
void OverlayController::hideOverlay() {
    if (!isIndicatorShown_)
        return;
    isIndicatorShown_ = false;
    cardState_ = CardPanelState::hidden();
    // Each fade keeps its own number. If showIndicator() or presentCard() runs before the fade
    // ends, the number has moved on and the callback leaves the panel on the screen.
    const qint64 indicatorGeneration = ++indicatorGeneration_;
    const qint64 cardGeneration = ++cardGeneration_;
    messageUnpin_.cancel();
    indicator_.setIsMessagePinned(false);
    indicator_.setIsHovering(false);
    indicator_.setIsCardPresented(false);
    indicatorMotion_->stop();
    cardMotion_->stop();
    const QPointer<OverlayController> self(this);
    if (indicatorPanel_->isOnScreen()) {
        indicatorPanel_->setIgnoresMouseEvents(true);
        indicatorPanel_->animateAlpha(0, Curve::easeIn(0.2), [self, indicatorGeneration] {
            if (self && self->indicatorGeneration_ == indicatorGeneration)
                self->indicatorPanel_->orderOut();
        });
    }
    if (cardPanel_->isOnScreen()) {
        cardPanel_->setIgnoresMouseEvents(true);
        cardPanel_->animateAlpha(0, Curve::easeIn(0.2), [self, cardGeneration] {
            if (self && self->cardGeneration_ == cardGeneration)
                self->cardPanel_->orderOut();
        });
    }
}

void OverlayController::presentCard() {
    if (!cardPanel_ || !cardContainer_)
        return;
    // Only a hidden card starts from the small, clear pose. One caught while being dismissed gets
    // no start pose, so it is not thrown back to the hidden look first.
    const bool fromHidden = cardState_ == CardPanelState::hidden();
    // Unblended, a card that scales or fades would show black around and through it: it stands
    // still.
    const bool still = !screens_->isComposited();
    std::optional<CardContainer::Pose> start;
    if (fromHidden && !still)
        start = CardContainer::Pose{hiddenCardTransform(popInScale), 0};
    cardState_ = CardPanelState::shown();
    // Outdates the end of a dismissal or fade still running, which would otherwise order out the
    // card being presented.
    ++cardGeneration_;
    if (fromHidden)
        cardContainer_->removeAllAnimations();
    // The alpha is below 1 when hideOverlay() was still fading the panel; the card's own pop-in
    // happens in the container, so the panel itself only needs to be opaque.
    if (!cardPanel_->isOnScreen() || cardPanel_->alpha() < 1) {
        cardPanel_->animateAlpha(1, Curve::linear(0.01));
        cardPanel_->orderFront();
        // The badge stays above the card panel's shadow margin.
        if (indicatorPanel_->isOnScreen())
            indicatorPanel_->raise();
    }
    cardPanel_->setIgnoresMouseEvents(false);
    if (still)
        CardLayerAnimation::jump(*cardContainer_, QTransform(), 1);
    else
        CardLayerAnimation::run(*cardContainer_, start, QTransform(), 1, true, 0, indicator_.reduceMotion());
}

// A plain dismissal can turn into a collapsing one, as when a suggestion is applied while the card
// fades, but not the other way round, and repeating the same one does not restart it.
void OverlayController::dismissCard(bool collapsing) {
    if (cardState_ == CardPanelState::hidden() || cardState_ == CardPanelState::dismissing(true) ||
        (cardState_ == CardPanelState::dismissing(false) && !collapsing))
        return;
    cardState_ = CardPanelState::dismissing(collapsing);
    const qint64 generation = ++cardGeneration_;
    // The card stops taking clicks as soon as it starts to go, not when it is gone.
    cardPanel_->setIgnoresMouseEvents(true);
    if (!cardContainer_)
        return;
    const QPointer<OverlayController> self(this);
    auto hidden = [self, generation] {
        // If the card was presented again meanwhile, the number differs and the card stays.
        if (!self || self->cardGeneration_ != generation)
            return;
        self->cardState_ = CardPanelState::hidden();
        self->cardPanel_->orderOut();
    };
    // Unblended, a card that fades out would show black: it goes at once.
    if (!screens_->isComposited())
        hidden();
    else
        CardLayerAnimation::run(*cardContainer_, std::nullopt, hiddenCardTransform(collapsing ? 0.2 : 0.95),
                                0, false, collapsing ? 0.26 : 0.17, indicator_.reduceMotion(), hidden);
}

// MARK: Layout

QRectF OverlayController::visibleFrameAnchor() const {
    // The most exact place known: the caret, then the last line, then the whole field. It reads
    // geometry_ without a check, so callers make sure it has a value.
    return geometry_->caret      ? *geometry_->caret
           : geometry_->lastLine ? *geometry_->lastLine
           : geometry_->field    ? *geometry_->field
                                 : QRectF();
}

QRectF OverlayController::visibleFrame() const {
    return ScreenLayout::visibleFrame(visibleFrameAnchor(), *screens_);
}

void OverlayController::layoutIndicator(const TextGeometry& geometry, const QRectF& visible, bool animated) {
    if (!indicatorPanel_ || !indicatorMotion_)
        return;
    const QRectF within = visible.adjusted(IndicatorLayout::visibleInset, IndicatorLayout::visibleInset,
                                           -IndicatorLayout::visibleInset, -IndicatorLayout::visibleInset);
    const auto placed = IndicatorLayout::badgeRect(geometry, within);
    QRectF r = integral(placed.rect);

    // A badge before the line grows leftwards if the pill fits between the frame's left edge and
    // the badge's right edge. At other spots it grows leftwards only when the pill does not fit on
    // the right.
    const bool growLeft = placed.spot == BadgeSpot::beforeLine
                              ? minX(within) <= maxX(r) - IndicatorLayout::pillRoom
                              : maxX(within) < maxX(r) + IndicatorLayout::pillRoom;
    // An open pill keeps its side until it closes; changing it now would throw the content across
    // the badge.
    if (indicator_.growsLeading() != growLeft && !indicator_.isPillExpanded())
        indicator_.setGrowsLeading(growLeft);
    const bool left = indicator_.growsLeading();

    const QSizeF content = indicator_.contentSize;
    // The content starts at one edge of the badge and runs past the other. A badge at 900 to 924
    // with 120 wide content growing right spans 900 to 1020; if the frame ends at 1000, the badge
    // moves left by 20, to 880.
    const double spanStart = left ? maxX(r) - content.width() : minX(r);
    const double spanEnd = spanStart + content.width();
    if (spanEnd > maxX(within))
        r.translate(-(spanEnd - maxX(within)), 0);
    else if (spanStart < minX(within))
        r.translate(minX(within) - spanStart, 0);
    badgeRect_ = r;

    const bool applied = indicator_.state().which() == IndicatorState::Case::applied;
    const std::optional<QRectF> line = IndicatorLayout::lineBox(geometry);
    // Room around the content for what is drawn outside it: m at the sides, t above and b below.
    // With content of 24 by 24, the usual panel is 44 by 46 and the applied one 100 by 100, before
    // any room for the tag.
    double m = applied ? 38 : 10;
    const double t = applied ? 50 : 10, b = applied ? 26 : 12;
    // The words-saved tag stands beside a badge by a line: room for it, its gap and its shadow.
    if (applied && line)
        m = std::max(m, std::ceil(AppliedBurst::tagSize(indicator_.state().number()).width() + 12));
    const QSizeF wanted(std::ceil(2 * m + content.width()), std::ceil(t + b + content.height()));
    const QSizeF size = settledSize(wanted, *indicatorPanel_, indicatorShrink_);
    // The panel is pinned by the edge the content does not grow from and by its top, so surplus
    // size held back by settledSize() goes to the growing side and below, and the badge does not
    // shift.
    const double x = left ? maxX(r) + m - size.width() : minX(r) - m;
    const double y = maxY(r) + t - size.height();
    const QPointF offset(minX(r) - x, (y + size.height()) - maxY(r));
    // The panel slides only with the badge standing where it is inside it: a badge placed anew
    // inside the panel goes with the panel's new frame at once.
    const bool slides = animated && offset == indicator_.badgeOffset();
    indicator_.setBadgeOffset(offset);
    if (line) {
        // The tag goes beside the badge away from the line's text, unless the screen ends there.
        const double reach = AppliedBurst::tagSize(indicator_.state().number()).width() + 12;
        // The tag starts on the side away from the line's middle. If it would pass the frame
        // there, it changes sides, and the other side is not checked again.
        bool leading = midX(r) < midX(*line);
        if (leading ? minX(r) - reach < minX(within) : maxX(r) + reach > maxX(within))
            leading = !leading;
        const double top = y + size.height();
        // The line's box in the panel's own coordinates: its distance from the left edge, and from
        // the top edge downwards, hence top minus maxY.
        indicator_.setLinePlace(IndicatorModel::LinePlace{
            QRectF(minX(*line) - x, top - maxY(*line), line->width(), line->height()), leading});
    } else {
        indicator_.setLinePlace(std::nullopt);
    }
    move(*indicatorPanel_, *indicatorMotion_, QRectF(QPointF(x, y), size), slides, 0.12);
}

void OverlayController::layoutCard(const TextGeometry& geometry, const QRectF& visible, bool animated) {
    if (!cardPanel_ || !cardMotion_)
        return;
    const CardLayout layout(geometry, badgeRect_, visible);
    if (card_.bodyHeight > 0) {
        // The body may use the larger of the spaces below and above the badge, less the card's
        // fixed parts. With room 400 and a 260 high card whose body is 200, the cap is 400 - 6 -
        // 60 = 334; with room 180 the result, 114, is raised to 140.
        const double room = std::max(layout.belowTop - minY(visible), maxY(visible) - layout.aboveBottom);
        const double chrome = std::max(card_.size.height() - card_.bodyHeight, 0.0);
        const double cap = std::clamp(std::floor(room - 6 - chrome), 140.0, 340.0);
        // Setting the cap can change the card's size and so bring on another layout; skipping an
        // unchanged cap lets that come to rest.
        if (std::abs(cap - card_.bodyMaxHeight()) >= 1)
            card_.setBodyMaxHeight(cap);
    }
    const double h = std::ceil(card_.size.height());
    const CardPlacement placement =
        layout.placement(h, card_.placement(), cardState_ == CardPanelState::shown());
    if (placement != card_.placement())
        card_.setPlacement(placement);
    // y is the card's lower edge: a card above stands on aboveBottom, and one below hangs from
    // belowTop, so 500 with a height of 200 gives 300. The upper limit is applied last, so a card
    // too tall for the frame keeps its top in view and runs over at the bottom.
    double y = placement == CardPlacement::above ? layout.aboveBottom : layout.belowTop - h;
    y = std::max(y, minY(visible) + CardLayout::edgeDistance);
    y = std::min(y, maxY(visible) - CardLayout::edgeDistance - h);
    const QRectF cardRect = integral(QRectF(layout.originX, y, CardLayout::width, h));

    // A card waiting clear to pop in shows nothing yet: its panel takes the card's frame at once,
    // and the pop-in starts from where the card now stands.
    const bool clear = cardContainer_ && cardContainer_->isWaiting();
    const QSizeF wanted = cardPanelSize(cardRect.size());
    const QSizeF size = clear ? wanted : settledSize(wanted, *cardPanel_, cardShrink_);
    // The panel is larger than the card by its margins, so its lower left corner lies outside the
    // card's.
    QPointF origin(minX(cardRect) - CardRootView::marginSide, minY(cardRect) - CardRootView::marginBottom);
    // A card below hangs from its top edge while the panel holds a larger height.
    if (placement == CardPlacement::below && size.height() > wanted.height())
        origin.setY(maxY(cardRect) + CardRootView::marginTop - size.height());
    const QRectF frame(origin, size);
    // The badge's centre measured from the panel's lower left corner, y upwards;
    // hiddenCardTransform() turns it round for the container. It may lie outside the panel.
    cardScaleOrigin_ = QPointF(badgeRect_.center().x() - minX(frame), midY(badgeRect_) - minY(frame));
    move(*cardPanel_, *cardMotion_, frame, animated && !clear, 0.18);
    if (clear)
        cardContainer_->setWaitingStart({hiddenCardTransform(popInScale), 0});
}

QSizeF OverlayController::cardPanelSize(QSizeF card) {
    return {card.width() + 2 * CardRootView::marginSide,
            card.height() + CardRootView::marginTop + CardRootView::marginBottom};
}

// Lets a panel grow at once but holds back shrinking for 0.45 seconds, so that content shrinking
// in steps does not resize the window at each one. While held, each side takes the larger value:
// 300 by 200 asked to become 280 by 220 is 300 by 220 for now.
QSizeF OverlayController::settledSize(QSizeF wanted, OverlayPanel& panel, ShrinkHold& hold) {
    const QSizeF current = panel.frame().size();
    if (!panel.isOnScreen() || (wanted.width() >= current.width() && wanted.height() >= current.height())) {
        // A panel off the screen, or one that shrinks on neither side, needs no hold, and a hold
        // under way is dropped.
        hold.deadline.reset();
        return wanted;
    }
    const Clock::TimePoint now = clock_.now();
    if (!hold.deadline) {
        // The first request to shrink sets the deadline and later ones do not extend it. The
        // layout is asked for at 0.47 seconds, just past the deadline, so that it finds the hold
        // over and takes the wanted size.
        hold.deadline = now + seconds(0.45);
        const QPointer<OverlayController> self(this);
        clock_.after(seconds(0.47), [self] {
            if (self)
                self->setNeedsLayout();
        });
    } else if (now >= *hold.deadline) {
        hold.deadline.reset();
        return wanted;
    }
    return {std::max(wanted.width(), current.width()), std::max(wanted.height(), current.height())};
}

QTransform OverlayController::hiddenCardTransform(double scale) const {
    // With reduced motion the card stays in place at full size, and its opacity alone changes.
    if (indicator_.reduceMotion() || !cardContainer_)
        return {};
    // The badge's centre in the container's own coordinates (y downwards); the card scales about it
    // and sits 6 points towards the badge. The container takes the panel's height only once the
    // panel is shown: the panel's frame is the height it is about to have.
    const double height = cardPanel_->frame().height();
    const QPointF origin(cardScaleOrigin_.x(), height - cardScaleOrigin_.y());
    // A card below has the badge over it, so towards the badge is up, which is negative here.
    const double towards = card_.placement() == CardPlacement::below ? -6 : 6;
    QTransform transform;
    // Qt applies these to a point in reverse: move the origin to zero, scale, move back with the
    // shift. With origin (100, 50), scale 0.95 and shift -6, the point (100, 150) goes to (0,
    // 100), then (0, 95), then (100, 139).
    transform.translate(origin.x(), origin.y() + towards);
    transform.scale(scale, scale);
    transform.translate(-origin.x(), -origin.y());
    return transform;
}

// Slides a panel that only changes place; a new size, a hidden panel, reduced motion or a jump of
// 500 or more sets the frame at once.
void OverlayController::move(OverlayPanel& panel, PanelMotion& motion, const QRectF& frame, bool animated,
                             double duration) {
    const QRectF current = panel.frame();
    if (current.width() == frame.width() && current.height() == frame.height()) {
        // Measured against the end of a slide under way, not the passing position, so repeated
        // layouts with the same goal do not restart it.
        const QPointF reference = motion.target() ? *motion.target() : current.topLeft();
        if (reference == frame.topLeft())
            return;
        const QPointF delta = frame.topLeft() - reference;
        if (animated && panel.isOnScreen() && !indicator_.reduceMotion() &&
            std::hypot(delta.x(), delta.y()) < 500) {
            motion.move(frame.topLeft(), duration);
            return;
        }
    }
    // Stopped first, or a slide still running would carry the panel away from the frame set here.
    motion.stop();
    panel.setFrame(frame);
}

} // namespace corvelle
