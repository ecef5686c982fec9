#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingTellDiff.h"
#include "CorvelleShared/Text/Models.h"
#include "CorvelleShared/Text/Readability.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvelle {

// The agent demonstration's story, in order (the scene compares phases by order).
enum class OnboardingAgentPhase {
    idle,
    prompting,
    drafting,
    sending,
    caught,
    polishing,
    delivering,
    delivered,
    replied
};

namespace OnboardingAgentPhases {
inline int rawValue(OnboardingAgentPhase phase) {
    return int(phase);
}
// The phase of 0…8; nothing for any other value.
std::optional<OnboardingAgentPhase> fromRawValue(int raw);
} // namespace OnboardingAgentPhases

// The fixed data of the agent demonstration: an AI tool drafts a message to a channel, Corvelle
// catches and polishes it, the channel receives the polished text. The derived values are worked
// out once per process, on first use from any thread.
namespace OnboardingAgentStory {

struct Row {
    OnboardingAgentPhase phase;
    double hold; // seconds waited after the phase is entered and its typing has finished
};
// The nine rows of a loop, in order.
const QList<Row>& script();

const QString& prompt();   // typed into the terminal
const QString& draft();    // the agent's message
const QString& polished(); // what the channel receives
const QStringList& tellPhrases();
// The tell phrases' ranges in the draft.
const QList<TextRange>& draftTells();
// The draft against itself: every run kept, the tells marked.
const OnboardingTellDiff& tells();
// The draft against the polished text, the tells marked.
const OnboardingTellDiff& diff();
const Readability& readability();

// The typing chunks of a text as lengths in characters: one per character, or by word a word
// with the white space after it (white space at the very start forms a chunk of its own).
QList<int> pieces(const QString& text, bool byWord);

} // namespace OnboardingAgentStory

} // namespace corvelle
