#include "CorvelleAgents/Config/ShellWords.h"

#include <gtest/gtest.h>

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
        {"trailing\\", {"trailing"}},
        {"\"ends in\\", {"ends in\\"}},
        {"'it'\\''s'", {"it's"}},
        {"'a\\b' $HOME ~ *.json", {"a\\b", "$HOME", "~", "*.json"}},
        {"'/Users/a/Library/Application Support/Corvelle/bin/corvelle-agent' hook --agent claude-code",
         {"/Users/a/Library/Application Support/Corvelle/bin/corvelle-agent", "hook", "--agent",
          "claude-code"}},
        {"a\"b c\"d 'e'\"f\"", {"ab cd", "ef"}},
        // A quote stays a quote when a combining mark follows it, as in the shell.
        {"'\u0301x y", {"\u0301x y"}},
        {"'a'\u0301 b", {"a\u0301", "b"}},
        {"a\\\u0301b", {"a\u0301b"}},
        {"é\\ ü", {"é ü"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShellWords::split(c.text), c.words) << c.text;
}

} // namespace
} // namespace corvelle
