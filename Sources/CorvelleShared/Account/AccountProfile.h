#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace corvelle {

// The team an account belongs to and the user's role in it.
struct AccountTeam {
    enum class Role { admin, member, unknown };

    QString name;
    Role role = Role::member;

    bool operator==(const AccountTeam&) const = default;
};

std::string_view rawValue(AccountTeam::Role role);
std::optional<AccountTeam::Role> accountTeamRoleFromRawValue(std::string_view raw);

struct AccountUser {
    QString id;
    QString email;
    std::optional<QString> name;

    bool operator==(const AccountUser&) const = default;
};

struct AccountAccess {
    std::optional<AccountTeam> team;

    bool operator==(const AccountAccess&) const = default;
};

// The signed-in account as the service describes it.
struct AccountProfile {
    AccountUser user;
    AccountAccess access;

    bool operator==(const AccountProfile&) const = default;
};

// Decoding follows the service's profile answer: unknown keys are ignored, absent or null
// optional keys give none, a missing required key or a value of the wrong type throws
// (nlohmann's exceptions or std::invalid_argument). A role the app does not know decodes
// to `unknown`.
void from_json(const nlohmann::json& json, AccountTeam::Role& role);
void from_json(const nlohmann::json& json, AccountTeam& team);
void from_json(const nlohmann::json& json, AccountUser& user);
void from_json(const nlohmann::json& json, AccountAccess& access);
void from_json(const nlohmann::json& json, AccountProfile& profile);

} // namespace corvelle
