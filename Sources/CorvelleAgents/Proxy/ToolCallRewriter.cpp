#include "CorvelleAgents/Proxy/ToolCallRewriter.h"

#include "CorvelleAgents/Formats/ByteScan.h"
#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvelleAgents/Proxy/SendCallArguments.h"
#include "CorvelleAgents/TextEquality.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace corvelle {

namespace {

using ByteScan::Bytes;
using nlohmann::json;
using StrictJSON::Kind;

// Parses without exceptions: JSON-RPC lines of every shape pass through here. Lines that are
// not one JSON value, or nest too deeply, give a discarded value.
json parseLine(std::string_view line) {
    auto parsed = StrictJSON::parse(line);
    return parsed ? std::move(*parsed) : json(json::value_t::discarded);
}

// Where a text to look for is probed: two of its bytes, read at every place sixteen places at
// a time; only where both stand is the text compared in full. The first is its first byte that
// is not a quotation mark (which stands everywhere in JSON), the second its last byte: far
// apart, the two seldom stand together by chance, also in names that begin alike.
struct Probe {
    size_t low = 0;
    size_t high = 0;

    explicit Probe(std::string_view text) {
        if (text.empty())
            return;
        low = std::min(text.find_first_not_of('"'), text.size() - 1);
        high = text.size() - 1;
    }
};

// A fixed text to look for in many lines.
class Needle {
public:
    explicit Needle(std::string_view text) : text_(text), probe_(text) {}

    bool isIn(std::string_view line) const {
        const size_t length = text_.size();
        if (length == 0 || line.size() < length)
            return length == 0;
        const char* data = line.data();
        const auto [low, high] = probe_;
        const char lowByte = text_[low];
        const char highByte = text_[high];
        // Every place the text can start at, up to the one that ends with the line.
        const size_t places = line.size() - length + 1;
        return ByteScan::anyPlace(
            places, places,
            [&](size_t at) {
                return (ByteScan::load(data + at + low) == lowByte) &
                       (ByteScan::load(data + at + high) == highByte);
            },
            // The first byte before the library's compare: most candidates differ there (the
            // probes of "tools" stand in every "arguments":{" as well).
            [&](size_t at) {
                return data[at] == text_.front() && data[at + low] == lowByte &&
                       data[at + high] == highByte && std::memcmp(data + at, text_.data(), length) == 0;
            });
    }

private:
    std::string text_;
    Probe probe_;
};

// Several texts looked for in one pass. Candidates are the places where two neighbouring bytes
// of one of them stand, sixteen places at a time; only those are compared in full. The two are
// where the texts differ most (names of one connector's tools begin alike, and so do the names
// of its other tools, which the traffic is full of), but not the first byte (a quotation mark in
// every text looked for here).
class NeedleSet {
public:
    explicit NeedleSet(std::vector<std::string> texts) : texts_(std::move(texts)) {
        size_t shortest = std::string::npos;
        for (const auto& text : texts_)
            shortest = std::min(shortest, text.size());
        // Texts shorter than three bytes are looked for place by place.
        placeByPlace_ = shortest < 3;
        if (texts_.empty() || placeByPlace_)
            return;
        // The first of the places with the most different pairs.
        std::vector<std::pair<char, char>> pairs;
        for (size_t at = 1; at + 2 <= shortest; ++at) {
            std::vector<std::pair<char, char>> here;
            for (const auto& text : texts_)
                if (const std::pair pair(text[at], text[at + 1]);
                    std::find(here.begin(), here.end(), pair) == here.end())
                    here.push_back(pair);
            if (here.size() > pairs.size()) {
                pairs = std::move(here);
                probeAt_ = at;
            }
        }
        // More pairs than the scan holds are looked for place by place.
        placeByPlace_ = pairs.size() > maxProbes;
        if (placeByPlace_)
            return;
        probeCount_ = pairs.size();
        for (size_t index = 0; index < probeCount_; ++index)
            probes_[index] = {ByteScan::splat(pairs[index].first), ByteScan::splat(pairs[index].second)};
    }

    bool anyIsIn(std::string_view line) const {
        if (texts_.empty())
            return false;
        const char* data = line.data();
        const size_t size = line.size();
        // Only the texts whose probed bytes stand there are compared.
        auto startsAt = [&](size_t place) {
            return std::any_of(texts_.begin(), texts_.end(), [&](const std::string& text) {
                return text.size() <= size - place &&
                       (placeByPlace_ || (data[place + probeAt_] == text[probeAt_] &&
                                          data[place + probeAt_ + 1] == text[probeAt_ + 1])) &&
                       data[place] == text.front() &&
                       std::memcmp(data + place, text.data(), text.size()) == 0;
            });
        };
        if (placeByPlace_) {
            for (size_t at = 0; at < size; ++at)
                if (startsAt(at))
                    return true;
            return false;
        }
        return withProbeCount(std::make_index_sequence<maxProbes>(),
                              [&]<size_t count>() { return anyCandidateStarts<count>(line, startsAt); });
    }

private:
    // Two neighbouring bytes of a text, each in every byte of a vector.
    struct Probe {
        Bytes first;
        Bytes second;
    };
    static constexpr size_t maxProbes = 8;

    // scan.template operator()<probeCount_>().
    template <size_t... less, typename Scan>
    bool withProbeCount(std::index_sequence<less...>, Scan scan) const {
        bool result = false;
        ((probeCount_ == less + 1 && (result = scan.template operator()<less + 1>(), true)) || ...);
        return result;
    }

    // Every text is at least three bytes long; sixteen places at a time read the two probed bytes
    // of each, up to probeAt_ + 1 bytes past the place. The probes are a fixed number, so that
    // they stay in registers.
    template <size_t count, typename StartsAt>
    bool anyCandidateStarts(std::string_view line, StartsAt startsAt) const {
        const char* data = line.data();
        const size_t size = line.size();
        const size_t places = size > 2 ? size - 2 : 0;
        const size_t chunked = size > probeAt_ + 1 ? size - probeAt_ - 1 : 0;
        std::array<Probe, count> probes;
        std::copy_n(probes_.begin(), count, probes.begin());
        return ByteScan::anyPlace(
            places, chunked,
            [&](size_t at) {
                const Bytes firsts = ByteScan::load(data + at + probeAt_);
                const Bytes seconds = ByteScan::load(data + at + probeAt_ + 1);
                Bytes found{};
                for (const auto& probe : probes)
                    found |= (firsts == probe.first) & (seconds == probe.second);
                return found;
            },
            startsAt);
    }

    std::vector<std::string> texts_;
    std::array<Probe, maxProbes> probes_{};
    size_t probeCount_ = 1;
    // Where in each text the two probed bytes stand.
    size_t probeAt_ = 1;
    bool placeByPlace_ = false;
};

// Whether the text holds a slash followed by "c" or a backslash followed by "u", in one pass.
// Slashes and backslashes are rare in JSON-RPC lines: only where one stands is the next byte read.
bool holdsSlashCOrEscape(std::string_view text) {
    const char* data = text.data();
    // Each place needs the byte after it.
    const size_t places = text.empty() ? 0 : text.size() - 1;
    return ByteScan::anyPlace(
        places, places,
        [&](size_t at) {
            const Bytes bytes = ByteScan::load(data + at);
            return (bytes == '/') | (bytes == '\\');
        },
        [&](size_t at) {
            return (data[at] == '/' && data[at + 1] == 'c') || (data[at] == '\\' && data[at + 1] == 'u');
        });
}

bool hasBackslash(std::string_view line) {
    return std::memchr(line.data(), '\\', line.size()) != nullptr;
}

// Whether a line may hold the given text inside a JSON string: written as is, with its
// slashes escaped, or with \u escapes (which any character may use). Lines that cannot are
// never parsed: most traffic is neither a tool call nor a listing.
bool mayContain(std::string_view line, const Needle& text, const Needle* escapedSlashes = nullptr) {
    if (text.isIn(line))
        return true;
    if (!hasBackslash(line))
        return false;
    static const Needle unicodeEscape("\\u");
    return (escapedSlashes && escapedSlashes->isIn(line)) || unicodeEscape.isIn(line);
}

// The connector's send tool names in catalog order, repeats kept.
const std::vector<std::string>& sendToolNames(const Connector& connector) {
    thread_local std::map<std::string, std::vector<std::string>> names;
    auto found = names.find(connector.id);
    if (found == names.end()) {
        std::vector<std::string> list;
        for (const auto& server : connector.servers)
            for (const auto& tool : server.sendTools)
                list.push_back(tool.name);
        found = names.emplace(connector.id, std::move(list)).first;
    }
    return found->second;
}

// The cancellation method as written without escapes.
constexpr std::string_view cancelledMethodText = "notifications/cancelled";

// The connector's send tool names in quotation marks, and with `withCancellation` the
// cancellation method, looked for together. A call of a send tool holds its name so written,
// unless the line escapes characters (send tool names have only letters, digits, "_" and "-",
// which only \u escapes can write otherwise).
const NeedleSet& sendToolNeedles(const Connector& connector, bool withCancellation) {
    thread_local std::map<std::pair<std::string, bool>, NeedleSet> needles;
    const std::pair key(connector.id, withCancellation);
    auto found = needles.find(key);
    if (found == needles.end()) {
        std::vector<std::string> texts;
        for (const auto& name : sendToolNames(connector))
            texts.push_back("\"" + name + "\"");
        if (withCancellation)
            texts.emplace_back(cancelledMethodText);
        found = needles.emplace(key, NeedleSet(std::move(texts))).first;
    }
    return found->second;
}

bool isString(const std::optional<std::string_view>& value) {
    return value && StrictJSON::kindOf(*value) == Kind::string;
}

bool isObject(const std::optional<std::string_view>& value) {
    return value && StrictJSON::kindOf(*value) == Kind::object;
}

// The member of an object that is itself an object.
std::optional<std::string_view> objectMember(std::string_view object, std::string_view key) {
    const auto value = StrictJSON::lastMember(object, key);
    if (!value || StrictJSON::kindOf(*value) != Kind::object)
        return std::nullopt;
    return value;
}

const json* member(const json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The "params" object of a JSON object whose "method" is the given text.
const json* paramsOfMethod(const json& message, std::string_view expected) {
    if (!message.is_object())
        return nullptr;
    const json* method = member(message, "method");
    if (!method || !method->is_string() || method->get_ref<const std::string&>() != expected)
        return nullptr;
    const json* params = member(message, "params");
    return params && params->is_object() ? params : nullptr;
}

std::string decimalText(const json& number) {
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    const double value = number.get<double>();
    // Whole numbers read as integers so that 7.0 and 7 name the same request.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e18)
        return std::to_string(static_cast<std::int64_t>(value));
    return number.dump();
}

} // namespace

std::optional<ToolCallRewriter::RequestID> ToolCallRewriter::RequestID::of(const nlohmann::json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return RequestID{"s:" + value->get<std::string>()};
    if (value->is_number())
        return RequestID{"n:" + decimalText(*value)};
    return std::nullopt;
}

std::optional<ToolCallRewriter::SendCall> ToolCallRewriter::sendCall(std::string_view clientLine) const {
    static const Needle toolsCall("tools/call");
    static const Needle escapedToolsCall("tools\\/call");
    if (!mayContain(clientLine, toolsCall, &escapedToolsCall))
        return std::nullopt;
    if (!hasBackslash(clientLine) && !sendToolNeedles(connector, false).anyIsIn(clientLine))
        return std::nullopt;
    if (!StrictJSON::isValid(clientLine))
        return std::nullopt;
    // Calls of other tools are told apart without building the line.
    const auto root = StrictJSON::trimmed(clientLine);
    if (StrictJSON::kindOf(root) != Kind::object)
        return std::nullopt;
    const auto [method, writtenParams] = StrictJSON::lastMembers<2>(root, {"method", "params"});
    if (!isString(method) || StrictJSON::decodedString(*method) != "tools/call" || !isObject(writtenParams))
        return std::nullopt;
    const auto [calledName, writtenArguments] =
        StrictJSON::lastMembers<2>(*writtenParams, {"name", "arguments"});
    if (!isString(calledName) || !isObject(writtenArguments) ||
        !namesSendTool(StrictJSON::decodedString(*calledName)))
        return std::nullopt;

    const json message = json::parse(clientLine);
    const json* params = paramsOfMethod(message, "tools/call");
    if (!params)
        return std::nullopt;
    const json* name = member(*params, "name");
    const json* arguments = member(*params, "arguments");
    if (!name || !name->is_string() || !arguments || !arguments->is_object())
        return std::nullopt;
    const auto& toolName = name->get_ref<const std::string&>();
    auto recognized = SendCallArguments::recognize(toolName, *arguments, {connector});
    if (!recognized)
        return std::nullopt;
    return SendCall{
        RequestID::of(member(message, "id")),
        AgentWire::PolishRequest{agent, server, connector.id, toolName, std::move(recognized->text),
                                 recognized->hasFormattedVersion},
        recognized->match.tool.textField,
        std::string(clientLine),
    };
}

namespace {

const Needle& cancelledMethod() {
    static const Needle cancelled(cancelledMethodText);
    return cancelled;
}

} // namespace

std::optional<ToolCallRewriter::RequestID> ToolCallRewriter::cancelledRequest(std::string_view clientLine) {
    // JSON may write the slash escaped; both spellings name the same method.
    static const Needle escapedCancelled("notifications\\/cancelled");
    if (!cancelledMethod().isIn(clientLine) &&
        !(hasBackslash(clientLine) && escapedCancelled.isIn(clientLine)))
        return std::nullopt;
    const json message = parseLine(clientLine);
    const json* params = paramsOfMethod(message, "notifications/cancelled");
    if (!params)
        return std::nullopt;
    return RequestID::of(member(*params, "requestId"));
}

bool ToolCallRewriter::mayHoldCallOrCancellation(std::string_view clientLines) {
    // Both methods hold a slash followed by "c", written "/c" or "\/c" unless a \u escape
    // writes one of the characters.
    return holdsSlashCOrEscape(clientLines);
}

bool ToolCallRewriter::mayHoldSendCallOrCancellation(std::string_view clientLines) const {
    // Without a backslash, a send call holds a send tool's name in quotation marks and a
    // cancellation its method as written (sendCall and cancelledRequest look for no less), and
    // neither stands across a line feed: what no line holds, the lines together do not hold.
    return mayHoldCallOrCancellation(clientLines) &&
           (hasBackslash(clientLines) || sendToolNeedles(connector, true).anyIsIn(clientLines));
}

std::string ToolCallRewriter::line(const SendCall& call,
                                   const std::optional<AgentWire::PolishReply>& reply) const {
    if (!reply || isCanonicallyEqual(reply->text, call.request.text))
        return call.line;
    // Only the text changes: the new text is spliced into the agent's own bytes, so every
    // other value (ids beyond 64 bits, number spellings, escapes) reaches the server as written.
    // A path to the text that is not unique is not rewritten: readers differ on which
    // repeated key counts.
    if (!StrictJSON::isValid(call.line))
        return call.line;
    const auto root = StrictJSON::trimmed(call.line);
    if (StrictJSON::kindOf(root) != Kind::object || StrictJSON::memberCount(root, "params") != 1)
        return call.line;
    const auto params = objectMember(root, "params");
    if (!params || StrictJSON::memberCount(*params, "arguments") != 1)
        return call.line;
    const auto arguments = objectMember(*params, "arguments");
    if (!arguments || StrictJSON::memberCount(*arguments, call.textField) != 1)
        return call.line;
    const auto text = *StrictJSON::lastMember(*arguments, call.textField);
    std::string encoded;
    try {
        encoded = json(reply->text).dump();
    } catch (const json::exception&) {
        return call.line;
    }
    const size_t start = static_cast<size_t>(text.data() - call.line.data());
    const size_t end = static_cast<size_t>(root.data() + root.size() - call.line.data());
    std::string rewritten;
    rewritten.reserve(end + encoded.size());
    rewritten.append(call.line, 0, start);
    rewritten += encoded;
    rewritten.append(call.line, start + text.size(), end - start - text.size());
    if (call.line.ends_with('\n'))
        rewritten += '\n';
    return rewritten;
}

namespace {

// Reads a tool listing page while the line is checked, in one pass: "id" at the top, which of
// the wanted names the elements of result.tools name, and result.nextCursor. Repeated keys
// count as the JSON reader counts them, the last one: a later "result" or "tools" starts over.
class ToolsPageReader : public StrictJSON::Visitor {
public:
    // A tool's name stands inside the root, "result", "tools" and the tool; what the tools hold
    // (their input schemas, mostly) needs only checking.
    static constexpr size_t visitedDepth = 4;

    explicit ToolsPageReader(const std::vector<std::string>& wanted)
        : wanted_(wanted), listed_(wanted.size()) {}

    void begin(Kind kind) override {
        const Role parent = depth_ == 0 ? Role::none : roles_[depth_ - 1];
        const Pending pending = std::exchange(pending_, Pending::none);
        Role role = Role::other;
        if (depth_ == 0) {
            role = kind == Kind::object ? Role::root : Role::other;
        } else if (parent == Role::root && pending == Pending::result) {
            startResult(kind == Kind::object);
            role = kind == Kind::object ? Role::result : Role::other;
        } else if (parent == Role::result && pending == Pending::tools) {
            startTools(kind == Kind::array);
            role = kind == Kind::array ? Role::tools : Role::other;
        } else if (parent == Role::result && pending == Pending::cursor) {
            cursor_.reset();
        } else if (parent == Role::tools) {
            hasOtherElement_ = hasOtherElement_ || kind != Kind::object;
            role = kind == Kind::object ? Role::element : Role::other;
            elementName_.reset();
        } else if (parent == Role::element && pending == Pending::name) {
            elementName_.reset();
        }
        roles_[depth_++] = role;
    }

    void end() override {
        if (roles_[--depth_] == Role::element && elementName_)
            markListed(*elementName_);
    }

    void key(std::string_view quotedKey) override {
        const Role parent = roles_[depth_ - 1];
        pending_ = Pending::none;
        if (parent == Role::root) {
            if (StrictJSON::keyIs(quotedKey, "id"))
                hasID_ = true;
            else if (StrictJSON::keyIs(quotedKey, "result"))
                pending_ = Pending::result;
        } else if (parent == Role::result) {
            if (StrictJSON::keyIs(quotedKey, "tools"))
                pending_ = Pending::tools;
            else if (StrictJSON::keyIs(quotedKey, "nextCursor"))
                pending_ = Pending::cursor;
        } else if (parent == Role::element && StrictJSON::keyIs(quotedKey, "name")) {
            pending_ = Pending::name;
        }
    }

    void scalar(std::string_view value) override {
        const Role parent = depth_ == 0 ? Role::none : roles_[depth_ - 1];
        const Pending pending = std::exchange(pending_, Pending::none);
        const bool isText = value.front() == '"';
        if (parent == Role::root && pending == Pending::result)
            startResult(false);
        else if (parent == Role::result && pending == Pending::tools)
            startTools(false);
        else if (parent == Role::result && pending == Pending::cursor)
            cursor_ = isText ? std::optional(value) : std::nullopt;
        else if (parent == Role::tools)
            hasOtherElement_ = true;
        else if (parent == Role::element && pending == Pending::name)
            elementName_ = isText ? std::optional(value) : std::nullopt;
    }

    // The page, once the line was checked to the end: for each wanted name whether an element
    // names it, and whether more pages follow.
    std::optional<std::pair<std::vector<bool>, bool>> page() && {
        if (!hasID_ || !resultIsObject_ || !toolsIsArray_ || hasOtherElement_)
            return std::nullopt;
        const bool hasMore = cursor_ && StrictJSON::decodedString(*cursor_) != "";
        return std::pair(std::move(listed_), hasMore);
    }

private:
    enum class Role { none, root, result, tools, element, other };
    enum class Pending { none, result, tools, cursor, name };

    void startResult(bool isObject) {
        resultIsObject_ = isObject;
        cursor_.reset();
        startTools(false);
    }

    void startTools(bool isArray) {
        toolsIsArray_ = isArray;
        hasOtherElement_ = false;
        listed_.assign(wanted_.size(), false);
    }

    void markListed(std::string_view quotedName) {
        const std::string_view written = quotedName.substr(1, quotedName.size() - 2);
        std::string decoded;
        const std::string_view name = written.find('\\') == std::string_view::npos
                                          ? written
                                          : (decoded = StrictJSON::decodedString(quotedName));
        for (size_t index = 0; index < wanted_.size(); ++index)
            if (wanted_[index] == name)
                listed_[index] = true;
    }

    const std::vector<std::string>& wanted_;
    std::vector<bool> listed_;
    std::array<Role, visitedDepth + 1> roles_{};
    size_t depth_ = 0;
    Pending pending_ = Pending::none;
    bool hasID_ = false;
    bool resultIsObject_ = false;
    bool toolsIsArray_ = false;
    bool hasOtherElement_ = false;
    std::optional<std::string_view> cursor_;
    std::optional<std::string_view> elementName_;
};

} // namespace

bool ToolCallRewriter::mayHoldToolsPage(std::string_view serverLines) {
    static const Needle toolsKey("\"tools\"");
    return mayContain(serverLines, toolsKey);
}

std::optional<ToolCallRewriter::ToolsPage> ToolCallRewriter::toolsPage(std::string_view serverLine) const {
    if (!mayHoldToolsPage(serverLine))
        return std::nullopt;
    return firstToolsPage(serverLine).first;
}

std::pair<std::optional<ToolCallRewriter::ToolsPage>, size_t>
ToolCallRewriter::firstToolsPage(std::string_view serverLines) const {
    // Listings are large (descriptions and schemas of every tool): they are read in the pass
    // that checks them, and nothing is built but the names.
    const auto& wanted = sendToolNames(connector);
    ToolsPageReader reader(wanted);
    const auto line = StrictJSON::scanLine(serverLines, reader, ToolsPageReader::visitedDepth);
    if (!line.isValid)
        return {std::nullopt, line.length};
    const auto listing = std::move(reader).page();
    if (!listing)
        return {std::nullopt, line.length};
    ToolsPage page;
    for (size_t index = 0; index < wanted.size(); ++index)
        if (listing->first[index])
            page.sendTools.push_back(wanted[index]);
    page.hasMore = listing->second;
    return {std::move(page), line.length};
}

bool ToolCallRewriter::namesSendTool(std::string_view toolName) const {
    for (const auto& server : connector.servers)
        for (const auto& tool : server.sendTools)
            if (tool.name == toolName)
                return true;
    return false;
}

AgentWire::ToolsReport ToolCallRewriter::report(const std::vector<std::string>& sendTools) const {
    AgentWire::ToolsReport report{agent, server, connector.id, {}};
    std::set<std::string_view> seen;
    for (const auto& name : sendTools)
        if (seen.insert(name).second)
            report.sendTools.push_back(name);
    return report;
}

std::optional<AgentWire::ToolsReport> ToolsListing::report(std::string_view serverLine) {
    if (!ToolCallRewriter::mayHoldToolsPage(serverLine))
        return std::nullopt;
    return reportOnFirstLine(serverLine).first;
}

std::pair<std::optional<AgentWire::ToolsReport>, size_t>
ToolsListing::reportOnFirstLine(std::string_view serverLines) {
    auto [page, length] = rewriter.firstToolsPage(serverLines);
    if (!page)
        return {std::nullopt, length};
    collected.insert(collected.end(), page->sendTools.begin(), page->sendTools.end());
    if (page->hasMore)
        return {std::nullopt, length};
    auto report = rewriter.report(collected);
    collected.clear();
    return {std::move(report), length};
}

} // namespace corvelle
