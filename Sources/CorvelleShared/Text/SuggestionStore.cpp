/*
 * Links the suggestion engine to the interface: setters publish the phase and card state, while
 * accept, dismiss and requestNow pass user actions to the installed handlers. Without a handler,
 * dismiss still closes the card and the other two do nothing.
 */
#include "CorvelleShared/Text/SuggestionStore.h"

#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

namespace corvelle {

SuggestionStore& SuggestionStore::shared() {
    return SharedInstance<SuggestionStore>::get(
        [] { return std::unique_ptr<SuggestionStore>(new SuggestionStore()); });
}

void SuggestionStore::setSharedForTesting(std::unique_ptr<SuggestionStore> instance) {
    SharedInstance<SuggestionStore>::replace(std::move(instance));
}

void SuggestionStore::setPhase(const SuggestionPhase& phase) {
    publish(this, phase_, phase, &SuggestionStore::phaseChanged);
}

void SuggestionStore::setIsCardOpen(bool open) {
    publish(this, isCardOpen_, open, &SuggestionStore::isCardOpenChanged);
}

void SuggestionStore::accept() {
    const auto suggestion = phase_.suggestion();
    if (!suggestion)
        return;
    // Copies: a handler may replace itself or the phase while it runs.
    if (auto handler = acceptHandler_)
        handler(*suggestion);
}

void SuggestionStore::dismiss() {
    // Read before the card closes, because a slot reacting to that change could move the phase on
    // and lose the suggestion.
    const auto suggestion = phase_.suggestion();
    setIsCardOpen(false);
    if (auto handler = dismissHandler_)
        handler(suggestion);
}

void SuggestionStore::requestNow() {
    if (auto handler = requestNowHandler_)
        handler();
}

} // namespace corvelle
