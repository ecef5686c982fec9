/*
 * Answers the modifier query and records a posted shortcut only when posting is not set to fail
 * and the target process has the focus.
 */
#include "CorvellePlatform/Scripted/ScriptedKeyboard.h"

namespace corvelle {

std::uint64_t ScriptedKeyboard::modifierFlags() {
    ++readings_;
    return flags_;
}

Keyboard::PostResult ScriptedKeyboard::postCommand(Qt::Key key, std::int32_t targetProcess) {
    if (failing_)
        return PostResult::failed;
    if (focused_ != targetProcess)
        return PostResult::focusElsewhere;
    // Recorded before the handler runs, so the handler already finds it in posted().
    posted_.append({key, targetProcess});
    if (onPost_)
        onPost_(posted_.last());
    return PostResult::posted;
}

} // namespace corvelle
