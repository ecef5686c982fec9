#include "CorvelleAgents/Formats/ProtectedText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvelle {

class ProtectedText::Pattern {
public:
    enum class Trim { none, urlPunctuation };

    // `validityGroup` > 0: the pattern also matches runs in which no real match can start,
    // so that the search skips them in one step instead of retrying from every position
    // inside them; a match counts only when that group took part, and then spans the
    // whole match. Otherwise the span is the first group that took part, else the whole match.
    Pattern(const char* source, uint32_t flags = 0, Trim trim = Trim::none, int validityGroup = 0)
        : trim(trim), validityGroup(validityGroup) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        regex.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, where, status));
        if (U_FAILURE(status))
            throw std::logic_error(std::string("bad protection pattern at offset ") +
                                   std::to_string(where.offset) + ": " + u_errorName(status));
    }

    std::unique_ptr<icu::RegexPattern> regex;
    Trim trim;
    int validityGroup;
};

namespace {

using Pattern = ProtectedText::Pattern;

// What restoring reads; not part of any protection list.
const Pattern& numberedPlaceholder() {
    static const Pattern pattern(R"re(⟦([0-9]{1,6})⟧)re");
    return pattern;
}

// UTF-16 view of a UTF-8 text that remembers, for every code unit, the byte where its
// code point starts, so that spans found in UTF-16 are cut from the original bytes.
struct Utf16Text {
    explicit Utf16Text(std::string_view bytes) : bytes(bytes) {
        const auto* source = reinterpret_cast<const uint8_t*>(bytes.data());
        // UTF-16 positions are 32-bit in the regular-expression engine.
        if (bytes.size() >= static_cast<size_t>(INT32_MAX))
            throw std::length_error("text too long to match");
        const auto length = static_cast<int32_t>(bytes.size());
        // Never more UTF-16 units than UTF-8 bytes.
        UChar* buffer = units.getBuffer(length + 1);
        if (buffer == nullptr)
            throw std::bad_alloc();
        int32_t count = 0;
        offsets.reserve(bytes.size() + 1);
        for (int32_t i = 0; i < length;) {
            const int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(source, i, length, c);
            if (c < 0)
                c = 0xFFFD;
            if (U_IS_BMP(c)) {
                buffer[count++] = static_cast<UChar>(c);
                offsets.push_back(start);
            } else {
                buffer[count++] = U16_LEAD(c);
                buffer[count++] = U16_TRAIL(c);
                offsets.push_back(start);
                offsets.push_back(start);
            }
        }
        units.releaseBuffer(count);
        offsets.push_back(length);
    }

    std::string_view slice(int32_t start, int32_t end) const {
        return bytes.substr(static_cast<size_t>(offsets[start]),
                            static_cast<size_t>(offsets[end] - offsets[start]));
    }

    std::string_view bytes;
    icu::UnicodeString units;
    std::vector<int32_t> offsets;
};

struct Span {
    int32_t start;
    int32_t end;
};

// Drops trailing sentence punctuation, and closing parentheses that close nothing inside the URL.
Span trimURLPunctuation(const icu::UnicodeString& text, Span span) {
    int32_t opening = 0, closing = 0;
    for (int32_t i = span.start; i < span.end; ++i) {
        if (text[i] == u'(')
            ++opening;
        if (text[i] == u')')
            ++closing;
    }
    while (span.end > span.start) {
        const char16_t last = text[span.end - 1];
        if (last == u')') {
            if (opening >= closing)
                break;
            --closing;
        } else if (std::u16string_view(u".,;:!?'\"").find(last) == std::u16string_view::npos) {
            break;
        }
        --span.end;
    }
    return span;
}

// Calls visit(span) for each match of `pattern` in order; visit returns false to stop.
template <typename Visit>
void forEachSpan(const Pattern& pattern, const icu::UnicodeString& text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.regex->matcher(text, status));
    if (U_FAILURE(status))
        return;
    const int32_t groups = matcher->groupCount();
    int32_t searchedUpTo = 0;
    bool unlimitedStack = false;
    for (;;) {
        bool found = matcher->find(status);
        if (status == U_REGEX_STACK_OVERFLOW && !unlimitedStack) {
            // Safety net only: the patterns are written so that the engine's bounded
            // backtracking stack suffices, but a search that gave up would let a span through.
            status = U_ZERO_ERROR;
            unlimitedStack = true;
            matcher->setStackLimit(0, status);
            found = U_SUCCESS(status) && matcher->find(searchedUpTo, status);
        }
        if (!found || U_FAILURE(status))
            return;
        searchedUpTo = matcher->end(status);

        Span span{-1, -1};
        if (pattern.validityGroup > 0) {
            if (matcher->start(pattern.validityGroup, status) < 0)
                continue;
        } else {
            for (int32_t group = 1; group <= groups && span.start < 0; ++group) {
                if (const int32_t start = matcher->start(group, status); start >= 0)
                    span = {start, matcher->end(group, status)};
            }
        }
        if (span.start < 0)
            span = {matcher->start(status), matcher->end(status)};
        if (U_FAILURE(status))
            return;
        if (pattern.trim == Pattern::Trim::urlPunctuation)
            span = trimURLPunctuation(text, span);
        if (!visit(span))
            return;
    }
}

bool hasMatch(const Pattern& pattern, const icu::UnicodeString& text) {
    bool found = false;
    forEachSpan(pattern, text, [&](Span) {
        found = true;
        return false;
    });
    return found;
}

ProtectedText protectUtf16(const Utf16Text& input, const std::vector<const Pattern*>& patterns) {
    // Disjoint and sorted by start. One pattern's spans arrive in order without
    // overlapping each other, so each pattern is checked against the spans of the
    // earlier ones in a single forward walk and then merged in.
    std::vector<Span> accepted;
    std::vector<Span> added;
    const auto byStart = [](Span a, Span b) { return a.start < b.start; };
    for (const Pattern* pattern : patterns) {
        added.clear();
        size_t earlier = 0;
        forEachSpan(*pattern, input.units, [&](Span span) {
            while (earlier < accepted.size() && accepted[earlier].end <= span.start)
                ++earlier;
            const bool overlaps = earlier < accepted.size() && accepted[earlier].start < span.end;
            if (span.end > span.start && !overlaps)
                added.push_back(span);
            return true;
        });
        if (added.empty())
            continue;
        const auto middle = static_cast<std::ptrdiff_t>(accepted.size());
        accepted.insert(accepted.end(), added.begin(), added.end());
        std::inplace_merge(accepted.begin(), accepted.begin() + middle, accepted.end(), byStart);
    }

    ProtectedText result;
    if (accepted.empty()) {
        result.text = std::string(input.bytes);
        return result;
    }
    result.text.reserve(input.bytes.size());
    result.tokens.reserve(accepted.size());
    int32_t previousEnd = 0;
    for (const auto& [start, end] : accepted) {
        result.text += input.slice(previousEnd, start);
        result.tokens.emplace_back(input.slice(start, end));
        result.text += ProtectedText::placeholder(result.tokens.size());
        previousEnd = end;
    }
    result.text += input.slice(previousEnd, input.units.length());
    return result;
}

struct FoundPlaceholder {
    Span span;
    size_t number;
};

std::vector<FoundPlaceholder> numberedPlaceholders(const icu::UnicodeString& text) {
    std::vector<FoundPlaceholder> found;
    forEachSpan(numberedPlaceholder(), text, [&](Span digits) {
        size_t number = 0;
        for (int32_t i = digits.start; i < digits.end; ++i)
            number = number * 10 + static_cast<size_t>(text[i] - u'0');
        // The span is the captured digits; the brackets are one unit each on either side.
        found.push_back({{digits.start - 1, digits.end + 1}, number});
        return true;
    });
    return found;
}

// Replaces each placeholder numbered 1 to the number of tokens by its token; others stay.
std::string substitute(const Utf16Text& input, const std::vector<FoundPlaceholder>& found,
                       const std::vector<std::string>& tokens) {
    std::string result;
    int32_t previousEnd = 0;
    for (const auto& placeholder : found) {
        if (placeholder.number < 1 || placeholder.number > tokens.size())
            continue;
        result += input.slice(previousEnd, placeholder.span.start);
        result += tokens[placeholder.number - 1];
        previousEnd = placeholder.span.end;
    }
    result += input.slice(previousEnd, input.units.length());
    return result;
}

constexpr std::string_view openingBracket = "⟦";

constexpr uint32_t caseInsensitive = UREGEX_CASE_INSENSITIVE;

} // namespace

std::string ProtectedText::placeholder(size_t number) {
    return "⟦" + std::to_string(number) + "⟧";
}

// Every pattern below finds its matches in time linear in the text. "X{n}X*" stands for
// "X{n,}": the engine keeps a backtracking frame per repetition of a counted loop and gives
// up on long runs, but runs "X*" in constant space. Where a plain form
// would retry a long run from each position inside it (an unclosed "[" label, an
// address without "@", a token segment without "."), the pattern also matches the run
// itself and marks real matches with a group (see Pattern), which finds the same matches.

const Pattern& ProtectedText::Patterns::existingPlaceholder() {
    static const Pattern pattern(R"re(⟦[^⟦⟧\s]*⟧)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::fencedCode() {
    static const Pattern pattern(R"re(```[\s\S]*?```)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::inlineCode() {
    static const Pattern pattern(R"re(`[^`\n]+`)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::markdownLink() {
    static const Pattern pattern(R"re(\[[^\]\n]*(\]\([^)\s]+\))?)re", 0, Pattern::Trim::none, 1);
    return pattern;
}

const Pattern& ProtectedText::Patterns::angleToken() {
    static const Pattern pattern(R"re(<[^<>\s][^<>\n]*>)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::url() {
    static const Pattern pattern(R"re(\b(?:https?://|www\.)[^\s<>]+)re", 0, Pattern::Trim::urlPunctuation);
    return pattern;
}

const Pattern& ProtectedText::Patterns::email() {
    static const Pattern pattern(R"re(\b[A-Za-z0-9._%+-]+(@[A-Za-z0-9.-]+\.[A-Za-z]{2}[A-Za-z]*\b)?)re", 0,
                                 Pattern::Trim::none, 1);
    return pattern;
}

const Pattern& ProtectedText::Patterns::handle() {
    static const Pattern pattern(R"re((?<![\w@.])@[A-Za-z0-9_](?:[A-Za-z0-9_.-]*[A-Za-z0-9_])?)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::emojiCode() {
    static const Pattern pattern(R"re((?<![\w:]):[a-z0-9_+-]+:(?![\w:]))re");
    return pattern;
}

// An armoured private-key block up to its end marker, or to the end of the text.
const Pattern& ProtectedText::Patterns::privateKey() {
    static const Pattern pattern(
        R"re(-----BEGIN [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----[\s\S]*?(?:-----END [A-Z0-9 ]*PRIVATE KEY(?: BLOCK)?-----|\z))re");
    return pattern;
}

// "user:password" after "://", when an "@" and a host follow.
const Pattern& ProtectedText::Patterns::urlPassword() {
    static const Pattern pattern(R"re(://([^\s:/@]+:[^\s/]+)(?=@[^\s/@]))re");
    return pattern;
}

// "db_password: x", "**API key**: x", "token = 'x'", "Secret：\n  x"; only the value is protected.
// The blanks around the bold marker are read as one run then an optional marker with its
// own run, so a long run of blanks is not split two ways on every retry.
const Pattern& ProtectedText::Patterns::labeledValue() {
    static const Pattern pattern(
        R"re(\b(?:[A-Za-z0-9]{1,24}[_.-]){0,3})re"
        R"re((?:passwords?|passwd|pwd|pw|pass(?:phrase|code)?|secrets?|secret[ _-]?key|tokens?|bearer[ _-]?token)re"
        R"re(|api[ _-]?keys?|private[ _-]?key|access[ _-]?keys?|credentials?))re"
        R"re((?:[_.-][A-Za-z0-9]{1,24}){0,3}\b)re"
        R"re(["'*_]{0,2}[ \t]*[:=\x{FF1A}][ \t]*(?:(?:\*\*|__)[ \t]*)?(?:\r?\n[ \t]*)?)re"
        R"re((?:"([^"\n]+)"|'([^'\n]+)'|`([^`\n]+)`|([^\s]+)))re",
        caseInsensitive);
    return pattern;
}

// "GITHUB_TOKEN=x", "DB_PASSWORD = 'x'".
const Pattern& ProtectedText::Patterns::envLabeledValue() {
    static const Pattern pattern(
        R"re(\b[A-Z0-9_]{0,40})re"
        R"re((?:PASSWORD|PASSWD|PASS|PWD|SECRET|TOKEN|API_KEY|APIKEY|PRIVATE_KEY|ACCESS_KEY|CREDENTIALS|CREDENTIAL))re"
        R"re([A-Z0-9_]{0,40}[ \t]*=[ \t]*(?:"([^"\n]+)"|'([^'\n]+)'|([^\s]+)))re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::bearerToken() {
    static const Pattern pattern(R"re(\bBearer[ \t]+([A-Za-z0-9._~+/=-]{16}[A-Za-z0-9._~+/=-]*))re");
    return pattern;
}

// Vendor tokens by their published prefixes. Exact lengths leave what follows in the text.
const Pattern& ProtectedText::Patterns::prefixedToken() {
    static const Pattern pattern(
        R"re(\b(?:)re"
        R"re(sk-[A-Za-z0-9_-]{20}[A-Za-z0-9_-]*)re"                   // AI service secret key
        R"re(|(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16}[A-Za-z0-9]*)re" // payment secret/restricted
        R"re(|whsec_[A-Za-z0-9]{24}[A-Za-z0-9]*)re"                   // payment webhook secret
        R"re(|gh[pousr]_[A-Za-z0-9]{36}[A-Za-z0-9]*)re"               // code hosting tokens
        R"re(|github_pat_[A-Za-z0-9_]{22}[A-Za-z0-9_]*)re"            // fine-grained access token
        R"re(|glpat-[A-Za-z0-9_-]{20}[A-Za-z0-9_-]*)re"               // other code hosting
        R"re(|(?:AKIA|ASIA)[A-Z0-9]{16})re"                           // cloud access key id
        R"re(|xox[abeprs]-[A-Za-z0-9-]{10}[A-Za-z0-9-]*)re"           // chat tokens
        R"re(|AIza[A-Za-z0-9_-]{35})re"                               // cloud platform API key
        R"re(|npm_[A-Za-z0-9]{36})re"                                 // package registry
        R"re(|hf_[A-Za-z0-9]{30}[A-Za-z0-9]*)re"                      // model hub
        R"re(|SG\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9_-]{43})re"            // e-mail delivery
        R"re(|xapp-[A-Za-z0-9-]{10}[A-Za-z0-9-]*)re"                  // chat app-level token
        R"re(|ya29\.[A-Za-z0-9_-]{20}[A-Za-z0-9_-]*)re"               // cloud OAuth access token
        R"re(|GOCSPX-[A-Za-z0-9_-]{20}[A-Za-z0-9_-]*)re"              // cloud OAuth client secret
        R"re())re");
    return pattern;
}

// Three base64url segments, the first two opening with the encoded '{"'.
const Pattern& ProtectedText::Patterns::jwt() {
    static const Pattern pattern(
        R"re(\beyJ(?:[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*(\.eyJ[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*\.[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*)|[A-Za-z0-9_-]*))re",
        0, Pattern::Trim::none, 1);
    return pattern;
}

const Pattern& ProtectedText::Patterns::slackWebhook() {
    static const Pattern pattern(
        R"re(https://hooks\.slack\.com/(?:services|workflows|triggers)/[A-Za-z0-9/_-]+)re");
    return pattern;
}

const std::vector<const Pattern*>& ProtectedText::Patterns::forFormat(MessageFormat format) {
    static const std::vector<const Pattern*> markdown{
        &existingPlaceholder(), &fencedCode(), &inlineCode(), &markdownLink(),
        &angleToken(),          &url(),        &email(),      &handle(),
        &emojiCode(),
    };
    static const std::vector<const Pattern*> plain{&existingPlaceholder(), &url(), &email(), &handle()};
    return format == MessageFormat::markdown ? markdown : plain;
}

const std::vector<const Pattern*>& ProtectedText::Patterns::secrets() {
    static const std::vector<const Pattern*> detectors{
        &privateKey(),  &urlPassword(),   &labeledValue(), &envLabeledValue(),
        &bearerToken(), &prefixedToken(), &jwt(),          &slackWebhook(),
    };
    return detectors;
}

ProtectedText ProtectedText::protect(std::string_view text, MessageFormat format) {
    return protect(text, Patterns::forFormat(format));
}

ProtectedText ProtectedText::protect(std::string_view text, const std::vector<const Pattern*>& patterns) {
    return protectUtf16(Utf16Text(text), patterns);
}

ProtectedText ProtectedText::protectSecrets(std::string_view text) {
    const Utf16Text input(text);
    const auto& detectors = Patterns::secrets();
    const bool anySecret = std::any_of(detectors.begin(), detectors.end(), [&](const Pattern* detector) {
        return hasMatch(*detector, input.units);
    });
    if (!anySecret)
        return ProtectedText{std::string(text), {}};

    // Placeholders already in the text become tokens first, so that they come back as written.
    std::vector<const Pattern*> patterns{&Patterns::existingPlaceholder()};
    patterns.insert(patterns.end(), detectors.begin(), detectors.end());
    return protectUtf16(input, patterns);
}

std::optional<std::string> ProtectedText::restore(std::string_view rewritten) const {
    const Utf16Text input(rewritten);
    const auto found = numberedPlaceholders(input.units);

    size_t bracketedRuns = 0;
    forEachSpan(Patterns::existingPlaceholder(), input.units, [&](Span) {
        ++bracketedRuns;
        return true;
    });
    if (found.size() != bracketedRuns || found.size() != tokens.size())
        return std::nullopt;

    std::vector<bool> seen(tokens.size() + 1, false);
    for (const auto& placeholder : found) {
        if (placeholder.number < 1 || placeholder.number > tokens.size() || seen[placeholder.number])
            return std::nullopt;
        seen[placeholder.number] = true;
    }
    if (tokens.empty())
        return std::string(rewritten);

    return substitute(input, found, tokens);
}

std::string ProtectedText::restoreKnownPlaceholders(std::string_view partial) const {
    if (tokens.empty())
        return std::string(partial);

    // A placeholder still arriving: "⟦" and at most six digits up to the end.
    if (const auto open = partial.rfind(openingBracket); open != std::string_view::npos) {
        const auto tail = partial.substr(open + openingBracket.size());
        if (tail.size() <= 6 &&
            std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
            partial = partial.substr(0, open);
    }

    const Utf16Text input(partial);
    return substitute(input, numberedPlaceholders(input.units), tokens);
}

} // namespace corvelle
