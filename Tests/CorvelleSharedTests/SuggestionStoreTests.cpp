/*
 * Exercises the store that holds the current suggestion phase and the card's open state, and that
 * passes user actions on to installed handlers. Accepting depends on the phase, while dismissing
 * closes the card and reports the ready suggestion, if there is one. The tests put a store into a
 * phase, call an action, and read what the recording handlers collected. Phase and card changes
 * are also observed as signals, which arrive before the new value is stored.
 */
#include "CorvelleShared/Text/SuggestionStore.h"

#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

// The range {0, 11} spans the whole of "hello there", which is 11 characters long.
TextContext context() {
    return TextContext{"Mail", QString("org.gnome.Evolution"), 42, "hello there", {0, 11}};
}

// Every call creates a new id, so a test that compares suggestions keeps one in a variable instead
// of calling this again.
Suggestion suggestion() {
    return Suggestion{QUuid::createUuid(), context(), "hello there", "hi", "", {}};
}

// Records what the store hands out. The installed lambdas capture `this`, so the object must stay
// in place and alive for as long as the store may call them.
struct Handlers {
    std::vector<Suggestion> accepted;
    std::vector<std::optional<Suggestion>> dismissed;
    int requests = 0;

    void install(SuggestionStore& store) {
        store.setAcceptHandler([this](const Suggestion& s) { accepted.push_back(s); });
        store.setDismissHandler([this](const std::optional<Suggestion>& s) { dismissed.push_back(s); });
        store.setRequestNowHandler([this] { ++requests; });
    }
};

TEST(SuggestionStore, AcceptReachesTheHandlerOnlyWhenASuggestionIsReady) {
    const auto ready = suggestion();
    // One phase of each kind that must ignore `accept`. `applying` carries a complete suggestion
    // and is still refused, so a second accept during applying does not reach the handler again.
    const SuggestionPhase phases[] = {
        SuggestionPhase::idle(),
        SuggestionPhase::watching(context()),
        SuggestionPhase::analyzing(context()),
        SuggestionPhase::streaming(context(), "hi"),
        SuggestionPhase::applying(ready),
        SuggestionPhase::applied(context(), 1),
        SuggestionPhase::failed(std::nullopt, "offline"),
    };
    SuggestionStore store;
    Handlers handlers;
    handlers.install(store);
    for (const auto& phase : phases) {
        store.setPhase(phase);
        store.accept();
    }
    EXPECT_TRUE(handlers.accepted.empty());
    // The same store and handlers go on, so the single entry expected below also proves that none
    // of the earlier phases left one behind.
    store.setPhase(SuggestionPhase::ready(ready));
    store.accept();
    EXPECT_EQ(handlers.accepted, std::vector<Suggestion>{ready});

    SuggestionStore bare;
    bare.setPhase(SuggestionPhase::ready(ready));
    bare.accept(); // no handler: nothing happens
    bare.requestNow();
}

TEST(SuggestionStore, DismissClosesTheCardThenReportsWhatWasReady) {
    SuggestionStore store;
    Handlers handlers;
    handlers.install(store);
    const auto ready = suggestion();

    store.setPhase(SuggestionPhase::analyzing(context()));
    store.setIsCardOpen(true);
    store.dismiss();
    EXPECT_FALSE(store.isCardOpen());
    store.dismiss(); // card already closed: the handler still hears of it
    ASSERT_EQ(handlers.dismissed.size(), 2u);
    // Analyzing has no ready suggestion, so the handler is called with nullopt rather than not
    // being called.
    EXPECT_EQ(handlers.dismissed[0], std::nullopt);

    // The suggestion is read before the card closes, whatever card observers do meanwhile.
    store.setPhase(SuggestionPhase::ready(ready));
    // This observer replaces the phase while the card is closing. If `dismiss` read the phase only
    // after closing, it would find idle and report nullopt instead of `ready`.
    QObject::connect(&store, &SuggestionStore::isCardOpenChanged, [&](bool open) {
        if (!open)
            store.setPhase(SuggestionPhase::idle());
    });
    store.dismiss();
    EXPECT_EQ(handlers.dismissed.back(), ready);

    SuggestionStore bare;
    bare.setIsCardOpen(true);
    bare.dismiss();
    EXPECT_FALSE(bare.isCardOpen());
}

TEST(SuggestionStore, PhaseAndCardPublishEveryAssignmentButTipAndHandlersDoNot) {
    SuggestionStore store;
    int willChange = 0;
    std::vector<std::string> seen;
    QObject::connect(&store, &SuggestionStore::willChange, [&] { ++willChange; });
    QObject::connect(&store, &SuggestionStore::phaseChanged, [&](const SuggestionPhase& phase) {
        seen.push_back("phase " + std::to_string(int(phase.kind())) + " was " +
                       std::to_string(int(store.phase().kind())));
    });
    QObject::connect(&store, &SuggestionStore::isCardOpenChanged,
                     [&](bool open) { seen.push_back(std::string("card ") + (open ? "open" : "closed")); });
    // Idle is assigned twice on purpose: an assignment of an equal value is still published. In
    // the expected list 10 is the number of the idle kind, and the getter answers the old phase
    // during the signal.
    store.setPhase(SuggestionPhase::idle());
    store.setPhase(SuggestionPhase::idle());
    store.toggleCard();
    store.toggleCard();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"phase 10 was 10", "phase 10 was 10", "card open", "card closed"}));
    EXPECT_FALSE(store.isCardOpen());
    // Two phase assignments and two card toggles make four announcements.
    EXPECT_EQ(willChange, 4);

    // The tip and the handlers are plain state. Setting them leaves the count at 4, so an observer
    // of `willChange` does not hear of a new tip.
    store.setPendingTip(FirstUseTip::totals);
    Handlers handlers;
    handlers.install(store);
    EXPECT_EQ(willChange, 4);
    EXPECT_EQ(store.pendingTip(), FirstUseTip::totals);
    store.requestNow();
    EXPECT_EQ(handlers.requests, 1);
}

} // namespace
} // namespace corvelle
