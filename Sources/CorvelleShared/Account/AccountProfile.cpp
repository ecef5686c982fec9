/*
 * Fills an AccountProfile from JSON through nested from_json overloads: profile asks for user and
 * access, access for the team, team for the role. An exception thrown at any depth leaves through
 * the outermost call. The object overloads check the shape first and then assign field by field,
 * so a throw can leave the target partly filled.
 */
#include "CorvelleShared/Account/AccountProfile.h"

#include "CorvelleAgents/RawValueTable.h"
#include "CorvelleShared/UnknownDecodable.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace corvelle {

namespace {
// One table serves both directions, so the text given for a role and the text accepted for it
// cannot drift apart.
constexpr RawValueTable<AccountTeam::Role, 3> roles{{{
    {AccountTeam::Role::admin, "admin"},
    {AccountTeam::Role::member, "member"},
    {AccountTeam::Role::unknown, "unknown"},
}}};

QString requiredString(const nlohmann::json& json, const char* key) {
    return QString::fromStdString(json.at(key).get<std::string>());
}

std::optional<QString> optionalString(const nlohmann::json& json, const char* key) {
    auto it = json.find(key);
    // Only absence and null mean none; a number or an object still throws in get() below.
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Without this check, find() on a non-object just returns end(), and an access value of [] would
// pass as an account with no team.
void requireObject(const nlohmann::json& json, const char* what) {
    if (!json.is_object())
        throw std::invalid_argument(std::string(what) + " is not an object");
}
} // namespace

std::string_view rawValue(AccountTeam::Role role) {
    return roles.raw(role);
}

std::optional<AccountTeam::Role> accountTeamRoleFromRawValue(std::string_view raw) {
    return roles.parse(raw);
}

void from_json(const nlohmann::json& json, AccountTeam::Role& role) {
    role = decodeOrUnknown(json, &accountTeamRoleFromRawValue, AccountTeam::Role::unknown);
}

void from_json(const nlohmann::json& json, AccountTeam& team) {
    requireObject(json, "team");
    team.name = requiredString(json, "name");
    team.role = json.at("role").get<AccountTeam::Role>();
}

void from_json(const nlohmann::json& json, AccountUser& user) {
    requireObject(json, "user");
    user.id = requiredString(json, "id");
    user.email = requiredString(json, "email");
    user.name = optionalString(json, "name");
}

void from_json(const nlohmann::json& json, AccountAccess& access) {
    requireObject(json, "access");
    auto it = json.find("team");
    if (it == json.end() || it->is_null())
        access.team.reset();
    else
        access.team = it->get<AccountTeam>();
}

void from_json(const nlohmann::json& json, AccountProfile& profile) {
    requireObject(json, "profile");
    profile.user = json.at("user").get<AccountUser>();
    profile.access = json.at("access").get<AccountAccess>();
}

} // namespace corvelle
