#include "CorvelleAgents/Config/AgentShim.h"
#include "CorvelleAgents/Config/ShellWords.h"

#include <gtest/gtest.h>
#include <random>

namespace corvelle {
namespace {

TEST(ShellWords, SplitsLikeAShellWithoutExpanding) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"'a b'  c", {"a b", "c"}},
        {"a''b", {"ab"}},
        {"''", {""}},
        {"a\\ b", {"a b"}},
        {R"("x\y")", {"x\\y"}},
        {R"("x\$y")", {"x$y"}},
        {R"("a\"b\\c\`d")", {"a\"b\\c`d"}},
        {"", {}},
        {" \t\n ", {}},
        {"\u00A0a\u2003b\u3000", {"a", "b"}},
        {"'unterminated here", {"unterminated here"}},
        {"\"open to the end ", {"open to the end "}},
        {"trailing\\", {"trailing\\"}},
        {"\\", {"\\"}},
        {"a \\", {"a", "\\"}},
        {"\"ends in\\", {"ends in\\"}},
        {"'it'\\''s'", {"it's"}},
        {"'a\\b' $HOME ~ *.json", {"a\\b", "$HOME", "~", "*.json"}},
        {"'/home/a b/.local/share/Corvelle/bin/corvelle-agent' hook --agent claude-code",
         {"/home/a b/.local/share/Corvelle/bin/corvelle-agent", "hook", "--agent",
          "claude-code"}},
        {"a\"b c\"d 'e'\"f\"", {"ab cd", "ef"}},
        // A quote stays a quote when a combining mark follows it, as in the shell.
        {"'\u0301x y", {"\u0301x y"}},
        {"'a'\u0301 b", {"a\u0301", "b"}},
        {"a\\\u0301b", {"a\u0301b"}},
        {"é\\ ü", {"é ü"}},
        // Overlong forms of space, quotes and backslash are bytes, not those characters; so are
        // encoded surrogates and code points beyond U+10FFFF.
        {"a\xE0\x80\xA0"
         "b \xF0\x80\x80\xA0"
         "c",
         {"a\xE0\x80\xA0"
          "b",
          "\xF0\x80\x80\xA0"
          "c"}},
        {"a\xC0\xA0"
         "b",
         {"a\xC0\xA0"
          "b"}},
        {"a\xE0\x82\xA0"
         "b",
         {"a\xE0\x82\xA0"
          "b"}},
        {"'x\xE0\x80\xA7 y'", {"x\xE0\x80\xA7 y"}},
        {"\"x\xE0\x80\xA2 y\"", {"x\xE0\x80\xA2 y"}},
        {"x\xE0\x81\x9C y", {"x\xE0\x81\x9C", "y"}},
        {"\\\xED\xA0\x80 \xF4\x90\x80\x80", {"\xED\xA0\x80", "\xF4\x90\x80\x80"}},
        {"\xE2\x80\x83"
         "a\xE2\x80",
         {"a\xE2\x80"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellWords::split(c.text), c.words) << c.text;
}

// Whatever bytes a path holds, quoting it for the shell and splitting gives it back.
TEST(ShellWords, AQuotedWordOfAnyBytesSplitsBackToItself) {
    // Bytes that matter to the splitter or to UTF-8 come often, any other byte now and then.
    const unsigned char interesting[] = {'\'', '"',  '\\', ' ',  '\t', '\n', 'a',  0x00,
                                         0x80, 0x81, 0x9C, 0xA0, 0xA2, 0xA7, 0xBF, 0xC0,
                                         0xC1, 0xC2, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xFF};
    std::mt19937 random(20240611);
    const auto word = [&] {
        std::string bytes(random() % 12, '\0');
        for (char& byte : bytes)
            byte = char(random() % 4 == 0 ? random() % 256 : interesting[random() % std::size(interesting)]);
        return bytes;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string path = word();
        const std::string other = word();
        const std::string quoted = AgentShim::singleQuoted(path);
        ASSERT_EQ(ShellWords::split(quoted + " hook --agent claude-code"),
                  (std::vector<std::string>{path, "hook", "--agent", "claude-code"}))
            << testing::PrintToString(quoted);
        ASSERT_EQ(ShellWords::split(quoted + "\t" + AgentShim::singleQuoted(other) + "\\"),
                  (std::vector<std::string>{path, other + "\\"}))
            << testing::PrintToString(quoted);
    }
}

} // namespace
} // namespace corvelle
