#pragma once

#include "CorvelleAgents/AgentPaths.h"

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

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

// Which version of a file was read: a write replaces the inode or changes the size or the
// times, so an equal identity means the bytes need not be read again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const;
};

// One JSON configuration file of another program. Its top level must be an object.
struct JSONConfigFile {
    std::filesystem::path path;

    // The top-level object, or nothing when no file exists (a dangling link counts as none).
    // Throws AgentConfigError when the file is there but cannot be used: unreadable, not
    // plain JSON (a NUL and what follows it included, or nesting deeper than
    // StrictJSON::maxDepth), or not an object.
    std::optional<nlohmann::json> read() const;

    struct Text {
        std::string bytes;
        FileIdentity identity;
    };
    // The file's bytes and the identity of the version they come from, or nothing when no
    // file exists. Throws AgentConfigError when it cannot be read.
    std::optional<Text> readText() const;
    // The identity of the file now (through links), or nothing when it cannot be looked at.
    std::optional<FileIdentity> identity() const;
    // The top-level object of bytes read from this file. Throws AgentConfigError.
    nlohmann::json document(std::string_view bytes) const;
    // Throws AgentConfigError unless the bytes hold one valid JSON object; gives its text.
    std::string_view checkedObject(std::string_view bytes) const;

    // Writes `document` to the file a link points to, after copying the file once to `backup`
    // (never replaced, so it keeps the file as it was before the first change). Keeps the
    // file's permission bits; a new file gets 0644. Throws std::filesystem::filesystem_error.
    void write(const nlohmann::json& document, const std::filesystem::path& backup) const;

    // The text written for a document: two-space indent, sorted keys, "/" unescaped, one
    // final line feed. Throws std::filesystem::filesystem_error on text that isn't UTF-8.
    static std::string serialize(const nlohmann::json& document);
};

} // namespace corvelle
