/*
 * Translates the hot keys to and from their registration ids, gives their combinations and labels,
 * and works out which card keys an open card may claim.
 */
#include "CorvelleEngine/Engine/CorvelleHotKey.h"

namespace corvelle {

std::optional<CorvelleHotKey> hotKeyFromRawValue(quint32 raw) {
    // The range is checked before the cast, which would accept any number: 0 and 4 give nothing, 2
    // gives accept.
    if (raw < 1 || raw > 3)
        return std::nullopt;
    return static_cast<CorvelleHotKey>(raw);
}

KeyCombination keyCombination(CorvelleHotKey key) {
    const Qt::KeyboardModifiers controlOption = Qt::ControlModifier | Qt::AltModifier;
    switch (key) {
    case CorvelleHotKey::toggleOrRequest:
        return {Qt::Key_P, controlOption};
    case CorvelleHotKey::accept:
        return {Qt::Key_Return, controlOption};
    case CorvelleHotKey::dismiss:
        return {Qt::Key_Escape, Qt::NoModifier};
    }
    return {};
}

QStringView displayString(CorvelleHotKey key) {
    switch (key) {
    case CorvelleHotKey::toggleOrRequest:
        return Shortcuts::reviewNow;
    case CorvelleHotKey::accept:
        return Shortcuts::accept;
    case CorvelleHotKey::dismiss:
        return Shortcuts::dismiss;
    }
    return {};
}

std::set<CorvelleHotKey> claimedCardKeys(bool isCardOpen, const SuggestionPhase& phase) {
    if (!isCardOpen)
        return {};
    const auto context = phase.context();
    // Either rectangle is enough; a phase with neither claims no key, not even dismiss.
    if (!context || (!context->anchorRect && !context->elementFrame))
        return {};
    if (phase.kind() == SuggestionPhase::Case::ready)
        return {CorvelleHotKey::accept, CorvelleHotKey::dismiss};
    return {CorvelleHotKey::dismiss};
}

} // namespace corvelle
