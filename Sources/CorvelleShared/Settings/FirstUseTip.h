#pragma once

#include "CorvelleShared/Text/Models.h"

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string_view>

namespace corvelle {

// One-time tips shown after an accepted suggestion.
enum class FirstUseTip { shortcut, promptMode, totals };

inline constexpr std::array<FirstUseTip, 3> allFirstUseTips{FirstUseTip::shortcut, FirstUseTip::promptMode,
                                                            FirstUseTip::totals};

std::string_view rawValue(FirstUseTip tip);
// Exact raw values only.
std::optional<FirstUseTip> firstUseTipFromRawValue(std::string_view raw);
void to_json(nlohmann::json& json, FirstUseTip tip);
void from_json(const nlohmann::json& json, FirstUseTip& tip);

namespace FirstUseTips {

// The tip's label is its title and detail together; assistive technologies read accessibilityText.
QString title(FirstUseTip tip);
QString detail(FirstUseTip tip);
QString accessibilityText(FirstUseTip tip);

// Accepted suggestions after which the totals tip is due; its texts quote this number.
inline constexpr qint64 totalsThreshold = 10;

// The tip due after an accepted suggestion of that kind, given the accepted count (already
// including it) and the tips seen: the kind's own tip first, then the totals tip.
std::optional<FirstUseTip> next(WritingKind kind, qint64 accepted, const std::set<FirstUseTip>& seen);
// The tips a user with that many accepted suggestions no longer needs.
std::set<FirstUseTip> alreadyKnown(qint64 accepted);

} // namespace FirstUseTips
} // namespace corvelle
