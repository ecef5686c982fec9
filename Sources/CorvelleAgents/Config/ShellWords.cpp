#include "CorvelleAgents/Config/ShellWords.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvelle {

namespace {

// The text as user-perceived characters, so an accent on a quote is not taken for a quote.
std::vector<icu::UnicodeString> characters(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::vector<icu::UnicodeString> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
            result.emplace_back(unicode, i, unicode.moveIndex32(i, 1) - i);
        return result;
    }
    breaks->setText(unicode);
    for (int32_t start = breaks->first(), end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next())
        result.emplace_back(unicode, start, end - start);
    return result;
}

bool isWhitespace(const icu::UnicodeString& character) {
    return u_hasBinaryProperty(character.char32At(0), UCHAR_WHITE_SPACE);
}

bool is(const icu::UnicodeString& character, char16_t ascii) {
    return character.length() == 1 && character.charAt(0) == ascii;
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::vector<std::string> ShellWords::split(std::string_view text) {
    enum class State { unquoted, single, doubled };
    const auto chars = characters(text);
    std::vector<std::string> words;
    icu::UnicodeString word;
    bool started = false;
    State state = State::unquoted;

    for (size_t i = 0; i < chars.size(); ++i) {
        const auto& c = chars[i];
        switch (state) {
        case State::unquoted:
            if (isWhitespace(c)) {
                if (started)
                    words.push_back(utf8(word));
                word.remove();
                started = false;
                continue;
            }
            started = true;
            if (is(c, u'\''))
                state = State::single;
            else if (is(c, u'"'))
                state = State::doubled;
            else if (is(c, u'\\')) {
                if (i + 1 < chars.size())
                    word += chars[++i];
            } else
                word += c;
            break;
        case State::single:
            if (is(c, u'\''))
                state = State::unquoted;
            else
                word += c;
            break;
        case State::doubled:
            if (is(c, u'"'))
                state = State::unquoted;
            else if (is(c, u'\\')) {
                if (i + 1 < chars.size()) {
                    const auto& next = chars[i + 1];
                    if (!(is(next, u'"') || is(next, u'\\') || is(next, u'$') || is(next, u'`')))
                        word += c;
                    word += next;
                    ++i;
                } else {
                    word += c;
                }
            } else
                word += c;
            break;
        }
    }
    if (started)
        words.push_back(utf8(word));
    return words;
}

} // namespace corvelle
