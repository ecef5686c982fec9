/*
 * Stores a changed setting before emitting its signal, so slots read the new value; setting the
 * same value emits nothing.
 */
#include "CorvellePlatform/Scripted/ScriptedAppearance.h"

namespace corvelle {

void ScriptedAppearance::setPrefersDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    emit colorSchemeChanged();
}

void ScriptedAppearance::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_)
        return;
    reduceMotion_ = reduce;
    emit displayOptionsChanged();
}

} // namespace corvelle
