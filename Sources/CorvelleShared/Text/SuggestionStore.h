#pragma once

#include "CorvelleShared/Settings/FirstUseTip.h"
#include "CorvelleShared/Text/Models.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

// Where the suggestion engine publishes its phase and the interface passes the user's actions
// back through the handlers the engine installed. phase and isCardOpen are published: their
// signals (and willChange) are emitted at every assignment, before the new value is stored (see
// Published.h). pendingTip and the handlers notify nobody. Main thread only.
class SuggestionStore : public QObject {
    Q_OBJECT
public:
    using AcceptHandler = std::function<void(const Suggestion&)>;
    using DismissHandler = std::function<void(const std::optional<Suggestion>&)>;
    using RequestNowHandler = std::function<void()>;

    explicit SuggestionStore(QObject* parent = nullptr) : QObject(parent) {}

    // The process-wide store, created on first use.
    static SuggestionStore& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<SuggestionStore> instance);

    const SuggestionPhase& phase() const { return phase_; }
    void setPhase(const SuggestionPhase& phase);
    bool isCardOpen() const { return isCardOpen_; }
    void setIsCardOpen(bool open);
    // The tip to show once an applied suggestion gives way to watching.
    const std::optional<FirstUseTip>& pendingTip() const { return pendingTip_; }
    void setPendingTip(std::optional<FirstUseTip> tip) { pendingTip_ = tip; }

    const AcceptHandler& acceptHandler() const { return acceptHandler_; }
    void setAcceptHandler(AcceptHandler handler) { acceptHandler_ = std::move(handler); }
    const DismissHandler& dismissHandler() const { return dismissHandler_; }
    void setDismissHandler(DismissHandler handler) { dismissHandler_ = std::move(handler); }
    const RequestNowHandler& requestNowHandler() const { return requestNowHandler_; }
    void setRequestNowHandler(RequestNowHandler handler) { requestNowHandler_ = std::move(handler); }

    // Hands the ready suggestion to the accept handler; nothing in any other phase.
    void accept();
    // Closes the card, then hands the suggestion that was ready (or none) to the dismiss handler.
    void dismiss();
    void requestNow();
    void toggleCard() { setIsCardOpen(!isCardOpen_); }

signals:
    void willChange();
    void phaseChanged(const corvelle::SuggestionPhase& phase);
    void isCardOpenChanged(bool open);
    // Sent by the engine when a review the user asked for ended without a suggestion.
    void requestAnswered();

private:
    SuggestionPhase phase_;
    bool isCardOpen_ = false;
    std::optional<FirstUseTip> pendingTip_;
    AcceptHandler acceptHandler_;
    DismissHandler dismissHandler_;
    RequestNowHandler requestNowHandler_;
};

} // namespace corvelle
