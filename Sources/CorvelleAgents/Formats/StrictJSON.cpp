#include "CorvelleAgents/Formats/StrictJSON.h"

#include "CorvelleAgents/Formats/ByteScan.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <nlohmann/json.hpp>

namespace corvelle::StrictJSON {

namespace {

using Byte = unsigned char;
using ByteScan::Bytes;

// White space; where a line feed ends the document, it is not.
template <bool lineFeedEnds = false> bool isSpace(Byte c) {
    return c == ' ' || c == '\t' || (!lineFeedEnds && c == '\n') || c == '\r';
}

template <bool lineFeedEnds = false> const Byte* skipSpace(const Byte* p, const Byte* end) {
    while (p < end && isSpace<lineFeedEnds>(*p))
        ++p;
    return p;
}

// The first byte at or after p that a string scan must look at: a quotation mark, a
// backslash, a control character or a byte outside ASCII; `end` when there is none.
[[gnu::always_inline]] inline const Byte* nextSpecialInString(const Byte* p, const Byte* end) {
    return ByteScan::first(
        p, end,
        // Below 0x20 holds for control characters and for every byte from 0x80 on.
        [](Bytes bytes) { return (bytes == '"') | (bytes == '\\') | (bytes < 0x20); },
        [](Byte c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; });
}

// The next quotation mark or backslash, for strings already known to be valid.
const Byte* nextQuoteOrBackslash(const Byte* p, const Byte* end) {
    return ByteScan::first(
        p, end, [](Bytes bytes) { return (bytes == '"') | (bytes == '\\'); },
        [](Byte c) { return c == '"' || c == '\\'; });
}

// The next quotation mark, brace or bracket: what skipping a valid container looks at.
const Byte* nextStructural(const Byte* p, const Byte* end) {
    return ByteScan::first(
        p, end,
        // '[' 0x5B, ']' 0x5D, '{' 0x7B and '}' 0x7D all read 0x59 with bits 0x26 cleared (so do
        // 'Y', '_', 'y' and 0x7F, which stand outside strings in no valid document; the caller
        // checks the byte).
        [](Bytes bytes) { return (bytes == '"') | ((bytes & ~0x26) == 0x59); },
        [](Byte c) { return c == '"' || c == '{' || c == '}' || c == '[' || c == ']'; });
}

int hexValue(Byte c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at p, or -1.
int32_t codeUnit(const Byte* p, const Byte* end) {
    if (end - p < 4)
        return -1;
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Length of the well-formed UTF-8 sequence at p (first byte 0x80 or above), or 0.
size_t utf8Length(const Byte* p, const Byte* end) {
    const Byte lead = *p;
    auto within = [&](size_t index, Byte low, Byte high) {
        return p + index < end && p[index] >= low && p[index] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return within(1, 0x80, 0xBF) ? 2 : 0;
    if (lead == 0xE0)
        return within(1, 0xA0, 0xBF) && within(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return within(1, 0x80, 0xBF) && within(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xED)
        return within(1, 0x80, 0x9F) && within(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0)
        return within(1, 0x90, 0xBF) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return within(1, 0x80, 0xBF) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    if (lead == 0xF4)
        return within(1, 0x80, 0x8F) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// Checks the string whose opening quotation mark is at p; the byte after it, or null. Inlined
// into the checker, which meets a string every few bytes: the call and the setting up of the
// byte classes cost about as much as checking a short key.
[[gnu::always_inline]] inline const Byte* checkString(const Byte* p, const Byte* end) {
    ++p;
    // Most strings end within sixteen bytes with nothing to look at on the way: one step.
    if (end - p >= static_cast<std::ptrdiff_t>(ByteScan::width)) {
        const Bytes bytes = ByteScan::load(p);
        const unsigned quotes = ByteScan::bitsOf(bytes == '"');
        const unsigned others = ByteScan::bitsOf((bytes == '\\') | (bytes < 0x20));
        // The first quotation mark, when nothing else stands before it.
        if (quotes != 0 && (others & ((quotes & -quotes) - 1)) == 0)
            return p + std::countr_zero(quotes) + 1;
    }
    for (;;) {
        p = nextSpecialInString(p, end);
        if (p == end)
            return nullptr;
        const Byte c = *p;
        if (c == '"')
            return p + 1;
        if (c < 0x20)
            return nullptr;
        if (c >= 0x80) {
            const size_t length = utf8Length(p, end);
            if (length == 0)
                return nullptr;
            p += length;
            continue;
        }
        // A backslash.
        if (++p == end)
            return nullptr;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p;
            break;
        case 'u': {
            const int32_t unit = codeUnit(p + 1, end);
            if (unit < 0)
                return nullptr;
            p += 5;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return nullptr;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                    return nullptr;
                const int32_t low = codeUnit(p + 2, end);
                if (low < 0xDC00 || low > 0xDFFF)
                    return nullptr;
                p += 6;
            }
            break;
        }
        default:
            return nullptr;
        }
    }
}

bool isDigit(Byte c) {
    return c >= '0' && c <= '9';
}

// Whether a number's text reads as a finite double, as nlohmann-json requires of numbers
// that do not fit 64-bit integers.
bool isFinite(const Byte* begin, const Byte* end) {
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    std::string text(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
    if (!cLocale)
        return std::isfinite(std::strtod(text.c_str(), nullptr));
    return std::isfinite(::strtod_l(text.c_str(), nullptr, cLocale));
}

// Checks the number starting at p; the byte after it, or null.
const Byte* checkNumber(const Byte* p, const Byte* end) {
    const Byte* begin = p;
    if (*p == '-')
        ++p;
    if (p == end || !isDigit(*p))
        return nullptr;
    const Byte* digits = p;
    if (*p == '0')
        ++p;
    else
        while (p < end && isDigit(*p))
            ++p;
    const size_t integerDigits = static_cast<size_t>(p - digits);
    if (p < end && *p == '.') {
        if (++p == end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    bool hasExponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        hasExponent = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    // Numbers that do not fit 64-bit integers are read as doubles, which must be finite.
    // Without an exponent that takes more than 300 digits before the point.
    if ((hasExponent || integerDigits > 300) && !isFinite(begin, p))
        return nullptr;
    return p;
}

const Byte* checkLiteral(const Byte* p, const Byte* end, std::string_view word) {
    if (static_cast<size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
        return nullptr;
    return p + word.size();
}

const Byte* skipByteOrderMark(const Byte* p, const Byte* end, bool& isValid) {
    isValid = true;
    if (p < end && *p == 0xEF) {
        if (end - p < 3 || p[1] != 0xBB || p[2] != 0xBF) {
            isValid = false;
            return p;
        }
        return p + 3;
    }
    return p;
}

// For valid documents only.
const Byte* skipString(const Byte* p, const Byte* end) {
    ++p;
    for (;;) {
        p = nextQuoteOrBackslash(p, end);
        if (p >= end)
            return end;
        if (*p == '"')
            return p + 1;
        p += 2;
    }
}

const Byte* skipValue(const Byte* p, const Byte* end) {
    if (*p == '"')
        return skipString(p, end);
    if (*p != '{' && *p != '[') {
        while (p < end && *p != ',' && *p != ']' && *p != '}' && !isSpace(*p))
            ++p;
        return p;
    }
    size_t depth = 0;
    while (p < end) {
        p = nextStructural(p, end);
        if (p == end)
            break;
        const Byte c = *p;
        if (c == '"') {
            p = skipString(p, end);
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return p + 1;
        }
        ++p;
    }
    return end;
}

const Byte* bytes(std::string_view text) {
    return reinterpret_cast<const Byte*>(text.data());
}

std::string_view view(const Byte* begin, const Byte* end) {
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}

// Appends a code point as UTF-8.
void appendUTF8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Calls visit(quotedKey, value) for each member of a valid object; visit returns false to stop.
template <typename Visit> void visitMembers(std::string_view object, Visit visit) {
    const Byte* p = bytes(object);
    const Byte* end = p + object.size();
    p = skipSpace(p + 1, end);
    while (p < end && *p == '"') {
        const Byte* keyEnd = skipString(p, end);
        const Byte* valueBegin = skipSpace(keyEnd, end);
        valueBegin = skipSpace(valueBegin + 1, end); // the colon
        const Byte* valueEnd = skipValue(valueBegin, end);
        if (!visit(view(p, keyEnd), view(valueBegin, valueEnd)))
            return;
        p = skipSpace(valueEnd, end);
        if (p < end && *p == ',')
            p = skipSpace(p + 1, end);
    }
}

} // namespace

void forEachMember(std::string_view object,
                   const std::function<bool(std::string_view quotedKey, std::string_view value)>& visit) {
    visitMembers(object, visit);
}

bool keyIs(std::string_view quoted, std::string_view key) {
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (inner.find('\\') == std::string_view::npos)
        return inner == key;
    return decodedString(quoted) == key;
}

namespace {

struct NoVisitor {
    void begin(Kind) {}
    void end() {}
    void key(std::string_view) {}
    void scalar(std::string_view) {}
};

// Checks the document and tells the visitor its structure on the way, down to visitedDepth; the
// byte after the document (`end`, or with lineFeedEnds after the line feed that ends it), null
// when it is not valid. A line feed, which JSON allows only between tokens, ends the document
// where lineFeedEnds: it stands nowhere else in a valid one, so the pass that checks a line
// finds its end.
template <bool lineFeedEnds = false, typename Visitor>
const Byte* validate(std::string_view text, Visitor&& visitor, size_t visitedDepth = maxDepth) {
    const Byte* p = bytes(text);
    const Byte* end = p + text.size();
    bool markIsValid = true;
    p = skipByteOrderMark(p, end, markIsValid);
    if (!markIsValid)
        return nullptr;

    // Open containers, innermost last: true for an object.
    std::array<bool, maxDepth> isObject{};
    size_t depth = 0;
    const Byte* start = p;

    p = skipSpace<lineFeedEnds>(p, end);
value:
    if (p == end)
        return nullptr;
    start = p;
    // Strings, the most common values, before the other kinds.
    if (*p == '"') {
        p = checkString(p, end);
        if (!p)
            return nullptr;
        if (depth <= visitedDepth)
            visitor.scalar(view(start, p));
        goto afterValue;
    }
    switch (*p) {
    case '{':
    case '[':
        if (depth == maxDepth)
            return nullptr;
        if (depth <= visitedDepth)
            visitor.begin(*p == '{' ? Kind::object : Kind::array);
        isObject[depth++] = *p == '{';
        p = skipSpace<lineFeedEnds>(p + 1, end);
        if (p < end && *p == (isObject[depth - 1] ? '}' : ']')) {
            --depth;
            ++p;
            if (depth <= visitedDepth)
                visitor.end();
            goto afterValue;
        }
        if (isObject[depth - 1])
            goto key;
        goto value;
    case 't':
        p = checkLiteral(p, end, "true");
        break;
    case 'f':
        p = checkLiteral(p, end, "false");
        break;
    case 'n':
        p = checkLiteral(p, end, "null");
        break;
    default:
        if (*p != '-' && !isDigit(*p))
            return nullptr;
        p = checkNumber(p, end);
        break;
    }
    if (!p)
        return nullptr;
    if (depth <= visitedDepth)
        visitor.scalar(view(start, p));
afterValue:
    if (p < end && isSpace<lineFeedEnds>(*p))
        p = skipSpace<lineFeedEnds>(p + 1, end);
    if (depth == 0) {
        if (p == end)
            return p;
        return lineFeedEnds && *p == '\n' ? p + 1 : nullptr;
    }
    if (p == end)
        return nullptr;
    if (*p == ',') {
        ++p;
        if (p < end && isSpace<lineFeedEnds>(*p))
            p = skipSpace<lineFeedEnds>(p + 1, end);
        if (isObject[depth - 1])
            goto key;
        goto value;
    }
    if (*p != (isObject[depth - 1] ? '}' : ']'))
        return nullptr;
    --depth;
    ++p;
    if (depth <= visitedDepth)
        visitor.end();
    goto afterValue;
key:
    if (p == end || *p != '"')
        return nullptr;
    start = p;
    p = checkString(p, end);
    if (!p)
        return nullptr;
    if (depth <= visitedDepth)
        visitor.key(view(start, p));
    if (p < end && *p == ':') {
        ++p;
    } else {
        p = skipSpace<lineFeedEnds>(p, end);
        if (p == end || *p != ':')
            return nullptr;
        ++p;
    }
    if (p < end && isSpace<lineFeedEnds>(*p))
        p = skipSpace<lineFeedEnds>(p + 1, end);
    goto value;
}

} // namespace

bool isValid(std::string_view text) {
    return validate(text, NoVisitor{}) != nullptr;
}

bool scan(std::string_view text, Visitor& visitor, size_t visitedDepth) {
    return validate(text, visitor, visitedDepth) != nullptr;
}

ScannedLine scanLine(std::string_view text, Visitor& visitor, size_t visitedDepth) {
    if (const Byte* after = validate<true>(text, visitor, visitedDepth))
        return {true, static_cast<size_t>(after - bytes(text))};
    const size_t feed = text.find('\n');
    return {false, feed == std::string_view::npos ? text.size() : feed + 1};
}

std::optional<nlohmann::json> parse(std::string_view text) {
    if (!isValid(text))
        return std::nullopt;
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded())
        return std::nullopt;
    return document;
}

std::string_view trimmed(std::string_view document) {
    const Byte* p = bytes(document);
    const Byte* end = p + document.size();
    bool markIsValid = true;
    p = skipSpace(skipByteOrderMark(p, end, markIsValid), end);
    while (end > p && isSpace(end[-1]))
        --end;
    return view(p, end);
}

Kind kindOf(std::string_view value) {
    switch (value.front()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        return Kind::number;
    }
}

std::vector<Member> members(std::string_view object) {
    std::vector<Member> result;
    visitMembers(object, [&](std::string_view key, std::string_view value) {
        result.push_back({decodedString(key), value});
        return true;
    });
    return result;
}

std::optional<std::string_view> lastMember(std::string_view object, std::string_view key) {
    std::optional<std::string_view> found;
    visitMembers(object, [&](std::string_view quoted, std::string_view value) {
        if (keyIs(quoted, key))
            found = value;
        return true;
    });
    return found;
}

size_t memberCount(std::string_view object, std::string_view key) {
    size_t count = 0;
    visitMembers(object, [&](std::string_view quoted, std::string_view) {
        count += keyIs(quoted, key) ? 1 : 0;
        return true;
    });
    return count;
}

std::vector<std::string_view> elements(std::string_view array) {
    std::vector<std::string_view> result;
    const Byte* p = bytes(array);
    const Byte* end = p + array.size();
    p = skipSpace(p + 1, end);
    while (p < end && *p != ']') {
        const Byte* valueEnd = skipValue(p, end);
        result.push_back(view(p, valueEnd));
        p = skipSpace(valueEnd, end);
        if (p < end && *p == ',')
            p = skipSpace(p + 1, end);
    }
    return result;
}

std::string decodedString(std::string_view string) {
    const Byte* p = bytes(string) + 1;
    const Byte* end = bytes(string) + string.size() - 1;
    std::string out;
    out.reserve(static_cast<size_t>(end - p));
    while (p < end) {
        const Byte* special = nextQuoteOrBackslash(p, end);
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(special - p));
        p = special;
        if (p >= end)
            break;
        // A backslash; the string is valid, so its escape is complete.
        const Byte escaped = p[1];
        p += 2;
        switch (escaped) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            auto code = static_cast<uint32_t>(codeUnit(p, end));
            p += 4;
            if (code >= 0xD800 && code <= 0xDBFF) {
                const auto low = static_cast<uint32_t>(codeUnit(p + 2, end));
                p += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUTF8(out, code);
            break;
        }
        default: // '"', '\\', '/'
            out += static_cast<char>(escaped);
            break;
        }
    }
    return out;
}

std::string compacted(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    const Byte* p = bytes(value);
    const Byte* end = p + value.size();
    while (p < end) {
        if (*p == '"') {
            const Byte* stringEnd = skipString(p, end);
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(stringEnd - p));
            p = stringEnd;
            continue;
        }
        if (!isSpace(*p))
            out += static_cast<char>(*p);
        ++p;
    }
    return out;
}

} // namespace corvelle::StrictJSON
