#include "CorvelleShared/Text/SuggestionStore.h"

#include "CorvelleShared/Published.h"

namespace corvelle {

SuggestionStore& SuggestionStore::shared() {
    static auto* store = new SuggestionStore();
    return *store;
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
