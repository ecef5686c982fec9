#include "CorvelleAgents/Formats/ProtectedText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvelle {

class ProtectedText::Pattern {
public:
    enum class Trim { none, urlPunctuation };
    // How matches are found: by the regular expression alone; by a scan for markdown links
    // that remembers the runs it has read (the expression would read the target run again
    // from every "](" inside it); or by the expression tried only at the positions where a
    // match can start, up to `keywordLead` code units before a word its match must contain.
    enum class Search { regex, markdownLink, nearKeyword };

    // `validityGroup` > 0: the pattern also matches runs in which no real match can start,
    // so that the search skips them in one step instead of retrying from every position
    // inside them; a match counts only when that group took part, and then spans the
    // whole match. Otherwise the span is the first group that took part, else the whole match.
    // The code units that may stand between the start of a match and its keyword.
    using LeadUnit = bool (*)(char16_t);

    Pattern(const char* source, uint32_t flags = 0, Trim trim = Trim::none, int validityGroup = 0,
            Search search = Search::regex, const char* keywords = nullptr, int32_t keywordLead = 0,
            LeadUnit leadUnit = nullptr)
        : trim(trim), validityGroup(validityGroup), search(search), keywordLead(keywordLead),
          leadUnit(leadUnit) {
        regex = compile(source, flags);
        if (keywords)
            this->keywords = compile(keywords, flags);
    }

    std::unique_ptr<icu::RegexPattern> regex;
    Trim trim;
    int validityGroup;
    Search search;
    std::unique_ptr<icu::RegexPattern> keywords;
    int32_t keywordLead;
    LeadUnit leadUnit;

private:
    static std::unique_ptr<icu::RegexPattern> compile(const char* source, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, where, status));
        if (U_FAILURE(status))
            throw std::logic_error(std::string("bad protection pattern at offset ") +
                                   std::to_string(where.offset) + ": " + u_errorName(status));
        return compiled;
    }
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

bool isRegexSpace(UChar32 c) {
    // What \s matches in the expressions.
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// "\[[^\]\n]*\]\([^)\s]+\)": a label in brackets, then a target in parentheses. A label runs to
// the first "]" or line feed and a target to the first ")" or white space whatever "[" or "("
// starts them, so each run's end, once found, serves every start inside the run: each code
// unit is read a bounded number of times.
class MarkdownLinks {
public:
    explicit MarkdownLinks(const icu::UnicodeString& text) : text_(text), length_(text.length()) {}

    // The first link starting at or after `from`.
    std::optional<Span> next(int32_t from) {
        for (int32_t start = from; start < length_; ++start) {
            if (text_[start] != u'[')
                continue;
            if (start >= labelEnd_) {
                labelEnd_ = start + 1;
                while (labelEnd_ < length_ && text_[labelEnd_] != u']' && text_[labelEnd_] != u'\n')
                    ++labelEnd_;
            }
            const int32_t close = labelEnd_;
            if (close + 1 >= length_ || text_[close] != u']' || text_[close + 1] != u'(')
                continue;
            const int32_t target = close + 2;
            if (target >= targetEnd_) {
                targetEnd_ = target;
                while (targetEnd_ < length_ && text_[targetEnd_] != u')') {
                    const UChar32 c = text_.char32At(targetEnd_);
                    if (isRegexSpace(c))
                        break;
                    targetEnd_ += U16_LENGTH(c);
                }
            }
            if (targetEnd_ > target && targetEnd_ < length_ && text_[targetEnd_] == u')')
                return Span{start, targetEnd_ + 1};
        }
        return std::nullopt;
    }

private:
    const icu::UnicodeString& text_;
    int32_t length_;
    // Where the label run and the target run read last end (first code unit not in them).
    int32_t labelEnd_ = 0;
    int32_t targetEnd_ = 0;
};

// Finds matches in order with one matcher. For a pattern searched near its keywords, only the
// positions up to keywordLead code units before a keyword are tried, each anchored there,
// which finds the same leftmost match as a search through every position.
class RegexSearch {
public:
    RegexSearch(const Pattern& pattern, const icu::UnicodeString& text)
        : pattern_(pattern), text_(text), length_(text.length()) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.regex->matcher(text, status));
        if (U_FAILURE(status))
            matcher_.reset();
        if (matcher_ && pattern.keywords) {
            keywords_.reset(pattern.keywords->matcher(text, status));
            matcher_->useTransparentBounds(true);
            matcher_->useAnchoringBounds(false);
            if (U_FAILURE(status))
                matcher_.reset();
        }
    }

    icu::RegexMatcher* matcher() const { return matcher_.get(); }

    // Leaves the matcher on the next match at or after `from`; false when there is none.
    bool next(int32_t from, UErrorCode& status) {
        if (!matcher_)
            return false;
        if (!keywords_)
            return guarded([&] { return matcher_->find(from, status); }, status);
        while (from <= length_) {
            if (!keywords_->find(from, status) || U_FAILURE(status))
                return false;
            const int32_t keyword = keywords_->start(status);
            // A match starts at the keyword or inside the run of lead units just before it.
            int32_t lead = keyword;
            const int32_t farthest = std::max({from, keyword - pattern_.keywordLead, tried_});
            while (lead > farthest && pattern_.leadUnit && pattern_.leadUnit(text_[lead - 1]))
                --lead;
            for (int32_t start = std::max(lead, tried_); start <= keyword; ++start) {
                tried_ = start + 1;
                matcher_->region(start, length_, status);
                if (guarded([&] { return matcher_->lookingAt(status); }, status))
                    return true;
                if (U_FAILURE(status))
                    return false;
            }
            from = keyword + 1;
        }
        return false;
    }

private:
    // Safety net only: the patterns are written so that the engine's bounded backtracking
    // stack suffices, but a search that gave up would let a span through.
    template <typename Attempt> bool guarded(Attempt attempt, UErrorCode& status) {
        bool found = attempt();
        if (status == U_REGEX_STACK_OVERFLOW && !unlimitedStack_) {
            status = U_ZERO_ERROR;
            unlimitedStack_ = true;
            matcher_->setStackLimit(0, status);
            found = U_SUCCESS(status) && attempt();
        }
        return found;
    }

    const Pattern& pattern_;
    const icu::UnicodeString& text_;
    int32_t length_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    std::unique_ptr<icu::RegexMatcher> keywords_;
    // Positions before this were tried already.
    int32_t tried_ = 0;
    bool unlimitedStack_ = false;
};

// Calls visit(span) for each match of `pattern` in order; visit returns false to stop.
template <typename Visit>
void forEachSpan(const Pattern& pattern, const icu::UnicodeString& text, Visit visit) {
    if (pattern.search == Pattern::Search::markdownLink) {
        MarkdownLinks links(text);
        for (auto span = links.next(0); span && visit(*span); span = links.next(span->end)) {
        }
        return;
    }
    RegexSearch search(pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t from = 0;
    while (search.next(from, status) && U_SUCCESS(status)) {
        icu::RegexMatcher& matcher = *search.matcher();
        const int32_t matchStart = matcher.start(status);
        const int32_t matchEnd = matcher.end(status);
        // An empty match moves on by one code unit, as a search through the text would.
        from = matchEnd > matchStart ? matchEnd : matchEnd + 1;

        Span span{-1, -1};
        if (pattern.validityGroup > 0) {
            if (matcher.start(pattern.validityGroup, status) < 0)
                continue;
        } else {
            for (int32_t group = 1; group <= matcher.groupCount() && span.start < 0; ++group) {
                if (const int32_t start = matcher.start(group, status); start >= 0)
                    span = {start, matcher.end(group, status)};
            }
        }
        if (span.start < 0)
            span = {matchStart, matchEnd};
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
    static const Pattern pattern(R"re(\[[^\]\n]*\]\([^)\s]+\))re", 0, Pattern::Trim::none, 0,
                                 Pattern::Search::markdownLink);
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
// What follows each run of blanks never starts with a blank, so the runs are possessive: a
// label with a long run of blanks and no value fails at once instead of giving the run
// back one blank at a time.
// The blanks around the bold marker are read as one run then an optional marker with its
// own run, so a long run of blanks is not split two ways on every retry.
const Pattern& ProtectedText::Patterns::labeledValue() {
    static const Pattern pattern(
        R"re(\b(?:[A-Za-z0-9]{1,24}[_.-]){0,3})re"
        R"re((?:passwords?|passwd|pwd|pw|pass(?:phrase|code)?|secrets?|secret[ _-]?key|tokens?|bearer[ _-]?token)re"
        R"re(|api[ _-]?keys?|private[ _-]?key|access[ _-]?keys?|credentials?))re"
        R"re((?:[_.-][A-Za-z0-9]{1,24}){0,3}\b)re"
        R"re(["'*_]{0,2}[ \t]*+[:=\x{FF1A}][ \t]*+(?:(?:\*\*|__)[ \t]*+)?(?:\r?\n[ \t]*+)?)re"
        R"re((?:"([^"\n]+)"|'([^'\n]+)'|`([^`\n]+)`|([^\s]+)))re",
        caseInsensitive, Pattern::Trim::none, 0, Pattern::Search::nearKeyword,
        // How every label starts; a match starts at most three 24-letter segments, each with
        // its separator, before it.
        R"re(pw|pass|secret|token|bearer|api|private|access|credential)re", 3 * 25, [](char16_t unit) {
            // Letters, digits and the separators; beyond ASCII, whatever case folding may
            // make a letter of.
            return unit >= 0x80 || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                   (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'.' || unit == u'-';
        });
    return pattern;
}

// "GITHUB_TOKEN=x", "DB_PASSWORD = 'x'".
const Pattern& ProtectedText::Patterns::envLabeledValue() {
    static const Pattern pattern(
        R"re(\b[A-Z0-9_]{0,40})re"
        R"re((?:PASSWORD|PASSWD|PASS|PWD|SECRET|TOKEN|API_KEY|APIKEY|PRIVATE_KEY|ACCESS_KEY|CREDENTIALS|CREDENTIAL))re"
        R"re([A-Z0-9_]{0,40}[ \t]*+=[ \t]*+(?:"([^"\n]+)"|'([^'\n]+)'|([^\s]+)))re",
        0, Pattern::Trim::none, 0, Pattern::Search::nearKeyword,
        R"re(PASS|PWD|SECRET|TOKEN|API|PRIVATE_KEY|ACCESS_KEY|CREDENTIAL)re", 40, [](char16_t unit) {
            return (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'_';
        });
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
