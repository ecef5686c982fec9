#pragma once

#include "CorvelleEngine/Accessibility/FocusMonitoring.h"
#include "CorvelleEngine/Engine/CorvelleHotKey.h"
#include "CorvelleEngine/Engine/HotKeyRegistering.h"
#include "CorvelleEngine/Engine/RequestLimiter.h"
#include "CorvelleEngine/Engine/ReviewMemory.h"
#include "CorvelleEngine/Engine/TooLongNotice.h"
#include "CorvelleEngine/Engine/TypingRhythm.h"
#include "CorvelleEngine/Text/TextApplying.h"
#include "CorvellePlatform/CancellationToken.h"
#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/Subscription.h"
#include "CorvellePlatform/TrustPoller.h"
#include "CorvelleShared/Text/Models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AccessibilityTrust;
class AppSettings;
class SuggestionProviding;
class SuggestionStore;
class UsageStats;

// The same case with its context replaced; the suggestion of ready and applying takes the
// context; idle stays idle.
SuggestionPhase replacingContext(const SuggestionPhase& phase, const TextContext& context);

// Turns what the focus monitor reads from the user's focused field into the one phase the
// interface shows: reviews a text after the user pauses typing or when asked, asks the rewrite
// provider, publishes each phase on the suggestion store, writes an accepted rewrite back, and
// holds the global hot keys while they mean something. Main thread only; every delay runs on the
// injected clock.
class SuggestionEngine : public QObject {
    Q_OBJECT
public:
    // What the engine stands on besides the stores and the provider.
    struct Services {
        std::unique_ptr<FocusMonitoring> monitor;
        std::shared_ptr<TextApplying> applier;
        std::unique_ptr<HotKeyRegistering> hotKeys; // none: no hot keys at all
        std::function<bool()> isTrusted;            // trusted for accessibility, asked without prompting
        // Calls back with each trust answer the platform hears: how the engine learns that trust
        // arrived after it started.
        std::function<Subscription(std::function<void(bool)>)> observeTrust;
        // Optional: reads the trust anew while the engine waits for it, the poll shared with the
        // windows; its answers arrive through observeTrust.
        std::shared_ptr<TrustPoller> trustPoller;
        std::shared_ptr<Clock> clock;   // timers, typing gaps, request starts
        std::function<QDateTime()> now; // dates for statistics and the account
        std::function<bool(const QDateTime&)> accountAllowsRewrites;

        // isTrusted, observeTrust and trustPoller over that trust, polled by its shared poller.
        void useTrust(const std::shared_ptr<AccessibilityTrust>& trust, const std::shared_ptr<Clock>& clock);
    };

    static constexpr double appliedDisplayDuration = 1.4;
    static constexpr double retryDelay = 1.5;
    static constexpr double trustPollInterval = 2.0;

    // The stores outlive the engine. Installs the monitor's and the hot keys' handlers; starts
    // nothing.
    SuggestionEngine(SuggestionStore& store, AppSettings& settings, UsageStats& stats,
                     std::shared_ptr<SuggestionProviding> provider, Services services,
                     QObject* parent = nullptr);
    // Over the installed platform: the focused-text reader (reading only while the assistant is
    // on and the application is not excluded), its focus monitor, the text applier, the global hot
    // keys, the accessibility trust, the monotonic clock, the system time and the shared account
    // model.
    SuggestionEngine(SuggestionStore& store, AppSettings& settings, UsageStats& stats,
                     std::shared_ptr<SuggestionProviding> provider, QObject* parent = nullptr);
    ~SuggestionEngine() override;

    // What the short form stands on.
    static Services systemServices(AppSettings& settings);

    void start();
    void stop();

    // What the user does (the store's handlers and the hot keys end here).
    void hotKeyPressed(CorvelleHotKey key);
    void requestNow();
    void accept(const Suggestion& suggestion);
    void didApply(const Suggestion& suggestion, ApplyOutcome outcome);
    void dismiss(const std::optional<Suggestion>& suggestion);

    bool isStarted() const { return isStarted_; }
    bool isMonitoring() const { return isMonitoring_; }
    bool hasAccessibility() const { return hasAccessibility_; }
    const std::optional<FocusedField>& field() const { return field_; }
    const TypingRhythm& typingRhythm() const { return typingRhythm_; }
    const RequestLimiter& requestLimiter() const { return requestLimiter_; }
    const ReviewMemory& memory() const { return memory_; }
    const TooLongNotice& tooLongNotice() const { return tooLongNotice_; }
    bool isPauseScheduled() const { return pauseTimer_.isActive(); }
    bool isRequestRunning() const { return inFlight_.has_value(); }

private:
    struct InFlight {
        QUuid id;
        QString text;
        CancellationToken task;
        bool manual = false;
    };

    // Lifecycle and monitoring.
    void monitorUpdate(const FocusRead& read, FocusReadOrigin origin);
    void installHandlers();
    void observeSettings();
    void observeCard();
    void updateMonitoring();
    void updateRequestHotKey();
    void updateCardHotKeys();
    void pollTrust();
    void becameTrusted();
    void setField(std::optional<FocusedField> field);

    // The review cycle.
    void fieldChanged(const FocusedField& field, bool notified);
    // `manual`: the change came under a manual request, which is made again once the typing pauses.
    void textDidChange(const TextContext& context, bool typed, bool manual = false);
    void scheduleAnalysis(double delay, bool manual = false);
    void typingPaused(bool manual);
    void analyze(const TextContext& context, bool manual);
    static QCoro::Task<> run(QPointer<SuggestionEngine> self, std::shared_ptr<SuggestionProviding> provider,
                             Clock& clock, RewriteRequest request, QUuid id, QString resultKey,
                             TextContext fallback, CancellationToken task);
    bool isCurrent(const QUuid& id, const CancellationToken& task) const;
    void finish(const std::optional<RewriteUpdate>& last, const QString& resultKey,
                const TextContext& fallback);
    void fail(const RewriteError& error, bool manual, const TextContext& fallback);
    void setPhase(const SuggestionPhase& phase);
    void cancelPending();
    void cancelInFlight();
    TextContext displayContext(const TextContext& context) const;
    void openCard();
    void closeCard();
    static QCoro::Task<> applyThenReport(QPointer<SuggestionEngine> self,
                                         std::shared_ptr<TextApplying> applier, ApplyTarget target,
                                         Suggestion suggestion, quint64 acceptance);
    // A rewrite that landed after its outcome said copied, while the user is still at its application
    // and nothing was accepted since: written after all.
    void didWriteLate(const Suggestion& suggestion, quint64 acceptance);
    void showApplied(const Suggestion& suggestion);

    SuggestionStore& store_;
    AppSettings& settings_;
    UsageStats& stats_;
    std::shared_ptr<SuggestionProviding> provider_;
    std::unique_ptr<FocusMonitoring> monitor_;
    std::shared_ptr<TextApplying> applier_;
    std::unique_ptr<HotKeyRegistering> hotKeys_;
    std::function<bool()> isTrusted_;
    std::function<Subscription(std::function<void(bool)>)> observeTrust_;
    std::shared_ptr<TrustPoller> trustPoller_;
    Subscription trustAnswers_;
    Subscription trustPolling_;
    std::shared_ptr<Clock> clockOwner_;
    Clock& clock_;
    std::function<QDateTime()> now_;
    std::function<bool(const QDateTime&)> accountAllowsRewrites_;

    RequestLimiter requestLimiter_;
    bool accountNoticeWasShown_ = false;
    TypingRhythm typingRhythm_;
    ReviewMemory memory_;
    TooLongNotice tooLongNotice_;
    bool isStarted_ = false;
    bool isMonitoring_ = false;
    bool hasAccessibility_ = false;
    QList<QMetaObject::Connection> subscriptions_;
    // Queued deliveries of an observation carry the generation they were posted in; stop() moves
    // it on, so deliveries already on their way are dropped.
    quint64 subscriptionGeneration_ = 0;
    bool lastIsEnabled_ = true;
    QStringList lastExcluded_;
    std::optional<FocusedField> field_;
    TimerHandle pauseTimer_;
    // The pending pause ends in a manual request.
    bool manualPause_ = false;
    std::optional<InFlight> inFlight_;
    TimerHandle appliedTimer_;
    // Counts the accepts: a late answer to an earlier one stays out of a later one's way.
    quint64 acceptances_ = 0;
};

} // namespace corvelle
