/*
 * Derives the application's status from the permission inputs and the enabled setting, and words
 * it for the user. of() picks the case, detail() its sentence, and qHash() lets a status serve as
 * a hash key.
 */
#include "CorvelleAppUI/Settings/SettingsAppStatus.h"

#include "CorvelleShared/Text/Models.h"

#include <QHashFunctions>

namespace corvelle {

SettingsAppStatus SettingsAppStatus::of(const SettingsPermissionsState& inputs, bool isEnabled) {
    // The order of the checks is the precedence: without accessibility, the account need and
    // isEnabled are not looked at.
    if (!inputs.isAccessibilityGranted)
        return needsAccessibility();
    if (inputs.accountNeed)
        return needsAccount(*inputs.accountNeed);
    return isEnabled ? on() : paused();
}

QString SettingsAppStatus::detail(bool autoSuggest) const {
    switch (kind_) {
    case Kind::on:
        if (autoSuggest)
            return QStringLiteral(
                "Pause while you write in any app and a sharper version appears beside your text.");
        return QStringLiteral("Press ") + Shortcuts::reviewNow.toString() +
               QStringLiteral(" while you write in any app and a sharper version appears beside your text.");
    case Kind::paused:
        return QStringLiteral("Corvelle isn't reading anything. Turn it back on whenever you're ready.");
    case Kind::needsAccessibility:
        return QStringLiteral(
            "Corvelle needs Accessibility access to read the text you're writing and apply your edits.");
    case Kind::needsAccount:
        return QStringLiteral("Sign in to your Corvelle account to get suggestions.");
    }
    return {};
}

size_t qHash(const SettingsAppStatus& status, size_t seed) noexcept {
    // The + 1 keeps signIn, whose value is 0, apart from having no need, which hashes as 0.
    return qHashMulti(seed, int(status.kind()), status.accountNeed() ? int(*status.accountNeed()) + 1 : 0);
}

} // namespace corvelle
