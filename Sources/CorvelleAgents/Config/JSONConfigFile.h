#pragma once

#include "CorvelleAgents/AgentPaths.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvelle {

// A configuration file that cannot be used; the user has to repair it before it is touched.
class AgentConfigError : public std::runtime_error {
public:
    AgentConfigError(std::filesystem::path file, std::string reason);

    static AgentConfigError unreadable(std::filesystem::path file, std::string reason) {
        return {std::move(file), std::move(reason)};
    }

    const std::filesystem::path& file() const { return file_; }
    const std::string& reason() const { return reason_; }
    std::string errorDescription() const { return what(); }

    bool operator==(const AgentConfigError& other) const {
        return file_ == other.file_ && reason_ == other.reason_;
    }

private:
    std::filesystem::path file_;
    std::string reason_;
};

// A document of the wrong shape, found without knowing which file it came from; the tool
// adapters turn it into AgentConfigError for their file.
class ConfigProblem : public std::runtime_error {
public:
    explicit ConfigProblem(std::string reason) : std::runtime_error(reason), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }
    bool operator==(const ConfigProblem& other) const { return reason_ == other.reason_; }

private:
    std::string reason_;
};

inline constexpr std::string_view notPlainJSONReason =
    "It isn't plain JSON (comments and trailing commas aren't supported).";
inline constexpr std::string_view topLevelNotObjectReason = "Its top level isn't a JSON object.";

// One JSON configuration file of another program. Its top level must be an object.
struct JSONConfigFile {
    std::filesystem::path path;

    // The top-level object, or nothing when no file exists (a dangling link counts as none).
    // Throws AgentConfigError when the file is there but cannot be used.
    std::optional<nlohmann::json> read() const;

    // Writes `document` to the file a link points to, after copying the file once to `backup`
    // (never replaced, so it keeps the file as it was before the first change). Keeps the
    // file's permission bits; a new file gets 0644. Throws std::filesystem::filesystem_error.
    void write(const nlohmann::json& document, const std::filesystem::path& backup) const;

    // The text written for a document: two-space indent, sorted keys, "/" unescaped, one
    // final line feed. Throws std::filesystem::filesystem_error on text that isn't UTF-8.
    static std::string serialize(const nlohmann::json& document);
};

} // namespace corvelle
