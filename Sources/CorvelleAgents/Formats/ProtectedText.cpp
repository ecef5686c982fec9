#include "CorvelleAgents/Formats/ProtectedText.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <utility>
#include <vector>

namespace corvelle {

class ProtectedText::Pattern {
public:
    enum class Trim { none, urlPunctuation };
    // How matches are found: by the regular expression alone; by a scan for markdown links
    // that remembers the runs it has read (the expression would read the target run again
    // from every "](" inside it); by the expression tried only at the positions where a
    // match can start, up to `keywordLead` code units before a word its match must contain;
    // or by the expression tried only at the positions where its first unit may stand.
    enum class Search { regex, markdownLink, nearKeyword, filteredStarts };
    // What the expression's match is followed by: nothing more, or the value of a labelled
    // assignment, read by hand after the expression has matched the label up to its
    // separator (see RegexSearch::valueAfter).
    enum class Value { none, labeled, environment };

    // The code units that may stand between the start of a match and its keyword.
    using LeadUnit = bool (*)(char16_t);

    struct Options {
        Trim trim = Trim::none;
        // > 0: the pattern also matches runs in which no real match can start, so that the
        // search skips them in one step instead of retrying from every position inside
        // them; a match counts only when that group took part, and then spans the whole
        // match. Otherwise the span is the first group that took part, else the whole match.
        int validityGroup = 0;
        Search search = Search::regex;
        // nearKeyword: the words a match contains, in ASCII (lower case when the pattern
        // ignores case), and the same words as an expression, asked only where case folding
        // may make a word of text beyond ASCII.
        std::vector<std::u16string_view> keywords = {};
        const char* keywordPattern = nullptr;
        int32_t keywordLead = 0;
        LeadUnit leadUnit = nullptr;
        // When not empty: the ASCII units a match may start with (each case listed), whether
        // one beyond ASCII may start it too, and whether it starts with "\b". Positions that
        // cannot start a match are not tried.
        std::u16string_view startUnits = {};
        // When not empty: a match starts with one of these, case and all.
        std::vector<std::u16string_view> prefixes = {};
        bool startsBeyondAscii = false;
        bool startsAtWordBoundary = false;
        Value value = Value::none;
    };

    explicit Pattern(const char* source, uint32_t flags = 0);
    Pattern(const char* source, uint32_t flags, Options options)
        : options(std::move(options)), ignoresCase((flags & UREGEX_CASE_INSENSITIVE) != 0) {
        regex = compile(source, flags);
        if (this->options.keywordPattern)
            keywords = compile(this->options.keywordPattern, flags);
        for (const char16_t unit : this->options.startUnits)
            startTable[unit] = true;
        for (const std::u16string_view prefix : this->options.prefixes)
            startTable[prefix[0]] = true;
        for (const std::u16string_view word : this->options.keywords) {
            keywordStarts[word[0]] = true;
            if (ignoresCase && word[0] >= u'a' && word[0] <= u'z')
                keywordStarts[word[0] - u'a' + u'A'] = true;
        }
        if (ignoresCase && !this->options.keywords.empty()) {
            // Beyond ASCII, a keyword can start only where a unit's case folding starts with a
            // keyword's first letter ("ſ" is "s"); half a surrogate pair is left to the engine.
            foldsToKeywordStart.resize(0x10000 - 0x80);
            for (UChar32 c = 0x80; c < 0x10000; ++c) {
                bool starts = U_IS_SURROGATE(c);
                if (!starts) {
                    const UChar unit = static_cast<UChar>(c);
                    UChar folded[4];
                    UErrorCode status = U_ZERO_ERROR;
                    const int32_t length = u_strFoldCase(folded, 4, &unit, 1, U_FOLD_CASE_DEFAULT, &status);
                    starts =
                        U_FAILURE(status) || (length > 0 && folded[0] < 0x80 && keywordStarts[folded[0]]);
                }
                foldsToKeywordStart[size_t(c - 0x80)] = starts;
            }
        }
    }

    std::unique_ptr<icu::RegexPattern> regex;
    std::unique_ptr<icu::RegexPattern> keywords;
    Options options;
    bool ignoresCase;
    // By ASCII unit: whether a match, or a keyword, may start with it.
    std::array<bool, 128> startTable{};
    std::array<bool, 128> keywordStarts{};
    // By unit beyond ASCII, when ignoring case: whether case folding may make a keyword start there.
    std::vector<bool> foldsToKeywordStart;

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

ProtectedText::Pattern::Pattern(const char* source, uint32_t flags) : Pattern(source, flags, Options()) {}

namespace {

using Pattern = ProtectedText::Pattern;

// What restoring reads; not part of any protection list.
const Pattern& numberedPlaceholder() {
    static const Pattern pattern(R"re(⟦([0-9]{1,6})⟧)re");
    return pattern;
}

// UTF-16 view of a UTF-8 text, so that spans found in UTF-16 are cut from the original bytes.
// Slices are asked for at rising positions: a cursor walks the bytes alongside, so that no
// table of every code unit's byte is kept.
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
        for (int32_t i = 0; i < length;) {
            if (source[i] < 0x80) {
                buffer[count++] = static_cast<UChar>(source[i++]);
                continue;
            }
            UChar32 c = 0;
            U8_NEXT(source, i, length, c);
            if (c < 0)
                c = 0xFFFD;
            if (U_IS_BMP(c)) {
                buffer[count++] = static_cast<UChar>(c);
            } else {
                buffer[count++] = U16_LEAD(c);
                buffer[count++] = U16_TRAIL(c);
            }
        }
        units.releaseBuffer(count);
        ascii = count == length;
    }

    std::string_view slice(int32_t start, int32_t end) const {
        const int32_t from = byteOf(start);
        const int32_t to = byteOf(end);
        return bytes.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    }

    // The byte where the code point holding the unit starts (the end for the end).
    int32_t byteOf(int32_t unit) const {
        if (ascii)
            return unit;
        if (unit < cursorUnit) {
            cursorUnit = 0;
            cursorByte = 0;
        }
        const auto* source = reinterpret_cast<const uint8_t*>(bytes.data());
        const auto length = static_cast<int32_t>(bytes.size());
        while (cursorUnit < unit) {
            int32_t next = cursorByte;
            UChar32 c = 0;
            U8_NEXT(source, next, length, c);
            const int32_t width = c >= 0 && !U_IS_BMP(c) ? 2 : 1;
            if (cursorUnit + width > unit)
                break; // the second unit of a pair
            cursorUnit += width;
            cursorByte = next;
        }
        return cursorByte;
    }

    std::string_view bytes;
    icu::UnicodeString units;
    bool ascii = true;
    mutable int32_t cursorUnit = 0;
    mutable int32_t cursorByte = 0;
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

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

bool isAsciiWordUnit(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'_';
}

// Finds matches in order with one matcher. For a pattern searched near its keywords, only the
// positions up to keywordLead code units before a keyword are tried, each anchored there; for
// a filtered pattern, only the positions its filter lets through. Either finds the same
// leftmost match as a search through every position.
class RegexSearch {
public:
    struct Found {
        int32_t start;
        int32_t end;
        // Nothing when the match is one of the runs a validity group marks as no real match.
        std::optional<Span> span;
    };

    RegexSearch(const Pattern& pattern, const icu::UnicodeString& text)
        : pattern_(pattern), options_(pattern.options), text_(text), units_(text.getBuffer()),
          length_(text.length()) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.regex->matcher(text, status));
        if (U_FAILURE(status))
            matcher_.reset();
        if (matcher_ && options_.search != Pattern::Search::regex) {
            matcher_->useTransparentBounds(true);
            matcher_->useAnchoringBounds(false);
        }
        if (matcher_ && pattern.keywords) {
            keywords_.reset(pattern.keywords->matcher(text, status));
            if (U_FAILURE(status))
                matcher_.reset();
        }
    }

    // The next match starting at or after `from`.
    std::optional<Found> next(int32_t from, UErrorCode& status) {
        if (!matcher_)
            return std::nullopt;
        switch (options_.search) {
        case Pattern::Search::nearKeyword:
            return nextNearKeyword(from, status);
        case Pattern::Search::filteredStarts:
            for (int32_t start = from; start < length_ && U_SUCCESS(status); ++start) {
                const char16_t unit = units_[start];
                if (unit < 0x80 ? !pattern_.startTable[unit] : !options_.startsBeyondAscii)
                    continue;
                if (mayStartAt(start))
                    if (auto found = matchAt(start, status))
                        return found;
            }
            return std::nullopt;
        default:
            if (!guarded([&] { return matcher_->find(from, status); }, status) || U_FAILURE(status))
                return std::nullopt;
            return Found{matcher_->start(status), matcher_->end(status), spanOfMatch(status)};
        }
    }

private:
    std::optional<Found> nextNearKeyword(int32_t from, UErrorCode& status) {
        while (from <= length_) {
            const int32_t keyword = nextKeyword(from, status);
            if (keyword < 0 || U_FAILURE(status))
                return std::nullopt;
            // A match starts at the keyword or inside the run of lead units just before it.
            int32_t lead = keyword;
            const int32_t farthest = std::max({from, keyword - options_.keywordLead, tried_});
            while (lead > farthest && options_.leadUnit && options_.leadUnit(text_[lead - 1]))
                --lead;
            for (int32_t start = std::max(lead, tried_); start <= keyword; ++start) {
                tried_ = start + 1;
                if (!mayStartAt(start))
                    continue;
                if (options_.value != Pattern::Value::none && !labelReachesSeparator(start))
                    continue;
                if (auto found = matchAt(start, status))
                    return found;
                if (U_FAILURE(status))
                    return std::nullopt;
            }
            from = keyword + 1;
        }
        return std::nullopt;
    }

    bool mayStartAt(int32_t at) const {
        if (at >= length_)
            return false;
        const char16_t unit = units_[at];
        if (unit >= 0x80 ? !options_.startsBeyondAscii : !pattern_.startTable[unit])
            return false;
        // "\b" cannot hold between two ASCII word characters; anything else may be a boundary
        // (beyond ASCII, marks and format characters make the rule longer).
        if (options_.startsAtWordBoundary && at > 0 && isAsciiWordUnit(unit) &&
            isAsciiWordUnit(units_[at - 1]))
            return false;
        const std::u16string_view rest(units_ + at, size_t(length_ - at));
        return options_.prefixes.empty() ||
               std::any_of(options_.prefixes.begin(), options_.prefixes.end(),
                           [&](std::u16string_view prefix) { return rest.starts_with(prefix); });
    }

    // The match anchored at `start`, if any.
    std::optional<Found> matchAt(int32_t start, UErrorCode& status) {
        int32_t labelEnd = options_.value == Pattern::Value::environment ? environmentLabelEnd(start)
                           : options_.value == Pattern::Value::labeled   ? labeledLabelEnd(start)
                                                                         : askTheExpression;
        if (labelEnd == noLabel)
            return std::nullopt;
        if (labelEnd == askTheExpression) {
            matcher_->region(start, length_, status);
            if (!guarded([&] { return matcher_->lookingAt(status); }, status) || U_FAILURE(status))
                return std::nullopt;
            if (options_.value == Pattern::Value::none)
                return Found{start, matcher_->end(status), spanOfMatch(status)};
            labelEnd = matcher_->end(status);
        }
        // The label matched up to its separator; the value decides.
        const auto value = valueAfter(labelEnd);
        if (!value)
            return std::nullopt;
        return Found{start, value->second, value->first};
    }

    static constexpr int32_t noLabel = -1;
    static constexpr int32_t askTheExpression = -2;

    // The labelled value's label anchored at `start`, read here when it is all ASCII:
    //   \b(?:[A-Za-z0-9]{1,24}[_.-]){0,3}(?:password|...)(?:[_.-][A-Za-z0-9]{1,24}){0,3}\b
    //   ["'*_]{0,2}[ \t]*[:=\x{FF1A}]
    // ignoring case. Every way of reading it ends at the first separator after `start`, so the
    // text before that separator is split from both ends: blanks, then closing quotes, then
    // segments before the label, which leaves the label and the segments after it. Gives the
    // end after the separator, noLabel, or askTheExpression beyond ASCII.
    int32_t labeledLabelEnd(int32_t start) {
        static constexpr std::u16string_view labels[] = {
            u"password",     u"passwords",    u"passwd",      u"pwd",         u"pw",          u"pass",
            u"passphrase",   u"passcode",     u"secret",      u"secrets",     u"secretkey",   u"secret key",
            u"secret_key",   u"secret-key",   u"token",       u"tokens",      u"bearertoken", u"bearer token",
            u"bearer_token", u"bearer-token", u"apikey",      u"api key",     u"api_key",     u"api-key",
            u"apikeys",      u"api keys",     u"api_keys",    u"api-keys",    u"privatekey",  u"private key",
            u"private_key",  u"private-key",  u"accesskey",   u"access key",  u"access_key",  u"access-key",
            u"accesskeys",   u"access keys",  u"access_keys", u"access-keys", u"credential",  u"credentials",
        };
        const auto isAlphanumeric = [](char16_t unit) { return isAsciiWordUnit(unit) && unit != u'_'; };
        const auto isJoiner = [](char16_t unit) { return unit == u'_' || unit == u'.' || unit == u'-'; };
        if (!labelReachesSeparator(start))
            return noLabel;
        const int32_t separator = labelRun_.to;
        if (start > 0 && units_[start - 1] >= 0x80)
            return askTheExpression;
        if (start > 0 && isAsciiWordUnit(units_[start - 1]))
            return noLabel;
        int32_t end = separator;
        while (end > start && isBlank(units_[end - 1]))
            --end;
        // Segments, a label, closing quotes: never longer than this.
        if (end - start > 3 * 25 + 12 + 3 * 25 + 2)
            return noLabel;
        for (int32_t at = start; at < end; ++at)
            if (units_[at] >= 0x80)
                return askTheExpression;
        std::u16string lower(units_ + start, size_t(end - start));
        for (char16_t& unit : lower)
            if (unit >= u'A' && unit <= u'Z')
                unit = char16_t(unit - u'A' + u'a');
        const std::u16string_view text(lower);
        // The segments after the label: each a joiner and 1 to 24 letters or digits, up to three.
        const auto isSuffix = [&](std::u16string_view rest) {
            for (int segments = 0; !rest.empty(); ++segments) {
                if (segments == 3 || !isJoiner(rest[0]))
                    return false;
                size_t run = 1;
                while (run < rest.size() && isAlphanumeric(rest[run]))
                    ++run;
                if (run == 1 || run > 25)
                    return false;
                rest.remove_prefix(run);
            }
            return true;
        };
        for (size_t quotes = 0; quotes <= 2 && quotes <= text.size(); ++quotes) {
            const std::u16string_view named = text.substr(0, text.size() - quotes);
            const std::u16string_view closing = text.substr(named.size());
            if (!closing.empty() &&
                std::u16string_view(u"\"'*_").find(closing.front()) == std::u16string_view::npos)
                break;
            // The word boundary after the name: not before "_".
            if (named.empty() || !isAlphanumeric(named.back()) || (!closing.empty() && closing[0] == u'_'))
                continue;
            std::u16string_view rest = named;
            for (int segments = 0; segments <= 3; ++segments) {
                for (const std::u16string_view label : labels)
                    if (rest.starts_with(label) && isSuffix(rest.substr(label.size())))
                        return separator + 1;
                // One more segment before the label: 1 to 24 letters or digits and a joiner.
                size_t run = 0;
                while (run < rest.size() && isAlphanumeric(rest[run]))
                    ++run;
                if (run == 0 || run > 24 || run == rest.size() || !isJoiner(rest[run]))
                    break;
                rest.remove_prefix(run + 1);
            }
        }
        return noLabel;
    }

    // "\b[A-Z0-9_]{0,40}(?:PASSWORD|...)[A-Z0-9_]{0,40}[ \t]*=" anchored at `start`, read here:
    // the name is the whole run of name units (what follows it must be a blank or "="), and it
    // holds a keyword with at most 40 units on either side. Gives the end after "=", noLabel,
    // or askTheExpression after a unit beyond ASCII, where only the engine tells a word boundary.
    int32_t environmentLabelEnd(int32_t start) const {
        static constexpr std::u16string_view names[] = {
            u"PASSWORD", u"PASSWD", u"PASS",        u"PWD",        u"SECRET",      u"TOKEN",
            u"API_KEY",  u"APIKEY", u"PRIVATE_KEY", u"ACCESS_KEY", u"CREDENTIALS", u"CREDENTIAL",
        };
        const auto isNameUnit = [](char16_t unit) {
            return (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'_';
        };
        if (start >= length_ || !isNameUnit(units_[start]))
            return noLabel;
        if (start > 0 && units_[start - 1] >= 0x80)
            return askTheExpression;
        if (start > 0 && isAsciiWordUnit(units_[start - 1]))
            return noLabel;
        int32_t end = start;
        while (end < length_ && isNameUnit(units_[end]))
            ++end;
        const std::u16string_view name(units_ + start, size_t(end - start));
        bool holdsKeyword = false;
        for (const std::u16string_view keyword : names)
            for (size_t at = name.find(keyword); at != std::u16string_view::npos && at <= 40 && !holdsKeyword;
                 at = name.find(keyword, at + 1))
                holdsKeyword = name.size() - at - keyword.size() <= 40;
        if (!holdsKeyword)
            return noLabel;
        while (end < length_ && isBlank(units_[end]))
            ++end;
        return end < length_ && units_[end] == u'=' ? end + 1 : noLabel;
    }

    std::optional<Span> spanOfMatch(UErrorCode& status) const {
        const Span whole{matcher_->start(status), matcher_->end(status)};
        if (options_.validityGroup > 0)
            return matcher_->start(options_.validityGroup, status) < 0 ? std::nullopt : std::optional(whole);
        for (int32_t group = 1; group <= matcher_->groupCount(); ++group)
            if (const int32_t start = matcher_->start(group, status); start >= 0)
                return Span{start, matcher_->end(group, status)};
        return whole;
    }

    // The next position at or after `from` where a keyword starts, or -1. ASCII is compared
    // here; where case folding may turn text beyond ASCII into a keyword, the keywords'
    // expression decides.
    int32_t nextKeyword(int32_t from, UErrorCode& status) {
        const auto lower = [this](char16_t unit) {
            return pattern_.ignoresCase && unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit;
        };
        for (int32_t at = from; at < length_; ++at) {
            const char16_t first = units_[at];
            if (first >= 0x80) {
                if (keywords_ && pattern_.foldsToKeywordStart[size_t(first - 0x80)] && keywordAt(at, status))
                    return at;
                continue;
            }
            if (!pattern_.keywordStarts[first])
                continue;
            for (const std::u16string_view word : options_.keywords) {
                if (word[0] != lower(first))
                    continue;
                size_t matched = 1;
                while (matched < word.size() && at + int32_t(matched) < length_ &&
                       units_[at + int32_t(matched)] < 0x80 &&
                       lower(units_[at + int32_t(matched)]) == word[matched])
                    ++matched;
                if (matched == word.size())
                    return at;
                if (keywords_ && at + int32_t(matched) < length_ && units_[at + int32_t(matched)] >= 0x80) {
                    if (keywordAt(at, status))
                        return at;
                    break; // the expression has answered for every keyword here
                }
            }
        }
        return -1;
    }

    bool keywordAt(int32_t at, UErrorCode& status) {
        keywords_->region(at, length_, status);
        return keywords_->lookingAt(status) && U_SUCCESS(status);
    }

    // Whether the units from `start` on can be a label's up to its separator: a label, its
    // closing quotes and the blanks before the separator are all made of label units, so the
    // separator is the first unit that is not one.
    bool labelReachesSeparator(int32_t start) {
        const bool labeled = options_.value == Pattern::Value::labeled;
        const auto isSeparator = [labeled](char16_t unit) {
            return unit == u'=' || (labeled && (unit == u':' || unit == u'\uFF1A'));
        };
        const auto isLabelUnit = [labeled](char16_t unit) {
            if (labeled)
                return unit >= 0x80 || isAsciiWordUnit(unit) || isBlank(unit) ||
                       std::u16string_view(u".-\"'*").find(unit) != std::u16string_view::npos;
            return (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'_' ||
                   isBlank(unit);
        };
        if (start < labelRun_.from || start > labelRun_.to) {
            int32_t at = start;
            while (at < length_ && !isSeparator(text_[at]) && isLabelUnit(text_[at]))
                ++at;
            labelRun_ = {start, at};
        }
        return labelRun_.to < length_ && isSeparator(text_[labelRun_.to]);
    }

    // The value after a label's separator, as the expression would go on to read it:
    //   labeled:     [ \t]*(?:(?:\*\*|__)[ \t]*)?(?:\r?\n[ \t]*)?
    //                (?:"([^"\n]+)"|'([^'\n]+)'|`([^`\n]+)`|(\S+))
    //   environment: [ \t]*(?:"([^"\n]+)"|'([^'\n]+)'|(\S+))
    // Giving back blanks never helps (nothing after them starts with one), so only the
    // optional marker and line break are tried both ways, in the expression's order. Gives
    // the span of the group that took part and the end of the match.
    std::optional<std::pair<Span, int32_t>> valueAfter(int32_t separatorEnd) {
        // Several starts before one label share its separator.
        if (separatorEnd != lastValue_.first)
            lastValue_ = {separatorEnd, readValue(separatorEnd)};
        return lastValue_.second;
    }

    std::optional<std::pair<Span, int32_t>> readValue(int32_t at) {
        at = skipBlanks(at);
        if (options_.value == Pattern::Value::environment)
            return quotedOrRun(at);
        if (at + 1 < length_ && (text_[at] == u'*' || text_[at] == u'_') && text_[at + 1] == text_[at])
            if (auto value = afterLineBreak(skipBlanks(at + 2)))
                return value;
        return afterLineBreak(at);
    }

    std::optional<std::pair<Span, int32_t>> afterLineBreak(int32_t at) {
        int32_t broken = -1;
        if (at + 1 < length_ && text_[at] == u'\r' && text_[at + 1] == u'\n')
            broken = at + 2;
        else if (at < length_ && text_[at] == u'\n')
            broken = at + 1;
        if (broken >= 0)
            if (auto value = quotedOrRun(skipBlanks(broken)))
                return value;
        return quotedOrRun(at);
    }

    std::optional<std::pair<Span, int32_t>> quotedOrRun(int32_t at) {
        if (at >= length_)
            return std::nullopt;
        const char16_t first = text_[at];
        if (first == u'"' || first == u'\'' || (first == u'`' && options_.value == Pattern::Value::labeled)) {
            const int32_t close = closing(first, at + 1);
            if (close < length_ && text_[close] == first && close > at + 1)
                return std::pair(Span{at + 1, close}, close + 1);
        }
        int32_t end = at;
        while (end < length_) {
            const UChar32 c = text_.char32At(end);
            if (isRegexSpace(c))
                break;
            end += U16_LENGTH(c);
        }
        if (end == at)
            return std::nullopt;
        return std::pair(Span{at, end}, end);
    }

    int32_t skipBlanks(int32_t at) const {
        while (at < length_ && isBlank(text_[at]))
            ++at;
        return at;
    }

    // The first `quote` or line feed at or after `from`, else the end. Values are read at
    // rising positions, so each quote's last scan serves every position inside it.
    int32_t closing(char16_t quote, int32_t from) {
        Run& run = closings_[quote == u'"' ? 0 : quote == u'\'' ? 1 : 2];
        if (from < run.from || from > run.to) {
            int32_t at = from;
            while (at < length_ && text_[at] != quote && text_[at] != u'\n')
                ++at;
            run = {from, at};
        }
        return run.to;
    }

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

    // A stretch of text known to run from `from` up to (not including) `to`.
    struct Run {
        int32_t from = -1;
        int32_t to = -1;
    };

    const Pattern& pattern_;
    const Pattern::Options& options_;
    const icu::UnicodeString& text_;
    const char16_t* units_;
    int32_t length_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    std::unique_ptr<icu::RegexMatcher> keywords_;
    // Positions before this were tried already.
    int32_t tried_ = 0;
    bool unlimitedStack_ = false;
    Run labelRun_;
    Run closings_[3];
    std::pair<int32_t, std::optional<std::pair<Span, int32_t>>> lastValue_{-1, std::nullopt};
};

// Calls visit(span) for each match of `pattern` in order; visit returns false to stop.
template <typename Visit>
void forEachSpan(const Pattern& pattern, const icu::UnicodeString& text, Visit visit) {
    if (pattern.options.search == Pattern::Search::markdownLink) {
        MarkdownLinks links(text);
        for (auto span = links.next(0); span && visit(*span); span = links.next(span->end)) {
        }
        return;
    }
    RegexSearch search(pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    int32_t from = 0;
    while (auto found = search.next(from, status)) {
        if (U_FAILURE(status))
            return;
        // An empty match moves on by one code unit, as a search through the text would.
        from = found->end > found->start ? found->end : found->end + 1;
        if (!found->span)
            continue;
        Span span = *found->span;
        if (pattern.options.trim == Pattern::Trim::urlPunctuation)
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

constexpr std::string_view openingBracket = "⟦";

// Consumes the UTF-16 copy of the input: it is let go before the result is written, so that a
// text full of secrets, whose result is several times its size, does not hold both at once.
ProtectedText protectUtf16(Utf16Text& input, const std::vector<const Pattern*>& patterns) {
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
    // Spans are cut from the bytes (Utf16Text::slice walks them); the code units are done with.
    const auto unitCount = input.units.length();
    std::vector<Span>().swap(added);
    icu::UnicodeString().swap(input.units);
    // At most the input and every placeholder: the text never grows by doubling.
    size_t placeholders = 0;
    for (size_t number = 1, digits = 1, next = 10; number <= accepted.size(); ++number) {
        if (number == next) {
            ++digits;
            next *= 10;
        }
        placeholders += 2 * openingBracket.size() + digits; // the closing bracket is as long
    }
    result.text.reserve(input.bytes.size() + placeholders);
    result.tokens.reserve(accepted.size());
    int32_t previousEnd = 0;
    for (const auto& [start, end] : accepted) {
        result.text += input.slice(previousEnd, start);
        result.tokens.emplace_back(input.slice(start, end));
        result.text += ProtectedText::placeholder(result.tokens.size());
        previousEnd = end;
    }
    result.text += input.slice(previousEnd, unitCount);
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
    static const Pattern pattern(R"re(\[[^\]\n]*\]\([^)\s]+\))re", 0,
                                 {.search = Pattern::Search::markdownLink});
    return pattern;
}

const Pattern& ProtectedText::Patterns::angleToken() {
    static const Pattern pattern(R"re(<[^<>\s][^<>\n]*>)re");
    return pattern;
}

const Pattern& ProtectedText::Patterns::url() {
    static const Pattern pattern(R"re(\b(?:https?://|www\.)[^\s<>]+)re", 0,
                                 {.trim = Pattern::Trim::urlPunctuation});
    return pattern;
}

const Pattern& ProtectedText::Patterns::email() {
    static const Pattern pattern(R"re(\b[A-Za-z0-9._%+-]+(@[A-Za-z0-9.-]+\.[A-Za-z]{2}[A-Za-z]*\b)?)re", 0,
                                 {.validityGroup = 1});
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
// The expression reads the label up to its separator; the value after it is read by hand
// (RegexSearch::readValue), so that a long run of blanks or an unclosed quote after a label
// is read once, not once per way of matching the label.
const Pattern& ProtectedText::Patterns::labeledValue() {
    static const Pattern pattern(
        R"re(\b(?:[A-Za-z0-9]{1,24}[_.-]){0,3})re"
        R"re((?:passwords?|passwd|pwd|pw|pass(?:phrase|code)?|secrets?|secret[ _-]?key|tokens?|bearer[ _-]?token)re"
        R"re(|api[ _-]?keys?|private[ _-]?key|access[ _-]?keys?|credentials?))re"
        R"re((?:[_.-][A-Za-z0-9]{1,24}){0,3}\b)re"
        R"re(["'*_]{0,2}[ \t]*[:=\x{FF1A}])re",
        caseInsensitive,
        {.search = Pattern::Search::nearKeyword,
         // How every label starts.
         .keywords = {u"pw", u"pass", u"secret", u"token", u"bearer", u"api", u"private", u"access",
                      u"credential"},
         .keywordPattern = R"re(pw|pass|secret|token|bearer|api|private|access|credential)re",
         // A match starts at most three 24-letter segments, each with its separator, before it.
         .keywordLead = 3 * 25,
         .leadUnit =
             [](char16_t unit) {
                 // Letters, digits and the separators; beyond ASCII, whatever case folding may
                 // make a letter of.
                 return unit >= 0x80 || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                        (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'.' || unit == u'-';
             },
         // At a word boundary, a letter or digit (or what case folding may make one of).
         .startUnits = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         .startsBeyondAscii = true,
         .startsAtWordBoundary = true,
         .value = Pattern::Value::labeled});
    return pattern;
}

// "GITHUB_TOKEN=x", "DB_PASSWORD = 'x'".
const Pattern& ProtectedText::Patterns::envLabeledValue() {
    static const Pattern pattern(
        R"re(\b[A-Z0-9_]{0,40})re"
        R"re((?:PASSWORD|PASSWD|PASS|PWD|SECRET|TOKEN|API_KEY|APIKEY|PRIVATE_KEY|ACCESS_KEY|CREDENTIALS|CREDENTIAL))re"
        R"re([A-Z0-9_]{0,40}[ \t]*=)re",
        0,
        {.search = Pattern::Search::nearKeyword,
         .keywords = {u"PASS", u"PWD", u"SECRET", u"TOKEN", u"API", u"PRIVATE_KEY", u"ACCESS_KEY",
                      u"CREDENTIAL"},
         .keywordLead = 40,
         .leadUnit =
             [](char16_t unit) {
                 return (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'_';
             },
         .startUnits = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_",
         .startsAtWordBoundary = true,
         .value = Pattern::Value::environment});
    return pattern;
}

const Pattern& ProtectedText::Patterns::bearerToken() {
    static const Pattern pattern(
        R"re(\bBearer[ \t]+([A-Za-z0-9._~+/=-]{16}[A-Za-z0-9._~+/=-]*))re", 0,
        {.search = Pattern::Search::filteredStarts, .startUnits = u"B", .startsAtWordBoundary = true});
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
        R"re())re",
        0,
        {.search = Pattern::Search::filteredStarts,
         // At a word boundary, a prefix.
         .prefixes = {u"sk-",  u"sk_live_", u"sk_test_", u"rk_live_", u"rk_test_",    u"whsec_", u"ghp_",
                      u"gho_", u"ghu_",     u"ghs_",     u"ghr_",     u"github_pat_", u"glpat-", u"AKIA",
                      u"ASIA", u"xoxa-",    u"xoxb-",    u"xoxe-",    u"xoxp-",       u"xoxr-",  u"xoxs-",
                      u"AIza", u"npm_",     u"hf_",      u"SG.",      u"xapp-",       u"ya29.",  u"GOCSPX-"},
         .startsAtWordBoundary = true});
    return pattern;
}

// Three base64url segments, the first two opening with the encoded '{"'.
const Pattern& ProtectedText::Patterns::jwt() {
    static const Pattern pattern(
        R"re(\beyJ(?:[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*(\.eyJ[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*\.[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*)|[A-Za-z0-9_-]*))re",
        0,
        {.validityGroup = 1,
         .search = Pattern::Search::filteredStarts,
         .prefixes = {u"eyJ"},
         .startsAtWordBoundary = true});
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
    Utf16Text input(text);
    return protectUtf16(input, patterns);
}

ProtectedText ProtectedText::protectSecrets(std::string_view text) {
    Utf16Text input(text);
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
