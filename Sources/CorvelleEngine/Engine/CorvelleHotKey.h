#pragma once

#include "CorvellePlatform/GlobalHotKeys.h"
#include "CorvelleShared/Text/Models.h"

#include <QStringView>
#include <array>
#include <optional>
#include <set>

namespace corvelle {

// The three global hot keys. The raw value is the id the key is registered under.
enum class CorvelleHotKey : quint32 {
    toggleOrRequest = 1, // Control+Alt+P: review now, or close or reopen a shown suggestion's card
    accept = 2,          // Control+Alt+Return, while the card shows a ready suggestion
    dismiss = 3,         // Escape, while the card is open
};

inline constexpr std::array<CorvelleHotKey, 3> allCorvelleHotKeys{
    CorvelleHotKey::toggleOrRequest, CorvelleHotKey::accept, CorvelleHotKey::dismiss};

inline quint32 rawValue(CorvelleHotKey key) {
    return static_cast<quint32>(key);
}
// Nothing outside 1 to 3.
std::optional<CorvelleHotKey> hotKeyFromRawValue(quint32 raw);

// The combination to hold (Control+Alt stands for Control+Option).
KeyCombination keyCombination(CorvelleHotKey key);
// The keycap label (Shortcuts).
QStringView displayString(CorvelleHotKey key);

// The card keys an open card claims: none while the card is closed or the phase has no context
// with a rectangle; accept and dismiss for a ready suggestion; otherwise dismiss only.
std::set<CorvelleHotKey> claimedCardKeys(bool isCardOpen, const SuggestionPhase& phase);

} // namespace corvelle
