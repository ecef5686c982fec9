/*
 * Splits a trust read in two: refresh() marks it pending, and answer() publishes the desktop's
 * value and emits, at once unless answers are held.
 */
#include "CorvellePlatform/Scripted/ScriptedAccessibilityTrust.h"

namespace corvelle {

void ScriptedAccessibilityTrust::refresh() {
    ++reads_;
    pending_ = true;
    if (!holding_)
        answer();
}

void ScriptedAccessibilityTrust::answer() {
    // Three held reads share one flag, so a single signal answers them.
    if (!std::exchange(pending_, false))
        return;
    trusted_ = desktopTrusts_;
    hasAnswered_ = true;
    emit answered(trusted_);
}

void ScriptedAccessibilityTrust::broadcast() {
    refresh();
}

void ScriptedAccessibilityTrust::request() {
    ++requests_;
    if (requestGrants_)
        desktopTrusts_ = true;
    refresh();
}

bool ScriptedAccessibilityTrust::openSettings() {
    if (!hasSettings_)
        return false;
    ++settingsOpened_;
    return true;
}

} // namespace corvelle
