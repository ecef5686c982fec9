#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvelle {

// JSON from outside the process: lines from agents, MCP servers and the socket, hook events,
// other programs' configuration files. Accepts exactly what nlohmann-json accepts, except a
// NUL byte anywhere (nlohmann stops reading at one and ignores what follows) and nesting
// deeper than maxDepth (whose copies and serialisations recurse once per level).
//
// isValid checks a document without building it, fast enough to run on every relayed line;
// the navigation functions then read members and elements of a checked document in place,
// so a caller that needs three values of a 50 KB line never builds the other ten thousand.
namespace StrictJSON {

// Objects and arrays nested inside one another; a top-level object is at depth 1.
inline constexpr size_t maxDepth = 512;

enum class Kind { object, array, string, number, boolean, null };

bool isValid(std::string_view text);

// Told the structure of a document as it is checked, in one pass: containers opening and
// closing, object keys (as written, quotes included) and other values (their exact text).
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void begin(Kind kind) = 0;
    virtual void end() = 0;
    virtual void key(std::string_view quotedKey) = 0;
    virtual void scalar(std::string_view value) = 0;
};

// Whether the document is valid, telling the visitor what it holds on the way (a visitor of
// an invalid document may have been told part of it). Only what stands inside at most
// visitedDepth containers is told: a container that opens there is told as it begins and
// ends, and what it holds is checked without a word.
bool scan(std::string_view text, Visitor& visitor, size_t visitedDepth = maxDepth);

// As scan, for the first line of `text` (the bytes up to its first line feed, or all of them):
// whether that line is a valid document, and its length with the line feed. A valid line's end
// is found by the pass that checks it.
struct ScannedLine {
    bool isValid = false;
    size_t length = 0;
};
ScannedLine scanLine(std::string_view text, Visitor& visitor, size_t visitedDepth = maxDepth);

// The document, or nothing when it is not valid.
std::optional<nlohmann::json> parse(std::string_view text);

// Below, `value` is the exact text of one value inside a valid document, as these functions
// give it out (starting at its first byte, ending after its last): the whole document comes
// from trimmed().

// The document's value without the byte-order mark and white space around it.
std::string_view trimmed(std::string_view document);

Kind kindOf(std::string_view value);

struct Member {
    std::string key; // decoded
    std::string_view value;
};

// The members of an object, in the order written, repeated keys included.
std::vector<Member> members(std::string_view object);
// The value of the last member with this key (the one nlohmann-json keeps), or nothing.
std::optional<std::string_view> lastMember(std::string_view object, std::string_view key);
// The values of the last members with these keys, in one pass.
template <size_t count>
std::array<std::optional<std::string_view>, count>
lastMembers(std::string_view object, const std::array<std::string_view, count>& keys);
// How many members carry this key.
size_t memberCount(std::string_view object, std::string_view key);
std::vector<std::string_view> elements(std::string_view array);
// The decoded text of a string value.
std::string decodedString(std::string_view string);

// The value without white space between its tokens; every token (string, number, literal)
// stays byte for byte as written.
std::string compacted(std::string_view value);

// Calls visit(quotedKey, value) for each member of an object until it returns false.
void forEachMember(std::string_view object,
                   const std::function<bool(std::string_view quotedKey, std::string_view value)>& visit);
// Whether the quoted key text of a member names `key`.
bool keyIs(std::string_view quotedKey, std::string_view key);

template <size_t count>
std::array<std::optional<std::string_view>, count>
lastMembers(std::string_view object, const std::array<std::string_view, count>& keys) {
    std::array<std::optional<std::string_view>, count> found;
    forEachMember(object, [&](std::string_view quotedKey, std::string_view value) {
        for (size_t index = 0; index < count; ++index)
            if (keyIs(quotedKey, keys[index]))
                found[index] = value;
        return true;
    });
    return found;
}

} // namespace StrictJSON
} // namespace corvelle
