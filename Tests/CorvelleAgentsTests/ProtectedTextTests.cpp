#include "CorvelleAgents/Formats/ProtectedText.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <thread>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace corvelle {

void PrintTo(const ProtectedText& value, std::ostream* out) {
    *out << "{text: \"" << value.text << "\", tokens:";
    for (const auto& token : value.tokens)
        *out << " \"" << token << "\"";
    *out << "}";
}

namespace {

using Patterns = ProtectedText::Patterns;
using Tokens = std::vector<std::string>;

struct ProtectCase {
    const char* label;
    std::string input;
    std::string text;
    Tokens tokens;
};

void expectProtectsAndRestores(const ProtectCase& c, const ProtectedText& protectedText) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(protectedText, (ProtectedText{c.text, c.tokens}));
    EXPECT_EQ(protectedText.restore(protectedText.text), c.input);
}

TEST(ProtectedText, MarkdownMessagesKeepCodeLinksAddressesHandlesAndEmojiCodes) {
    const ProtectCase cases[] = {
        {"link with a URL target is one token",
         "See [the docs](https://example.com/a) now",
         "See ⟦1⟧ now",
         {"[the docs](https://example.com/a)"}},
        {"URL before a full stop", "Read https://example.com/x.", "Read ⟦1⟧.", {"https://example.com/x"}},
        {"URL in parentheses", "(see https://example.com/x)", "(see ⟦1⟧)", {"https://example.com/x"}},
        {"balanced parentheses stay",
         "https://en.wikipedia.org/wiki/Foo_(bar)",
         "⟦1⟧",
         {"https://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"trailing quote and parenthesis", "(\"https://a.io/c?x=1\").", "(\"⟦1⟧\").", {"https://a.io/c?x=1"}},
        {"www without scheme", "at www.example.com, then", "at ⟦1⟧, then", {"www.example.com"}},
        {"existing placeholder first", "⟦2⟧ then `code`", "⟦1⟧ then ⟦2⟧", {"⟦2⟧", "`code`"}},
        {"URL inside inline code", "Run `curl https://x.io/a` now", "Run ⟦1⟧ now", {"`curl https://x.io/a`"}},
        {"fenced block across lines",
         "Run:\n```\nls -la http://x.y\n```\nDone :tada:",
         "Run:\n⟦1⟧\nDone ⟦2⟧",
         {"```\nls -la http://x.y\n```", ":tada:"}},
        {"angle tokens", "<@U123> see <https://x.io|x>", "⟦1⟧ see ⟦2⟧", {"<@U123>", "<https://x.io|x>"}},
        {"e-mail is never split into a handle",
         "mail ann.lee@example.co.uk or @ann",
         "mail ⟦1⟧ or ⟦2⟧",
         {"ann.lee@example.co.uk", "@ann"}},
        {"handle ends in a letter or digit",
         "thanks @bob.smith, and @x-",
         "thanks ⟦1⟧, and ⟦2⟧-",
         {"@bob.smith", "@x"}},
        {"emoji code, not a clock time", ":+1: at 10:30:45", "⟦1⟧ at 10:30:45", {":+1:"}},
        {"unclosed and broken constructs stay",
         "a `b and [c](d e) and <> and [x]( y)",
         "a `b and [c](d e) and <> and [x]( y)",
         {}},
        {"prose", "Let's meet at 10:30 tomorrow, okay?", "Let's meet at 10:30 tomorrow, okay?", {}},
        {"empty", "", "", {}},
    };
    for (const auto& c : cases)
        expectProtectsAndRestores(c, ProtectedText::protect(c.input, MessageFormat::markdown));
}

TEST(ProtectedText, PlainMessagesKeepOnlyAddressesAndHandles) {
    const ProtectCase cases[] = {
        {"URL inside a link stands alone",
         "See [the docs](https://example.com/a) now",
         "See [the docs](⟦1⟧) now",
         {"https://example.com/a"}},
        {"code is left to the rewrite", "`ls` at https://x.io", "`ls` at ⟦1⟧", {"https://x.io"}},
        {"handles and addresses",
         "ping @ann, not me@x.io :tada:",
         "ping ⟦1⟧, not ⟦2⟧ :tada:",
         {"@ann", "me@x.io"}},
    };
    for (const auto& c : cases)
        expectProtectsAndRestores(c, ProtectedText::protect(c.input, MessageFormat::plain));
}

TEST(ProtectedText, NonAsciiTextAroundPlaceholdersSurvives) {
    const std::string combining = "e\xCC\x81"; // e + COMBINING ACUTE ACCENT
    const ProtectCase markdown[] = {
        {"CJK and emoji around a link and code",
         "日本語 [リンク](https://例え.jp/パス) 🎉 `コード` " + combining,
         "日本語 ⟦1⟧ 🎉 ⟦2⟧ " + combining,
         {"[リンク](https://例え.jp/パス)", "`コード`"}},
        {"astral characters inside the URL",
         "👋🏽 https://example.com/👍🏻/x. 👋🏽",
         "👋🏽 ⟦1⟧. 👋🏽",
         {"https://example.com/👍🏻/x"}},
        {"combining marks right before a handle",
         combining + " @ann " + combining + "@bob",
         combining + " ⟦1⟧ " + combining + "@bob",
         {"@ann"}},
    };
    for (const auto& c : markdown)
        expectProtectsAndRestores(c, ProtectedText::protect(c.input, MessageFormat::markdown));

    const ProtectCase secrets[] = {
        {"value in CJK and emoji",
         "😀 password: 秘密🔑 " + combining + " ok",
         "😀 password: ⟦1⟧ " + combining + " ok",
         {"秘密🔑"}},
        {"full-width colon", "密码 Password：ÄÖÜ-😀 danke", "密码 Password：⟦1⟧ danke", {"ÄÖÜ-😀"}},
    };
    for (const auto& c : secrets)
        expectProtectsAndRestores(c, ProtectedText::protectSecrets(c.input));

    // A rewrite that changes the text around the placeholders and swaps them.
    auto protectedText =
        ProtectedText::protect("日本語 [リンク](https://x.jp) 🎉 `コード`", MessageFormat::markdown);
    EXPECT_EQ(protectedText.restore("🎉🎉 ⟦2⟧ と ⟦1⟧ ‼️"),
              "🎉🎉 `コード` と [リンク](https://x.jp) ‼️");
}

TEST(ProtectedText, BytesThatAreNotUtf8PassThroughUnchanged) {
    const std::string input = "bad \xFF\xC3 bytes https://x.io/\xE2\x9F and \xF0\x9F";
    for (auto format : {MessageFormat::plain, MessageFormat::markdown}) {
        auto protectedText = ProtectedText::protect(input, format);
        ASSERT_EQ(protectedText.tokens.size(), 1u);
        EXPECT_EQ(protectedText.restore(protectedText.text), input);
    }
}

// Spans far longer than any real message must still be found whole: a search that
// gives up part way would let a secret through.
TEST(ProtectedText, VeryLongSpansAreProtectedWhole) {
    const std::string run(300'000, 'a');
    struct Case {
        const char* label;
        bool secrets;
        std::string before, span, after;
    };
    const Case cases[] = {
        {"AI key", true, "key ", "sk-" + run, " ok"},
        {"bearer token", true, "Authorization: Bearer ", run, ""},
        {"JWT", true, "", "eyJ" + run + ".eyJbbbbbbbb.cccccccc", " ok"},
        {"labelled value", true, "password: ", run, "\n"},
        {"quoted labelled value", true, "token: \"", run, "\""},
        {"labelled value in backticks", true, "**Secret**:\n  `", run, "`"},
        {"environment value", true, "API_TOKEN='", run, "'"},
        {"bare environment value", true, "DB_PASSWORD=", run, " x"},
        {"private key", true, "", "-----BEGIN PRIVATE KEY-----\n" + run, ""},
        {"URL credentials", true, "https://", "u:" + run, "@host/"},
        {"URL", false, "see ", "https://x.io/" + run, ". "},
        {"e-mail with a long domain", false, "", "ann@" + run + ".io", ""},
        {"e-mail with a long top-level domain", false, "", "ann@x." + run, ""},
        {"handle", false, "hi ", "@" + run, ""},
        {"inline code", false, "", "`" + run + "`", "!"},
        {"fenced code", false, "", "```" + run + "```", ""},
        {"link", false, "", "[" + run + "](https://x.io)", ""},
        {"angle token", false, "", "<" + run + ">", ""},
    };
    for (const auto& c : cases) {
        const auto input = c.before + c.span + c.after;
        const auto protectedText = c.secrets ? ProtectedText::protectSecrets(input)
                                             : ProtectedText::protect(input, MessageFormat::markdown);
        EXPECT_TRUE(protectedText == (ProtectedText{c.before + "⟦1⟧" + c.after, {c.span}})) << c.label;
    }
}

TEST(ProtectedText, RestoreNeedsEveryPlaceholderExactlyOnce) {
    const ProtectedText twoTokens{"Ask ⟦1⟧ about ⟦2⟧", {"@ann", "`make`"}};
    struct Case {
        const char* label;
        const char* rewrite;
        std::optional<std::string> restored;
    };
    const Case cases[] = {
        {"unchanged", "Ask ⟦1⟧ about ⟦2⟧", "Ask @ann about `make`"},
        {"swapped", "About ⟦2⟧, ask ⟦1⟧.", "About `make`, ask @ann."},
        {"leading zero", "Ask ⟦01⟧ about ⟦2⟧", "Ask @ann about `make`"},
        {"missing", "Ask ⟦1⟧ about it", std::nullopt},
        {"repeated", "Ask ⟦1⟧ about ⟦1⟧", std::nullopt},
        {"extra copy", "Ask ⟦1⟧ about ⟦2⟧ ⟦2⟧", std::nullopt},
        {"zero", "Ask ⟦0⟧ about ⟦2⟧ ⟦1⟧", std::nullopt},
        {"out of range", "Ask ⟦1⟧ about ⟦2⟧ ⟦3⟧", std::nullopt},
        {"letters inside", "Ask ⟦1⟧ about ⟦2a⟧", std::nullopt},
        {"seven digits", "Ask ⟦0000001⟧ about ⟦2⟧", std::nullopt},
        {"white space inside", "Ask ⟦ 1⟧ about ⟦2⟧", std::nullopt},
        {"empty brackets beside", "Ask ⟦1⟧ about ⟦2⟧ ⟦⟧", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twoTokens.restore(c.rewrite), c.restored) << c.label;

    const ProtectedText noTokens{"Hello there", {}};
    EXPECT_EQ(noTokens.restore("Hello, there!"), "Hello, there!");
    EXPECT_EQ(noTokens.restore("Hello ⟦1⟧"), std::nullopt);
    EXPECT_EQ(noTokens.restore("Hello ⟦x⟧"), std::nullopt);
}

TEST(ProtectedText, SecretsAreReplacedAndComeBack) {
    const std::string jwt =
        "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0T";
    const std::string github = "ghp_" + std::string("R2d2C3poBB8aa1Zx9LmNoPqRsTuVwXyZ0123");
    const std::string sendgrid = "SG.abcdefghij0123456789AB.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";
    const std::string google = "AIza" + std::string("SyA1b2C3d4E5f6G7h8I9j0K_-lMnOpQrStU");
    const std::string key =
        "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\nx9Yq==\n-----END RSA PRIVATE KEY-----";
    const ProtectCase cases[] = {
        {"labelled", "password: hunter2", "password: ⟦1⟧", {"hunter2"}},
        {"value is one word",
         "passphrase: correct horse battery",
         "passphrase: ⟦1⟧ horse battery",
         {"correct"}},
        {"double quotes stay", "db.password = \"p4 ss\" ok", "db.password = \"⟦1⟧\" ok", {"p4 ss"}},
        {"apostrophes", "api-key='abc def'", "api-key='⟦1⟧'", {"abc def"}},
        {"backticks", "Token: `t0k`", "Token: `⟦1⟧`", {"t0k"}},
        {"bold label", "**API key**: **k-123**", "**API key**: **⟦1⟧", {"k-123**"}},
        {"value on the next line", "Secret:\r\n   xyz789\nbye", "Secret:\r\n   ⟦1⟧\nbye", {"xyz789"}},
        {"label with prefix and suffix segments",
         "my_app.access-key_prod: AK1",
         "my_app.access-key_prod: ⟦1⟧",
         {"AK1"}},
        {"letter case ignored", "PASSWD=Tr0ub4dor&3", "PASSWD=⟦1⟧", {"Tr0ub4dor&3"}},
        {"environment name", "export GITHUB_TOKEN=" + github, "export GITHUB_TOKEN=⟦1⟧", {github}},
        {"environment name with quotes",
         "MY_SERVICE_CREDENTIALS = 'a b'",
         "MY_SERVICE_CREDENTIALS = '⟦1⟧'",
         {"a b"}},
        {"URL credentials",
         "postgres://admin:p@ss@db.internal:5432/app",
         "postgres://⟦1⟧@db.internal:5432/app",
         {"admin:p@ss"}},
        {"bearer header", "Authorization: Bearer " + jwt, "Authorization: Bearer ⟦1⟧", {jwt}},
        {"bare JWT", "session " + jwt + " ok", "session ⟦1⟧ ok", {jwt}},
        {"code hosting token in prose", "use " + github + ", please", "use ⟦1⟧, please", {github}},
        {"payment key", "sk_live_4eC39HqLyjWDarjtT1zdp7dc.", "⟦1⟧.", {"sk_live_4eC39HqLyjWDarjtT1zdp7dc"}},
        {"AI key", "key sk-proj-Ab3_9xYz-0123456789abc", "key ⟦1⟧", {"sk-proj-Ab3_9xYz-0123456789abc"}},
        {"access key id keeps what follows",
         "id AKIAIOSFODNN7EXAMPLE123",
         "id ⟦1⟧123",
         {"AKIAIOSFODNN7EXAMPLE"}},
        {"chat token", "bot xoxb-1234567890-abcdefghij", "bot ⟦1⟧", {"xoxb-1234567890-abcdefghij"}},
        {"e-mail delivery key", sendgrid + "!", "⟦1⟧!", {sendgrid}},
        {"cloud API key", "k=" + google, "k=⟦1⟧", {google}},
        {"model hub token",
         "hf_abcdefghijklmnopqrstuvwxyz0123",
         "⟦1⟧",
         {"hf_abcdefghijklmnopqrstuvwxyz0123"}},
        {"webhook",
         "post to https://hooks.slack.com/services/T00/B00/XXXX now",
         "post to ⟦1⟧ now",
         {"https://hooks.slack.com/services/T00/B00/XXXX"}},
        {"private key block", "key:\n" + key + "\nthanks", "key:\n⟦1⟧\nthanks", {key}},
        {"private key block without end",
         "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nAAAA",
         "⟦1⟧",
         {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nAAAA"}},
        {"placeholders already there come first",
         "⟦2⟧ and token: abc at www.x.io",
         "⟦1⟧ and token: ⟦2⟧ at www.x.io",
         {"⟦2⟧", "abc"}},
        {"several kinds numbered in text order",
         "pw=a1 then Bearer abcdefghijklmnop1 and " + github,
         "pw=⟦1⟧ then Bearer ⟦2⟧ and ⟦3⟧",
         {"a1", "abcdefghijklmnop1", github}},
    };
    for (const auto& c : cases)
        expectProtectsAndRestores(c, ProtectedText::protectSecrets(c.input));
}

TEST(ProtectedText, TextsWithoutSecretsPassUnchanged) {
    const char* texts[] = {
        "I'll pass on that: the timing is bad.",
        "The passport: valid until May.",
        "Compass: north by northwest",
        "Passing grade: 60%",
        "Tokenizer: whitespace",
        "Secretary: Ann",
        "Password reset: done, and a password manager: 1Password",
        "Pass the salt: please",
        "Note: the meeting is at 10:30. Agenda: budget; risks: none.",
        "PASSWORDS_ARE_HARD to remember",
        "sk-short and AKIA1234 and Bearer short and ghp_tooShort",
        "-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----",
        "clone ssh://git@github.com/a/b and https://example.com/login",
        "Visit https://example.com or mail ann@example.com about ⟦1⟧",
    };
    for (const char* text : texts)
        EXPECT_EQ(ProtectedText::protectSecrets(text), (ProtectedText{text, {}})) << text;
}

TEST(ProtectedText, PartialRewritesShowKnownPlaceholdersOnly) {
    const ProtectedText twoTokens{"⟦1⟧ ⟦2⟧", {"alpha", "beta"}};
    struct Case {
        const char* partial;
        const char* shown;
    };
    const Case cases[] = {
        {"Hi ⟦1⟧ and ⟦2", "Hi alpha and "},
        {"Hi ⟦1⟧ and ⟦2⟧", "Hi alpha and beta"},
        {"Hi ⟦", "Hi "},
        {"Hi ⟦000002", "Hi "},
        {"Hi ⟦0000002", "Hi ⟦0000002"},
        {"Hi ⟦2a", "Hi ⟦2a"},
        {"⟦3⟧ and ⟦0⟧ stay", "⟦3⟧ and ⟦0⟧ stay"},
        {"⟦1⟧⟦1⟧ 👋🏽", "alphaalpha 👋🏽"},
        {"⟦1⟧ then ⟦2⟧ ⟦", "alpha then beta "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twoTokens.restoreKnownPlaceholders(c.partial), c.shown) << c.partial;
    EXPECT_EQ((ProtectedText{"x", {}}).restoreKnownPlaceholders("a ⟦1⟧ ⟦"), "a ⟦1⟧ ⟦");
}

TEST(ProtectedText, FormatPlaceholdersSurviveSecretProtection) {
    auto formatted =
        ProtectedText::protect("Ping @ann: token=abc123 see https://x.io", MessageFormat::markdown);
    ASSERT_EQ(formatted.text, "Ping ⟦1⟧: token=abc123 see ⟦2⟧");
    auto secret = ProtectedText::protectSecrets(formatted.text);
    EXPECT_EQ(secret, (ProtectedText{"Ping ⟦1⟧: token=⟦2⟧ see ⟦3⟧", {"⟦1⟧", "abc123", "⟦2⟧"}}));
    auto rewritten = secret.restore("Hey ⟦1⟧, the token=⟦2⟧ is at ⟦3⟧.");
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(formatted.restore(*rewritten), "Hey @ann, the token=abc123 is at https://x.io.");
}

// Straightforward forms of the patterns whose compiled forms are arranged for linear
// time; both must find the same spans.
struct ReferenceForm {
    const char* name;
    const ProtectedText::Pattern& pattern;
    const char* reference;
    uint32_t flags;
    std::vector<std::string> pieces; // random texts are built from these
};

std::unique_ptr<icu::RegexPattern> compile(const ReferenceForm& form) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> regex(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(form.reference), form.flags, where, status));
    EXPECT_TRUE(U_SUCCESS(status)) << form.name;
    return regex;
}

ProtectedText protectWithReference(const std::string& input, const icu::RegexPattern& regex) {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::UnicodeString::fromUTF8(input);
    std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(text, status));
    ProtectedText result;
    int32_t previousEnd = 0;
    auto utf8 = [&](int32_t start, int32_t end) {
        std::string out;
        text.tempSubStringBetween(start, end).toUTF8String(out);
        return out;
    };
    while (matcher->find(status)) {
        int32_t start = matcher->start(status), end = matcher->end(status);
        for (int32_t group = 1; group <= matcher->groupCount(); ++group)
            if (matcher->start(group, status) >= 0) {
                start = matcher->start(group, status);
                end = matcher->end(group, status);
                break;
            }
        if (start == end)
            continue;
        result.text += utf8(previousEnd, start);
        result.tokens.push_back(utf8(start, end));
        result.text += ProtectedText::placeholder(result.tokens.size());
        previousEnd = end;
    }
    result.text += utf8(previousEnd, text.length());
    return result;
}

TEST(ProtectedText, LinearTimePatternsFindWhatTheirPlainFormsFind) {
    const ReferenceForm forms[] = {
        {"envLabeledValue",
         Patterns::envLabeledValue(),
         R"re(\b[A-Z0-9_]{0,40}(?:PASSWORD|PASSWD|PASS|PWD|SECRET|TOKEN|API_KEY|APIKEY|PRIVATE_KEY|ACCESS_KEY)re"
         R"re(|CREDENTIALS|CREDENTIAL)[A-Z0-9_]{0,40}[ \t]*=[ \t]*(?:"([^"\n]+)"|'([^'\n]+)'|(\S+)))re",
         0,
         {"DB_",    "PASSWORD", "PASS",   "API", "_KEY",        "TOKEN", "X", "1",
          "=",      " ",        "\t",     "\"",  "'",           "v",     "a", "\n",
          "\u00e9", "\u0301",   "\u00ad", "-",   "PRIVATE_KEY", "\u0085"}},
        {"markdownLink",
         Patterns::markdownLink(),
         R"re(\[[^\]\n]*\]\([^)\s]+\))re",
         0,
         {"[", "]", "(", ")", "a", " ", "\n", "[x](y)", "http://z", "[a](", "\t", "\u2003", "\u0085",
          "\U0001F600"}},
        {"email",
         Patterns::email(),
         R"re(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)re",
         0,
         {"a", ".", "@", "-", "_", "%", "+", "1", " ", "com", "é", "ann@x.io"}},
        {"jwt",
         Patterns::jwt(),
         R"re(\beyJ[A-Za-z0-9_-]{8,}\.eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})re",
         0,
         {"eyJ", "abcdefgh", "abc", ".", "-", "_", " ", "x"}},
        {"labeledValue",
         Patterns::labeledValue(),
         R"re(\b(?:[A-Za-z0-9]{1,24}[_.-]){0,3})re"
         R"re((?:passwords?|passwd|pwd|pw|pass(?:phrase|code)?|secrets?|secret[ _-]?key|tokens?|bearer[ _-]?token)re"
         R"re(|api[ _-]?keys?|private[ _-]?key|access[ _-]?keys?|credentials?))re"
         R"re((?:[_.-][A-Za-z0-9]{1,24}){0,3}\b)re"
         R"re(["'*_]{0,2}[ \t]*[:=\x{FF1A}][ \t]*(?:\*\*|__)?[ \t]*(?:\r?\n[ \t]*)?)re"
         R"re((?:"([^"\n]+)"|'([^'\n]+)'|`([^`\n]+)`|(\S+)))re",
         UREGEX_CASE_INSENSITIVE,
         {"PassWord",  "pw",   "api key", "db_",      ".x",          ":",          "=",          "：",
          " ",         "\t",   "**",      "__",       "\r\n",        "\n",         "\"",         "'",
          "`",         "v",    "w x",     "pa\u00df", "\u017Fecret", "to\u212Aen", "a.",         "\u00e9",
          "x1_y2.z3-", "\r",   "\u0301",  "\u00ad",   "*",           "\u2003",     "\U0001F600", "Secret",
          "_KEY",      " key", "-keys",   "bearer",   " Token",      "ACCESS",     "phrase",     "code",
          "s",         "d",    "0",       "-"}},
        {"bearerToken",
         Patterns::bearerToken(),
         R"re(\bBearer[ \t]+([A-Za-z0-9._~+/=-]{16,}))re",
         0,
         {"Bearer", "Bearer ", "\t", " ", "abcdefgh", "x", ".", "=", "-", "\u00e9", "\u0301", "_", "B"}},
        {"prefixedToken",
         Patterns::prefixedToken(),
         R"re(\b(?:sk-[A-Za-z0-9_-]{20,}|(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{16,}|whsec_[A-Za-z0-9]{24,})re"
         R"re(|gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,}|glpat-[A-Za-z0-9_-]{20,})re"
         R"re(|(?:AKIA|ASIA)[A-Z0-9]{16}|xox[abeprs]-[A-Za-z0-9-]{10,}|AIza[A-Za-z0-9_-]{35}|npm_[A-Za-z0-9]{36})re"
         R"re(|hf_[A-Za-z0-9]{30,}|SG\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9_-]{43}|xapp-[A-Za-z0-9-]{10,})re"
         R"re(|ya29\.[A-Za-z0-9_-]{20,}|GOCSPX-[A-Za-z0-9_-]{20,}))re",
         0,
         {"sk-",     "sk_live_",   "ghp_",       "AKIA", "xoxb-", "AIza", "npm_", "hf_",    "SG.",    "ya29.",
          "GOCSPX-", "abcdefghij", "ABCDEFGH12", "_",    "-",     ".",    " ",    "\u00e9", "\u0301", "x"}},
    };
    std::mt19937 random(20240611);
    for (const auto& form : forms) {
        const auto reference = compile(form);
        ASSERT_TRUE(reference);
        std::uniform_int_distribution<size_t> piece(0, form.pieces.size() - 1), length(0, 24);
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (size_t n = length(random); n > 0; --n)
                text += form.pieces[piece(random)];
            ASSERT_EQ(ProtectedText::protect(text, {&form.pattern}), protectWithReference(text, *reference))
                << form.name << " on \"" << text << "\"";
        }
    }
}

TEST(ProtectedText, ConcurrentFirstUseGivesTheSameResults) {
    const std::string texts[] = {"token: abc see https://x.io", "`a` [b](c) @d :e: f@g.hi", "nothing here"};
    std::vector<ProtectedText> expected;
    std::vector<std::vector<ProtectedText>> seen(8);
    {
        std::vector<std::jthread> threads;
        for (auto& results : seen)
            threads.emplace_back([&texts, &results] {
                for (const auto& text : texts) {
                    results.push_back(ProtectedText::protect(text, MessageFormat::markdown));
                    results.push_back(ProtectedText::protectSecrets(text));
                }
            });
    }
    for (const auto& text : texts) {
        expected.push_back(ProtectedText::protect(text, MessageFormat::markdown));
        expected.push_back(ProtectedText::protectSecrets(text));
    }
    for (const auto& results : seen)
        EXPECT_EQ(results, expected);
}

} // namespace
} // namespace corvelle
