/*
 * Follows the focused text field, has its text reviewed and writes an accepted suggestion back. A
 * read from the monitor goes through fieldChanged() to textDidChange(), which answers from memory
 * or starts a typing pause; the pause leads to analyze(), which may start run(), and that ends in
 * finish() or fail(). The phase lives in the store and is changed through setPhase(), which also
 * closes the card where the phase has no use for it. Timers, streams and writes report back later,
 * so their handlers first check that what they were started for still stands.
 */
#include "CorvelleEngine/Engine/SuggestionEngine.h"

#include "CorvelleEngine/Accessibility/AccessibilityFocusMonitor.h"
#include "CorvelleEngine/Accessibility/FocusedTextReader.h"
#include "CorvelleEngine/Engine/AwaitableRewriteStream.h"
#include "CorvelleEngine/Engine/HotKeyCenter.h"
#include "CorvelleEngine/Engine/ReviewRules.h"
#include "CorvelleEngine/Text/AccessibilityTextApplier.h"
#include "CorvelleEngine/Text/ApplyEnvironment.h"
#include "CorvelleEngine/Text/TextNormalizer.h"
#include "CorvelleEngine/Text/TextUnits.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "CorvelleShared/Text/SuggestionProviding.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "CorvelleShared/Text/WordDiff.h"

namespace corvelle {

namespace {

// A negative delay counts as none; fractions of a second are kept as far as the clock's unit
// allows.
Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(value, 0.0)));
}

// The card is opened only for a context with a rectangle. claimedCardKeys() asks for the same, so
// a card without one would hold neither accept nor dismiss.
bool hasRectangle(const TextContext& context) {
    return context.anchorRect.has_value() || context.elementFrame.has_value();
}

// The result cache's key: the kind's word, the unit separator, the text as sent.
QString resultKey(const TextContext& context) {
    // With the kind in the key, the same text in another kind of field is a separate entry.
    return QString::fromLatin1(rawValue(context.kind())) + QChar(0x1F) + context.text;
}

bool holdsAttachment(const QString& text) {
    return text.contains(QChar(ReviewRules::attachmentCharacter));
}

// Each call makes a new id, so a cached answer shown twice gives two suggestions. The original is
// held apart from the context, because replacingContext() may swap the context while the original
// must stay the text that was reviewed.
Suggestion newSuggestion(const TextContext& context, const ReviewMemory::Result& result) {
    return Suggestion{QUuid::createUuid(), context,       context.text, result.revisedText(),
                      result.rationale(),  result.tells()};
}

} // namespace

SuggestionPhase replacingContext(const SuggestionPhase& phase, const TextContext& context) {
    using P = SuggestionPhase;
    // Everything the phase carries is kept and only the context is swapped, so a shown answer
    // follows its field when the caret or the geometry changes. Ready and Applying share a branch
    // because their context sits inside the suggestion. A phase that matches no branch gives idle.
    return std::visit(
        [&](const auto& value) -> SuggestionPhase {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, P::Watching>)
                return P::watching(context);
            else if constexpr (std::is_same_v<T, P::Analyzing>)
                return P::analyzing(context, value.tells);
            else if constexpr (std::is_same_v<T, P::Streaming>)
                return P::streaming(context, value.partial);
            else if constexpr (std::is_same_v<T, P::Ready> || std::is_same_v<T, P::Applying>) {
                Suggestion suggestion = value.suggestion;
                suggestion.context = context;
                return T{std::move(suggestion)};
            } else if constexpr (std::is_same_v<T, P::Polished>)
                return P::polished(context);
            else if constexpr (std::is_same_v<T, P::TooLong>)
                return P::tooLong(context, value.words);
            else if constexpr (std::is_same_v<T, P::Applied>)
                return P::applied(context, value.wordsSaved);
            else if constexpr (std::is_same_v<T, P::CopiedToClipboard>)
                return P::copiedToClipboard(context);
            else if constexpr (std::is_same_v<T, P::Failed>)
                return P::failed(context, value.message);
            else
                return P::idle();
        },
        phase.value());
}

// The monitor and the clock must not be null, while the hot keys may be. clock_ refers to the
// object clockOwner_ holds, so clockOwner_ has to be initialized first. The typing rhythm and the
// written texts continue from what the settings persisted.
SuggestionEngine::SuggestionEngine(SuggestionStore& store, AppSettings& settings, UsageStats& stats,
                                   std::shared_ptr<SuggestionProviding> provider, Services services,
                                   QObject* parent)
    : QObject(parent), store_(store), settings_(settings), stats_(stats), provider_(std::move(provider)),
      monitor_(std::move(services.monitor)), applier_(std::move(services.applier)),
      hotKeys_(std::move(services.hotKeys)), isTrusted_(std::move(services.isTrusted)),
      observeTrust_(std::move(services.observeTrust)), trustPoller_(std::move(services.trustPoller)),
      clockOwner_(std::move(services.clock)), clock_(*clockOwner_), now_(std::move(services.now)),
      accountAllowsRewrites_(std::move(services.accountAllowsRewrites)),
      typingRhythm_(settings.typingGaps(), TypingRhythm::Bounds{0.8, 3.0}),
      memory_(settings.writtenTextFingerprints()) {
    QPointer<SuggestionEngine> self(this);
    monitor_->setOnUpdate([self](const FocusRead& read, FocusReadOrigin origin) {
        if (self)
            self->monitorUpdate(read, origin);
    });
    if (hotKeys_) {
        hotKeys_->onPress = [self](CorvelleHotKey key) {
            if (self)
                self->hotKeyPressed(key);
        };
    }
}

SuggestionEngine::SuggestionEngine(SuggestionStore& store, AppSettings& settings, UsageStats& stats,
                                   std::shared_ptr<SuggestionProviding> provider, QObject* parent)
    : SuggestionEngine(store, settings, stats, std::move(provider), systemServices(settings), parent) {}

// The reader, the monitor, the applier and the engine share the monotonic clock, so a change of
// the system time does not disturb pauses and timeouts. Calendar time comes from now and serves
// the account check and the statistics.
SuggestionEngine::Services SuggestionEngine::systemServices(AppSettings& settings) {
    const Platform& platform = Platform::current();
    auto reader = std::make_shared<FocusedTextReader>(platform.accessibility, platform.monotonic);
    // Asked before every read of an application; once the settings are gone nothing is read.
    reader->mayRead = [settings =
                           QPointer<AppSettings>(&settings)](const std::optional<QString>& bundleIdentifier) {
        return settings && settings->isEnabled() && !settings->isExcluded(bundleIdentifier);
    };
    Services services;
    services.monitor = std::make_unique<AccessibilityFocusMonitor>(reader, platform.monotonic);
    services.applier =
        std::make_shared<AccessibilityTextApplier>(std::make_shared<SystemApplyEnvironment>(platform),
                                                   platform.monotonic, std::chrono::milliseconds(60));
    services.hotKeys = std::make_unique<HotKeyCenter>(platform.hotKeys);
    services.useTrust(platform.trust, platform.monotonic);
    services.clock = platform.monotonic;
    services.now = &QDateTime::currentDateTimeUtc;
    services.accountAllowsRewrites = [](const QDateTime& moment) {
        return AccountModel::shared().state().allowsRewrites(moment);
    };
    return services;
}

void SuggestionEngine::Services::useTrust(const std::shared_ptr<AccessibilityTrust>& trust,
                                          const std::shared_ptr<Clock>& clock) {
    // The last answer the desktop gave, asking it again without waiting for it; the answer
    // itself reaches the engine through observeTrust.
    isTrusted = [trust] {
        if (!trust)
            return false;
        trust->refresh();
        return trust->isTrusted();
    };
    observeTrust = [trust](std::function<void(bool)> handler) {
        if (!trust)
            return Subscription();
        // The connection has no receiver object, so destroying the engine does not end it; the
        // subscription does. The handler passed in therefore has to guard its own pointer to the
        // engine.
        const auto connection = QObject::connect(trust.get(), &AccessibilityTrust::answered, handler);
        return Subscription([connection] { QObject::disconnect(connection); });
    };
    // With no poller, pollTrust() does nothing.
    trustPoller = trust ? TrustPoller::shared(trust, clock) : nullptr;
}

// stop() returns at once for an engine that was never started, so the callbacks the constructor
// installed are removed here in either case.
SuggestionEngine::~SuggestionEngine() {
    stop();
    monitor_->setOnUpdate(nullptr);
    if (hotKeys_)
        hotKeys_->onPress = nullptr;
}

// MARK: Lifecycle and monitoring

void SuggestionEngine::start() {
    if (isStarted_)
        return;
    isStarted_ = true;
    // The handlers and observers are set up before trust is asked about, because becameTrusted()
    // can start the monitor within this same call. isStarted_ is set even earlier, since
    // updateRequestHotKey() and updateMonitoring() do nothing useful without it.
    installHandlers();
    observeSettings();
    observeCard();
    updateRequestHotKey();
    if (isTrusted_()) {
        becameTrusted();
        return;
    }
    // The poller's subscription takes no callback, so an answer reaches the engine through this
    // handler alone. It is connected before the polling begins, so that no answer falls in
    // between.
    if (observeTrust_) {
        QPointer<SuggestionEngine> self(this);
        trustAnswers_ = observeTrust_([self](bool trusted) {
            if (self && self->isStarted_ && trusted && !self->hasAccessibility_)
                self->becameTrusted();
        });
    }
    pollTrust();
}

// Ends both the polling and the wait for an answer, then starts monitoring if the settings allow
// it.
void SuggestionEngine::becameTrusted() {
    trustPolling_.cancel();
    trustAnswers_.cancel();
    hasAccessibility_ = true;
    updateMonitoring();
}

void SuggestionEngine::stop() {
    if (!isStarted_)
        return;
    // Cleared first, so that whatever is called back during the teardown finds the engine stopped:
    // monitorUpdate() ignores reads, and setField() below cannot claim the request key again.
    isStarted_ = false;
    trustPolling_.cancel();
    trustAnswers_.cancel();
    for (const auto& connection : subscriptions_)
        QObject::disconnect(connection);
    subscriptions_.clear();
    // A queued delivery that was already posted can still arrive after the disconnect. It compares
    // the number it captured with this one and drops itself, even if the engine has been started
    // again by then.
    ++subscriptionGeneration_;
    if (hotKeys_)
        hotKeys_->unregisterAll();
    monitor_->stop();
    isMonitoring_ = false;
    cancelPending();
    appliedTimer_.cancel();
    setField(std::nullopt);
    store_.setAcceptHandler(nullptr);
    store_.setDismissHandler(nullptr);
    store_.setRequestNowHandler(nullptr);
    closeCard();
    setPhase(SuggestionPhase::idle());
}

void SuggestionEngine::installHandlers() {
    QPointer<SuggestionEngine> self(this);
    store_.setAcceptHandler([self](const Suggestion& suggestion) {
        if (self)
            self->accept(suggestion);
    });
    store_.setDismissHandler([self](const std::optional<Suggestion>& suggestion) {
        if (self)
            self->dismiss(suggestion);
    });
    store_.setRequestNowHandler([self] {
        if (self)
            self->requestNow();
    });
}

void SuggestionEngine::observeSettings() {
    const quint64 generation = subscriptionGeneration_;
    // The current values are the baseline, so only a delivery that differs from them has an
    // effect.
    lastIsEnabled_ = settings_.isEnabled();
    lastExcluded_ = settings_.excludedBundleIdentifiers();
    // Delivered in a later turn of the main loop; repeats of the last delivered value are skipped.
    subscriptions_.append(connect(
        &settings_, &AppSettings::isEnabledChanged, this,
        [this, generation](bool enabled) {
            if (generation != subscriptionGeneration_ || enabled == lastIsEnabled_)
                return;
            lastIsEnabled_ = enabled;
            // updateMonitoring() reads the setting itself. After a quick off and on, the first
            // delivery already acts on the final value, and monitoring is not interrupted.
            updateMonitoring();
        },
        Qt::QueuedConnection));
    subscriptions_.append(connect(
        &settings_, &AppSettings::excludedBundleIdentifiersChanged, this,
        [this, generation](const QStringList& excluded) {
            if (generation != subscriptionGeneration_ || excluded == lastExcluded_)
                return;
            lastExcluded_ = excluded;
            // The reader asks the settings again before its next read.
            monitor_->refresh(false, FocusReadOrigin::poll);
        },
        Qt::QueuedConnection));
}

void SuggestionEngine::observeCard() {
    const quint64 generation = subscriptionGeneration_;
    auto deliver = [this, generation] {
        if (generation == subscriptionGeneration_)
            updateCardHotKeys();
    };
    // One delivery is queued at the start, so the keys also fit a card or phase that was there
    // before the connections below.
    QMetaObject::invokeMethod(this, deliver, Qt::QueuedConnection);
    // The claim depends on both the phase and the card. Being queued, a delivery runs after the
    // method that changed them has returned and sees the two together, not a step in between.
    subscriptions_.append(
        connect(&store_, &SuggestionStore::phaseChanged, this, deliver, Qt::QueuedConnection));
    subscriptions_.append(
        connect(&store_, &SuggestionStore::isCardOpenChanged, this, deliver, Qt::QueuedConnection));
}

void SuggestionEngine::pollTrust() {
    if (trustPoller_)
        trustPolling_ = trustPoller_->subscribe(seconds(trustPollInterval));
}

// Brings monitoring in line with the settings and the permission, and may be called at any time.
// isMonitoring_ keeps a repeated call from starting or stopping the monitor twice. When monitoring
// is not allowed, the field, the pending work and the card are cleared as well, so nothing of the
// last review stays on screen.
void SuggestionEngine::updateMonitoring() {
    if (!isStarted_)
        return;
    updateRequestHotKey();
    if (settings_.isEnabled() && hasAccessibility_) {
        if (!isMonitoring_) {
            isMonitoring_ = true;
            monitor_->start();
        }
        return;
    }
    if (isMonitoring_) {
        isMonitoring_ = false;
        monitor_->stop();
    }
    setField(std::nullopt);
    cancelPending();
    closeCard();
    setPhase(SuggestionPhase::idle());
}

void SuggestionEngine::updateRequestHotKey() {
    if (!hotKeys_)
        return;
    // The key is global, so it is held only while there is text to review; otherwise the
    // combination is left to other applications.
    const bool hold = isStarted_ && settings_.isEnabled() && field_ && !field_->context.text.isEmpty();
    hotKeys_->setRegistered(CorvelleHotKey::toggleOrRequest, hold);
}

void SuggestionEngine::updateCardHotKeys() {
    if (!hotKeys_)
        return;
    const auto keys =
        isStarted_ ? claimedCardKeys(store_.isCardOpen(), store_.phase()) : std::set<CorvelleHotKey>{};
    hotKeys_->setRegistered(CorvelleHotKey::accept, keys.contains(CorvelleHotKey::accept));
    hotKeys_->setRegistered(CorvelleHotKey::dismiss, keys.contains(CorvelleHotKey::dismiss));
}

// The field is changed only through here, so that the claim on the request key follows it.
void SuggestionEngine::setField(std::optional<FocusedField> field) {
    field_ = std::move(field);
    updateRequestHotKey();
}

void SuggestionEngine::monitorUpdate(const FocusRead& read, FocusReadOrigin origin) {
    if (!isStarted_ || !settings_.isEnabled())
        return;
    switch (read.kind()) {
    case FocusRead::Case::field:
        // Only a read caused by a notification can count as typing; a poll may find a change of
        // any age, which says nothing about the typing rhythm.
        fieldChanged(*read.focusedField(), origin == FocusReadOrigin::notification);
        return;
    case FocusRead::Case::none:
        // The field is cleared even during an apply, so that the timer in showApplied() later
        // finds no field and goes to idle.
        setField(std::nullopt);
        // An apply in progress is left alone.
        if (store_.phase().kind() == SuggestionPhase::Case::applying)
            return;
        cancelPending();
        appliedTimer_.cancel();
        closeCard();
        setPhase(SuggestionPhase::idle());
        return;
    case FocusRead::Case::ownApp:
    case FocusRead::Case::unavailable:
        // A shown suggestion survives a visit to the application's own windows.
        return;
    }
}

// MARK: The review cycle

void SuggestionEngine::setPhase(const SuggestionPhase& phase) {
    using Case = SuggestionPhase::Case;
    // The old kind is read before the store changes. Leaving tooLong closes the card whatever
    // comes next, including analyzing and ready, which the switch below leaves alone.
    const Case current = store_.phase().kind();
    if (current == Case::tooLong && phase.kind() != Case::tooLong)
        closeCard();
    // An equal phase is not stored again, but the rule for the card below still applies.
    if (!(store_.phase() == phase))
        store_.setPhase(phase);
    switch (phase.kind()) {
    // These phases have nothing to show in a card. Analyzing, streaming, ready, applying and
    // tooLong leave it as it is, so a card that is open stays open.
    case Case::watching:
    case Case::polished:
    case Case::applied:
    case Case::copiedToClipboard:
    case Case::failed:
    case Case::idle:
        closeCard();
        break;
    default:
        break;
    }
}

void SuggestionEngine::openCard() {
    if (!store_.isCardOpen())
        store_.setIsCardOpen(true);
}

void SuggestionEngine::closeCard() {
    if (store_.isCardOpen())
        store_.setIsCardOpen(false);
}

void SuggestionEngine::cancelPending() {
    // Stops both the review that is waiting for a pause and the one that is running. The timer of
    // the applied notice is separate and goes on.
    pauseTimer_.cancel();
    pauseTimer_ = {};
    cancelInFlight();
}

void SuggestionEngine::cancelInFlight() {
    if (!inFlight_)
        return;
    // Cancelling resumes the request's coroutine, which returns without touching the engine.
    const CancellationToken task = inFlight_->task;
    // Emptied before the cancel, since the coroutine resumes inside cancel() and must no longer
    // find its request. The copy of the token is needed because the reset destroys the one stored
    // there.
    inFlight_.reset();
    task.cancel();
}

// A request keeps the context it was started with, while the phase may have received newer
// geometry for the same text through replacingContext(). The phase's context is therefore
// preferred as long as the texts are identical.
TextContext SuggestionEngine::displayContext(const TextContext& context) const {
    const auto current = store_.phase().context();
    if (current && TextUnits::isIdentical(current->text, context.text))
        return *current;
    return context;
}

void SuggestionEngine::fieldChanged(const FocusedField& newField, bool notified) {
    using Case = SuggestionPhase::Case;
    // Copied before setField() overwrites it; the comparisons below need the old element and text.
    const std::optional<FocusedField> previous = field_;
    setField(newField);
    const TextContext& context = newField.context;
    const int32_t process = context.processIdentifier;
    tooLongNotice_.focused(newField.element, process);

    const SuggestionPhase phase = store_.phase();
    // While a suggestion is being written, reads may see the text half changed. The field is still
    // updated above, but no review starts and the phase stays.
    if (phase.kind() == Case::applying)
        return;
    const bool sameElement = previous && previous->element == newField.element;
    // All three must hold. A change of element, a poll or an unchanged value is not typing and
    // adds no typing gap.
    const bool typed = notified && sameElement && !TextUnits::isIdentical(previous->value, newField.value);
    // A manual request goes on through a new read of the same field: the review that follows
    // answers it.
    const bool manual =
        sameElement && ((inFlight_ && inFlight_->manual) || (pauseTimer_.isActive() && manualPause_));

    auto keep = [&] { setPhase(replacingContext(phase, context)); };
    // Starts over with a new text. Whether a manual request was under way is worked out above,
    // because cancelPending() drops the request and the pause it is read from.
    auto reset = [&] {
        cancelPending();
        appliedTimer_.cancel();
        closeCard();
        setPhase(SuggestionPhase::watching(context));
        textDidChange(context, typed, manual);
    };

    const auto phaseContext = phase.context();
    switch (phase.kind()) {
    case Case::watching:
    case Case::idle:
        // The phase takes the new context even when the text is the same, so that it shows the
        // current geometry. The return below leaves a running pause alone, so moving the caret
        // does not put the review off.
        setPhase(SuggestionPhase::watching(context));
        // Only the caret moved or the geometry changed: nothing to review.
        if (sameElement && previous->context.processIdentifier == process &&
            TextUnits::isIdentical(previous->context.text, context.text))
            return;
        textDidChange(context, typed, manual);
        return;
    case Case::tooLong: {
        if (phaseContext->processIdentifier == process &&
            TextUnits::isIdentical(phaseContext->text, context.text))
            return keep();
        // Still too long in the same application: only the text and the word count are replaced.
        // reset() would go through watching and close an open notice.
        if (phaseContext->processIdentifier == process && settings_.autoSuggest()) {
            if (const auto words = ReviewRules::overLimitWords(context.text)) {
                // The notice follows the text without a review.
                pauseTimer_.cancel();
                pauseTimer_ = {};
                setPhase(SuggestionPhase::tooLong(context, *words));
                return;
            }
        }
        return reset();
    }
    case Case::applied:
        // The written text still stands in the field, perhaps with more typed after it.
        if (phaseContext->processIdentifier == process &&
            TextNormalizer::lettersAndDigits(context.text)
                .contains(TextNormalizer::lettersAndDigits(phaseContext->text)))
            return keep();
        return reset();
    // While the text is unchanged, a running request, a suggestion or a message stays and only its
    // context is renewed. Any other text, or another process, cancels and starts over.
    default:
        if (phaseContext && phaseContext->processIdentifier == process &&
            TextUnits::isIdentical(phaseContext->text, context.text))
            return keep();
        return reset();
    }
}

// Handles a text that differs from the last one seen. It tries the answers that cost nothing, the
// notice for a long text and the result cache, and otherwise waits for a pause in the typing. No
// card is opened here, since the user has not asked for anything.
void SuggestionEngine::textDidChange(const TextContext& context, bool typed, bool manual) {
    pauseTimer_.cancel();
    pauseTimer_ = {};
    typingRhythm_.textChanged(clock_.now(), typed);
    if (typed)
        settings_.setTypingGaps(typingRhythm_.samples());
    // Goes before the length and memory checks, because requestNow() makes these choices itself
    // for a manual request once the pause is over.
    if (manual) {
        // The text moved on under a manual request: asked again once the typing pauses.
        scheduleAnalysis(typingRhythm_.pause(), true);
        return;
    }

    if (const auto words = ReviewRules::overLimitWords(context.text)) {
        // A notice the user dismissed stays away while dismissedIn is set, however the long text
        // changes.
        if (settings_.autoSuggest() && !tooLongNotice_.dismissedIn)
            setPhase(SuggestionPhase::tooLong(context, *words));
        return;
    }
    // The text is within the limits again, so growing past them later shows the notice anew.
    tooLongNotice_.dismissedIn.reset();
    if (context.text.isEmpty() || holdsAttachment(context.text))
        return;
    if (!memory_.isDismissedOrWritten(context.text)) {
        // A cached answer is shown even with automatic suggestions turned off, as it needs no
        // request.
        if (const auto result = memory_.results.value(resultKey(context))) {
            if (result->isUnchanged())
                setPhase(SuggestionPhase::polished(context));
            else
                setPhase(SuggestionPhase::ready(newSuggestion(context, *result)));
            return;
        }
    }
    // A dismissed or written text is scheduled too; analyze turns it away.
    if (settings_.autoSuggest())
        scheduleAnalysis(typingRhythm_.pause());
}

void SuggestionEngine::scheduleAnalysis(double delay, bool manual) {
    pauseTimer_.cancel();
    // Kept beside the timer so that fieldChanged() can tell whether the running pause belongs to a
    // manual request and must stay manual after further typing.
    manualPause_ = manual;
    QPointer<SuggestionEngine> self(this);
    pauseTimer_ = clock_.after(seconds(delay), [self, manual] {
        if (self)
            self->typingPaused(manual);
    });
}

void SuggestionEngine::typingPaused(bool manual) {
    pauseTimer_ = {};
    // The pause counts only while the engine still watches the very text that is in the field. In
    // another phase, something else has answered or taken over in the meantime.
    const auto* watching = store_.phase().as<SuggestionPhase::Watching>();
    if (!watching || !field_ || !TextUnits::isIdentical(field_->context.text, watching->context.text))
        return;
    if (manual)
        return requestNow();
    // Copied, because analyze() replaces the phase that watching points into.
    const TextContext context = watching->context;
    analyze(context, false);
}

// Answers a text from the cheapest source: a refusal, then the cache, then a request to the
// service. A manual review skips the checks of the automatic setting, the remembered texts and the
// account, and it is not held back by the spacing between requests.
void SuggestionEngine::analyze(const TextContext& context, bool manual) {
    using Kind = ReviewRules::Eligibility::Kind;
    const auto eligibility = ReviewRules::eligibility(context.text, manual);
    if (eligibility.kind() == Kind::tooLong) {
        // Asking by hand takes back a dismissal of the notice; an automatic review respects it.
        if (manual) {
            tooLongNotice_.dismissedIn.reset();
        } else if (!settings_.autoSuggest() || tooLongNotice_.dismissedIn) {
            return;
        }
        cancelInFlight();
        setPhase(SuggestionPhase::tooLong(context, eligibility.words()));
        if (manual && hasRectangle(context))
            openCard();
        return;
    }
    // Nothing is said here: requestNow() has already given the reason for a manual request, and an
    // automatic review stays silent.
    if (eligibility.kind() == Kind::notEligible)
        return;
    if (!manual) {
        if (!settings_.autoSuggest() || memory_.isDismissedOrWritten(context.text))
            return;
        // The account is asked only after a signed-out notice has been shown; before that, the
        // failing request itself brings the news. Once rewrites are allowed again the flag is
        // cleared, so a later sign-out is announced again.
        if (accountNoticeWasShown_) {
            if (!accountAllowsRewrites_(now_()))
                return;
            accountNoticeWasShown_ = false;
        }
    }

    const QString key = resultKey(context);
    // A cached answer uses up none of the request limit and is not recorded as shown again.
    if (const auto result = memory_.results.value(key)) {
        if (result->isUnchanged()) {
            setPhase(SuggestionPhase::polished(context));
            if (manual)
                emit store_.requestAnswered();
        } else {
            setPhase(SuggestionPhase::ready(newSuggestion(context, *result)));
            if (manual && hasRectangle(context))
                openCard();
        }
        return;
    }

    const Clock::TimePoint now = clock_.now();
    // A manual request that hits the cap is told so at once instead of being left waiting. An
    // automatic one tries again after the longer of the two delays: a wait of 1.2 seconds against
    // a pause of 0.8 gives 1.2. Its phase remains watching, which typingPaused() requires.
    if (const auto wait = requestLimiter_.wait(manual, now)) {
        if (manual) {
            cancelInFlight();
            setPhase(SuggestionPhase::failed(context, RewriteError::rateLimited().description()));
            emit store_.requestAnswered();
        } else {
            scheduleAnalysis(std::max(*wait, typingRhythm_.pause()));
        }
        return;
    }

    requestLimiter_.recordStart(now);
    cancelInFlight();
    setPhase(SuggestionPhase::analyzing(context, {}));
    RewriteRequest request;
    request.text = context.text;
    request.appName = context.appName;
    request.kind = context.kind();
    request.source = RewriteSource::typing;
    const QUuid id = QUuid::createUuid();
    CancellationToken task;
    // Set before run() is called, because the coroutine runs at once up to its first suspension
    // and may already look for its request here.
    inFlight_ = InFlight{id, context.text, task, manual};
    run(QPointer<SuggestionEngine>(this), provider_, clock_, request, id, key, context, task);
}

// Both are needed: the token tells of a cancel, and the id tells that another request has taken
// this one's place.
bool SuggestionEngine::isCurrent(const QUuid& id, const CancellationToken& task) const {
    return !task.isCancelled() && inFlight_ && inFlight_->id == id;
}

// Carries one request from the first update to finish() or fail(). It is static and holds its own
// copies of the request data, since it may resume after the engine is gone; self is checked after
// each wait before it is used. A service that is rate limited or overloaded is asked once more,
// and other errors are reported at once.
QCoro::Task<> SuggestionEngine::run(QPointer<SuggestionEngine> self,
                                    std::shared_ptr<SuggestionProviding> provider, Clock& clock,
                                    RewriteRequest request, QUuid id, QString resultKey, TextContext fallback,
                                    CancellationToken task) {
    bool retried = false;
    for (;;) {
        std::optional<RewriteUpdate> last;
        std::optional<RewriteError> failure;
        {
            // The reader lives only in this block, so the old stream is destroyed, and thereby
            // cancelled, before the delay and the second try.
            AwaitableRewriteStream reader(provider->rewrite(request));
            for (;;) {
                const auto event = co_await reader.next(task);
                // Cancelled, or a newer request owns the phase: publish nothing.
                if (!event || !self || !self->inFlight_ || self->inFlight_->id != id)
                    co_return;
                if (event->update) {
                    const RewriteUpdate& update = *event->update;
                    // Remembered for a stream that ends without a complete update; finish() then
                    // judges by the last one.
                    last = update;
                    if (update.isComplete) {
                        if (self->isCurrent(id, task))
                            self->finish(last, resultKey, fallback);
                        co_return;
                    }
                    if (update.unchanged || update.revised.isEmpty()) {
                        // Tells only; those arriving once the rewrite streams are ignored.
                        const auto* analyzing = self->store_.phase().as<SuggestionPhase::Analyzing>();
                        // Unchanged tells are not published again.
                        if (analyzing && analyzing->tells != update.tells)
                            self->setPhase(
                                SuggestionPhase::analyzing(self->displayContext(fallback), update.tells));
                    } else {
                        // Replaces the partial text shown so far instead of adding to it, so each
                        // update is taken as the whole rewrite up to that point.
                        self->setPhase(
                            SuggestionPhase::streaming(self->displayContext(fallback), update.revised));
                    }
                    continue;
                }
                // An end without an error does not yet mean success: finish() turns a missing or
                // incomplete last update into a failure.
                if (!event->error) {
                    if (self->isCurrent(id, task))
                        self->finish(last, resultKey, fallback);
                    co_return;
                }
                failure = event->error;
                break;
            }
        }
        if (!self || !self->isCurrent(id, task))
            co_return;
        // Set in any case, because the break that leaves the inner loop directly follows its
        // assignment.
        const RewriteError error = *failure;
        const bool retryable =
            error.kind() == RewriteError::Kind::rateLimited || error.kind() == RewriteError::Kind::overloaded;
        if (!retried && retryable) {
            co_await clock.sleep(seconds(retryDelay), task);
            // During the delay the request may have been cancelled or replaced, or the engine
            // destroyed. The phase is left as it was while waiting.
            if (task.isCancelled() || !self || !self->isCurrent(id, task))
                co_return;
            retried = true;
            continue;
        }
        // Read only now, not at the start, because requestNow() can turn a running automatic
        // request into a manual one.
        const bool manual = self->inFlight_ ? self->inFlight_->manual : false;
        self->inFlight_.reset();
        self->fail(error, manual, fallback);
        co_return;
    }
}

// Turns the last update into a phase. The request is given up first, so that what follows no
// longer counts it as running; the manual flag is taken from it before that.
void SuggestionEngine::finish(const std::optional<RewriteUpdate>& last, const QString& key,
                              const TextContext& fallback) {
    const bool manual = inFlight_ ? inFlight_->manual : false;
    inFlight_.reset();
    if (!last)
        return fail(RewriteError::badResponse(QStringLiteral("empty reply")), manual, fallback);
    if (!last->isComplete)
        return fail(RewriteError::badResponse(QStringLiteral("the reply ended early")), manual, fallback);
    // A complete reply shows that the account works, so the next sign-out deserves its notice
    // again.
    accountNoticeWasShown_ = false;
    const TextContext display = displayContext(fallback);
    std::optional<ReviewMemory::Result> result;
    // Checked first, because an unchanged reply may come without revised text, which would
    // otherwise count as a refusal.
    if (last->unchanged)
        result = ReviewMemory::Result::unchanged();
    else if (last->revised.isEmpty())
        return fail(RewriteError::refused(), manual, fallback);
    else
        result = ReviewMemory::Result::revised(last->revised, last->rationale, last->tells);
    // Only usable answers are stored. After a refusal or a failure the same text can be sent
    // again.
    memory_.results.set(*result, key);

    if (result->isUnchanged()) {
        setPhase(SuggestionPhase::polished(display));
        if (manual)
            emit store_.requestAnswered();
        return;
    }
    setPhase(SuggestionPhase::ready(newSuggestion(display, *result)));
    stats_.recordShown();
    // An automatic review opens the card only if the settings ask for it; a manual one does so
    // regardless.
    if ((manual || settings_.autoOpenCard()) && hasRectangle(display))
        openCard();
}

void SuggestionEngine::fail(const RewriteError& error, bool manual, const TextContext& fallback) {
    const TextContext display = displayContext(fallback);
    if (error.kind() == RewriteError::Kind::signedOut) {
        // A manual request gets the message every time, since the user is waiting for an answer.
        if (accountNoticeWasShown_ && !manual) {
            // Told once already: automatic reviews stay quiet until the account allows rewrites.
            setPhase(SuggestionPhase::watching(display));
            return;
        }
        accountNoticeWasShown_ = true;
    }
    QString message = error.description();
    if (message.isEmpty())
        message = QStringLiteral("Something went wrong.");
    setPhase(SuggestionPhase::failed(display, message));
    // The failed phase closes the card, so this signal tells a user who asked that the answer is
    // there. The polished phase is handled the same way.
    if (manual)
        emit store_.requestAnswered();
}

// MARK: What the user does

void SuggestionEngine::hotKeyPressed(CorvelleHotKey key) {
    switch (key) {
    case CorvelleHotKey::accept:
        // Goes through the store, as accepting in the card does, and reaches accept() by the
        // handler set in installHandlers().
        store_.accept();
        return;
    case CorvelleHotKey::dismiss:
        store_.dismiss();
        return;
    case CorvelleHotKey::toggleOrRequest:
        // The same key closes an open card, opens the card of a ready suggestion again, or, with
        // neither at hand, asks for a review.
        if (store_.isCardOpen()) {
            closeCard();
            return;
        }
        if (const auto* ready = store_.phase().as<SuggestionPhase::Ready>()) {
            if (hasRectangle(ready->suggestion.context))
                openCard();
            return;
        }
        requestNow();
        return;
    }
}

void SuggestionEngine::requestNow() {
    using Kind = ReviewRules::Eligibility::Kind;
    if (!isStarted_ || !settings_.isEnabled() || store_.phase().kind() == SuggestionPhase::Case::applying)
        return;
    // The field as it is now: the last keys typed before the request may not have been read yet.
    monitor_->refresh(false, FocusReadOrigin::poll);
    // Checked again because the refresh can deliver a read within the call and change both the
    // field and the phase.
    if (!field_ || store_.phase().kind() == SuggestionPhase::Case::applying)
        return;
    const TextContext context = field_->context;
    if (const auto* ready = store_.phase().as<SuggestionPhase::Ready>()) {
        if (TextUnits::isIdentical(ready->suggestion.original, context.text)) {
            // Already answered: show it.
            if (hasRectangle(ready->suggestion.context))
                openCard();
            return;
        }
    }
    const auto eligibility = ReviewRules::eligibility(context.text, true);
    if (eligibility.kind() == Kind::notEligible) {
        const auto reason = ReviewRules::reasonNotReviewable(context.text);
        // An empty text has no reason to show, so the request ends without a message.
        if (!reason)
            return;
        cancelInFlight();
        setPhase(SuggestionPhase::failed(context, *reason));
        emit store_.requestAnswered();
        return;
    }
    // A text that is too long falls through to analyze(), which shows the notice and opens its
    // card.
    if (eligibility.kind() == Kind::eligible) {
        // The text came from the application itself, so it is called polished without asking the
        // service to rewrite its own work.
        if (memory_.isWritten(context.text)) {
            cancelPending();
            setPhase(SuggestionPhase::polished(context));
            emit store_.requestAnswered();
            return;
        }
        // Asking for a review takes back an earlier dismissal.
        memory_.dismissed.remove(ReviewMemory::textKey(context.text));
    }
    // The request is being dealt with now; a pause still running would start a second review of
    // the same text.
    pauseTimer_.cancel();
    pauseTimer_ = {};
    if (inFlight_ && TextUnits::isIdentical(inFlight_->text, context.text)) {
        // The running request answers as a manual one; no second request.
        inFlight_->manual = true;
        return;
    }
    analyze(context, true);
}

void SuggestionEngine::accept(const Suggestion& suggestion) {
    if (!isStarted_ || store_.phase().kind() == SuggestionPhase::Case::applying)
        return;
    // A review still waiting or running must not replace the applying phase while the text is
    // being written.
    cancelPending();
    appliedTimer_.cancel();
    setPhase(SuggestionPhase::applying(suggestion));

    ApplyTarget target;
    // The element is given only if the focused field still belongs to the suggestion's process. If
    // not, the target names just the process, so the text cannot land in another application's
    // field.
    if (field_ && field_->context.processIdentifier == suggestion.context.processIdentifier)
        target.element = field_->element;
    target.processIdentifier = suggestion.context.processIdentifier;
    target.range = suggestion.context.textRange;
    target.original = suggestion.original;
    target.revised = suggestion.revised;
    // Each acceptance gets its own number, by which didWriteLate() recognizes a report that
    // belongs to an earlier one.
    applyThenReport(QPointer<SuggestionEngine>(this), applier_, std::move(target), suggestion,
                    ++acceptances_);
}

// The coroutine holds its own share of the applier, so the write can be completed even if the
// engine is destroyed meanwhile. The outcome and the late report are then dropped, as self is
// null.
QCoro::Task<> SuggestionEngine::applyThenReport(QPointer<SuggestionEngine> self,
                                                std::shared_ptr<TextApplying> applier, ApplyTarget target,
                                                Suggestion suggestion, quint64 acceptance) {
    auto writtenLate = [self, suggestion, acceptance] {
        if (self)
            self->didWriteLate(suggestion, acceptance);
    };
    const ApplyOutcome outcome = co_await applier->apply(std::move(target), std::move(writtenLate));
    // Whether the answer still matters is didApply's to decide.
    if (self)
        self->didApply(suggestion, outcome);
}

void SuggestionEngine::didWriteLate(const Suggestion& suggestion, quint64 acceptance) {
    using Case = SuggestionPhase::Case;
    const Case phase = store_.phase().kind();
    // A late report counts only after the outcome is in, and only if nothing newer was accepted,
    // success is not already shown, and the focus is still in the same process.
    if (acceptance != acceptances_ || !isStarted_ || !settings_.isEnabled() || phase == Case::applying ||
        phase == Case::applied || !field_ ||
        field_->context.processIdentifier != suggestion.context.processIdentifier)
        return;
    // What was reviewed of the field meanwhile saw it half written.
    cancelPending();
    showApplied(suggestion);
}

void SuggestionEngine::didApply(const Suggestion& suggestion, ApplyOutcome outcome) {
    // Stopping or disabling the engine has already moved the phase on, so an outcome that arrives
    // afterwards is ignored.
    if (!isStarted_ || !settings_.isEnabled() || store_.phase().kind() != SuggestionPhase::Case::applying)
        return;
    // Never review the application's own text again, whichever way it went out.
    memory_.written.insert(ReviewMemory::textKey(suggestion.revised));
    // Saved with the least recently used key first, the order in which the ReviewMemory
    // constructor loads them, so the newest survive a restart.
    settings_.setWrittenTextFingerprints(memory_.written.order());

    if (outcome == ApplyOutcome::copiedToClipboard) {
        // The user pastes it; the phase stays until a read resets it.
        setPhase(SuggestionPhase::copiedToClipboard(suggestion.context));
        closeCard();
        return;
    }
    showApplied(suggestion);
}

void SuggestionEngine::showApplied(const Suggestion& suggestion) {
    closeCard();
    // From 20 words to 15 saves 5; a revision longer than the original gives a negative number.
    const qsizetype wordsSaved =
        WordDiff::wordCount(suggestion.original) - WordDiff::wordCount(suggestion.revised);
    store_.setPendingTip(stats_.recordAccepted(wordsSaved, suggestion.context.kind(), now_()));
    TextContext applied = suggestion.context;
    applied.text = suggestion.revised;
    // The written text starts where the original did and has its own length: an original at 10
    // replaced by 42 characters gives the range 10, 42. The phase holds this text so that
    // fieldChanged() can find it again in the next reads.
    applied.textRange = TextRange{suggestion.context.textRange.location, suggestion.revised.size()};
    setPhase(SuggestionPhase::applied(applied, wordsSaved));

    QPointer<SuggestionEngine> self(this);
    // The timer of an earlier acceptance would otherwise end this notice too soon.
    appliedTimer_.cancel();
    appliedTimer_ = clock_.after(seconds(appliedDisplayDuration), [self] {
        // Only a notice still showing is ended; a phase that has moved on meanwhile is left alone.
        if (!self || self->store_.phase().kind() != SuggestionPhase::Case::applied)
            return;
        if (!self->field_) {
            self->closeCard();
            self->setPhase(SuggestionPhase::idle());
        } else {
            self->setPhase(SuggestionPhase::watching(self->field_->context));
        }
    });
    // Read the field again at once: the written text keeps the applied phase.
    monitor_->refresh(true, FocusReadOrigin::poll);
}

void SuggestionEngine::dismiss(const std::optional<Suggestion>& suggestion) {
    if (store_.phase().kind() == SuggestionPhase::Case::applying) {
        // The write can no longer be taken back here, so only the card closes; the text is not
        // remembered as dismissed.
        closeCard();
        return;
    }
    const auto phaseContext = store_.phase().context();
    std::optional<QString> text;
    // The text that was dismissed is taken from the closest source: the suggestion itself, then
    // the phase, then the focused field.
    if (suggestion)
        text = suggestion->original;
    else if (phaseContext)
        text = phaseContext->text;
    else if (field_)
        text = field_->context.text;

    if (text && !text->isEmpty()) {
        if (ReviewLimits::exceeds(*text)) {
            // A long text is not remembered; the field is, until the focus moves.
            std::optional<int32_t> process;
            if (phaseContext)
                process = phaseContext->processIdentifier;
            else if (field_)
                process = field_->context.processIdentifier;
            if (process) {
                TooLongNotice::Field dismissedIn{std::nullopt, *process};
                // The element is added only when the focused field is in the dismissed process;
                // otherwise the process alone is recorded.
                if (field_ && field_->context.processIdentifier == *process)
                    dismissedIn.element = field_->element;
                tooLongNotice_.dismissedIn = dismissedIn;
            }
        } else {
            // From now on automatic reviews pass this text over, and others with the same letters
            // and digits, until the user asks for a review or the entry is evicted.
            memory_.dismissed.insert(ReviewMemory::textKey(*text));
        }
    }
    // Comes after the text has been worked out, because closing and the new phase replace the
    // context it is read from.
    cancelPending();
    closeCard();
    if (field_)
        setPhase(SuggestionPhase::watching(field_->context));
    else
        setPhase(SuggestionPhase::idle());
}

} // namespace corvelle
