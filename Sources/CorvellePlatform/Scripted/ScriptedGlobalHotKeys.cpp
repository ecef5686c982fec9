/*
 * Keeps hot key registrations in memory and refuses combinations marked as held elsewhere.
 */
#include "CorvellePlatform/Scripted/ScriptedGlobalHotKeys.h"

#include <algorithm>

namespace corvelle {

bool ScriptedGlobalHotKeys::registerHotKey(Id id, const KeyCombination& combination) {
    requests_.push_back(id);
    // Dropped before the check, so a refused request also loses the combination that `id` had.
    registered_.erase(id);
    if (std::find(heldElsewhere_.begin(), heldElsewhere_.end(), combination) != heldElsewhere_.end())
        return false;
    registered_[id] = combination;
    return true;
}

void ScriptedGlobalHotKeys::setHeldElsewhere(const KeyCombination& combination, bool held) {
    std::erase(heldElsewhere_, combination);
    if (held)
        heldElsewhere_.push_back(combination);
}

bool ScriptedGlobalHotKeys::press(Id id) {
    if (!handler_)
        return false;
    // Calls a copy, so the handler may replace itself through setPressHandler().
    auto handler = handler_;
    handler(id);
    return true;
}

} // namespace corvelle
