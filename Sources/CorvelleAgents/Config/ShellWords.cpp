#include "CorvelleAgents/Config/ShellWords.h"

#include <cstdint>

namespace corvelle {

namespace {

// One character of the text: its bytes and its code point. A byte that starts no well-formed
// UTF-8 sequence (an overlong form, an encoded surrogate, a code point beyond U+10FFFF, a stray
// continuation byte) is a character of its own and no code point at all, so an overlong space,
// quote or backslash is never taken for one, as the shell takes none of them.
struct Character {
    std::string_view bytes;
    char32_t code;
};

constexpr char32_t notACodePoint = 0xFFFFFFFF;

Character characterAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t index) {
        return at + index < text.size() ? static_cast<unsigned char>(text[at + index]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {text.substr(at, 1), lead};
    size_t length = 0;
    // The range of the second byte narrows for the leads where a shorter form, a surrogate or a
    // code point past U+10FFFF would otherwise be reachable.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {text.substr(at, 1), notACodePoint};
    }
    if (byte(1) < low || byte(1) > high)
        return {text.substr(at, 1), notACodePoint};
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t index = 1; index < length; ++index) {
        const unsigned char next = byte(index);
        if ((next & 0xC0) != 0x80)
            return {text.substr(at, 1), notACodePoint};
        code = (code << 6) | (next & 0x3F);
    }
    return {text.substr(at, length), code};
}

// The characters with the Unicode White_Space property.
bool isWhitespace(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

} // namespace

// Character by character, as the shell reads it: a combining mark after a quote is a
// character of its own, and the quote stays a quote.
std::vector<std::string> ShellWords::split(std::string_view text) {
    enum class State { unquoted, single, doubled };
    std::vector<std::string> words;
    std::string word;
    bool started = false;
    State state = State::unquoted;

    for (size_t at = 0; at < text.size();) {
        const Character c = characterAt(text, at);
        at += c.bytes.size();
        switch (state) {
        case State::unquoted:
            if (isWhitespace(c.code)) {
                if (started)
                    words.push_back(std::move(word));
                word.clear();
                started = false;
                continue;
            }
            started = true;
            if (c.code == U'\'') {
                state = State::single;
            } else if (c.code == U'"') {
                state = State::doubled;
            } else if (c.code == U'\\') {
                // A backslash at the very end escapes nothing: the shell keeps it.
                if (at < text.size()) {
                    const Character next = characterAt(text, at);
                    word += next.bytes;
                    at += next.bytes.size();
                } else {
                    word += '\\';
                }
            } else {
                word += c.bytes;
            }
            break;
        case State::single:
            if (c.code == U'\'')
                state = State::unquoted;
            else
                word += c.bytes;
            break;
        case State::doubled:
            if (c.code == U'"') {
                state = State::unquoted;
            } else if (c.code == U'\\') {
                if (at < text.size()) {
                    const Character next = characterAt(text, at);
                    if (next.code != U'"' && next.code != U'\\' && next.code != U'$' && next.code != U'`')
                        word += '\\';
                    word += next.bytes;
                    at += next.bytes.size();
                } else {
                    word += '\\';
                }
            } else {
                word += c.bytes;
            }
            break;
        }
    }
    if (started)
        words.push_back(std::move(word));
    return words;
}

} // namespace corvelle
