#pragma once

#include "CorvelleAppUI/Settings/SettingsAccountNeed.h"
#include "CorvelleAppUI/Settings/SettingsPermissionsState.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace corvelle {

// The one-word state of the application that the tray icon, the panel, the sidebar and the Home
// page show. Never stored: every view recomputes it from the live inputs with of().
class SettingsAppStatus {
public:
    // In declaration order.
    enum class Kind { needsAccount, on, paused, needsAccessibility };

    static SettingsAppStatus needsAccount(SettingsAccountNeed need) { return {Kind::needsAccount, need}; }
    static SettingsAppStatus on() { return {Kind::on, std::nullopt}; }
    static SettingsAppStatus paused() { return {Kind::paused, std::nullopt}; }
    static SettingsAppStatus needsAccessibility() { return {Kind::needsAccessibility, std::nullopt}; }

    // The status rule: missing accessibility wins over a missing account; with both in place the
    // enabled setting decides between on and paused.
    static SettingsAppStatus of(const SettingsPermissionsState& inputs, bool isEnabled);

    Kind kind() const { return kind_; }
    // The need of needsAccount, none for the other cases.
    std::optional<SettingsAccountNeed> accountNeed() const { return need_; }

    // The explanatory sentence; `autoSuggest` is the settings' value of that name.
    QString detail(bool autoSuggest) const;

    bool operator==(const SettingsAppStatus&) const = default;

private:
    SettingsAppStatus(Kind kind, std::optional<SettingsAccountNeed> need) : kind_(kind), need_(need) {}

    Kind kind_;
    std::optional<SettingsAccountNeed> need_;
};

// By case and, for needsAccount, by its need.
size_t qHash(const SettingsAppStatus& status, size_t seed = 0) noexcept;

} // namespace corvelle

template <> struct std::hash<corvelle::SettingsAppStatus> {
    size_t operator()(const corvelle::SettingsAppStatus& status) const noexcept { return qHash(status); }
};
