/*
 * Holds StrictJSON to the verdict of nlohmann-json by giving both the same texts: chosen samples,
 * random edits of a realistic line, and special bytes moved through every offset. Fixed answers
 * are written down for NUL bytes and the nesting limit, where the two may part. The later tests
 * record what scan and scanLine tell a visitor, then read members, elements and strings out of a
 * checked document.
 */
#include "CorvelleAgents/Formats/StrictJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace corvelle {
namespace {

using namespace std::string_literals;

// With exceptions turned off, a failed parse returns a discarded value instead of throwing.
bool nlohmannAccepts(std::string_view text) {
    return !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

// Depth counts the containers and not the value inside: nested(2) gives "[[1]]".
std::string nested(size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(StrictJSON, RefusesWhatNlohmannHalfReads) {
    struct Case {
        const char* name;
        // A std::string, because the rows with a NUL use the s suffix to keep the bytes after it;
        // a plain char pointer would end there.
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"NUL after the value", "{\"mcpServers\":{}}\0{\"x\":"s, false},
        {"NUL after the value and white space", "{}\n\0"s, false},
        {"NUL alone", "\0"s, false},
        {"NUL inside a string", "\"a\0b\""s, false},
        {"escaped NUL inside a string", R"("a\u0000b")", true},
        {"text after the value", "{} x", false},
        {"a second value", "{}{}", false},
        {"white space around the value", " \r\n\t{}\n ", true},
        {"nesting at the limit", nested(StrictJSON::maxDepth), true},
        {"nesting past the limit", nested(StrictJSON::maxDepth + 1), false},
        {"objects past the limit", std::string(StrictJSON::maxDepth + 1, '{'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrictJSON::isValid(c.text), c.valid) << c.name;
        EXPECT_EQ(StrictJSON::parse(c.text).has_value(), c.valid) << c.name;
    }
    // What nlohmann-json itself makes of the first case: the tail is silently dropped.
    EXPECT_TRUE(nlohmannAccepts("{\"mcpServers\":{}}\0{\"x\":"s));
}

// Everything else is judged exactly as nlohmann-json judges it.
TEST(StrictJSON, AgreesWithNlohmannOnEverythingElse) {
    // No expected results are listed, since nlohmann-json supplies them. The long numbers probe
    // the range of a double: 1e309 and 320 nines lie beyond its largest value, about 1.8e308, and
    // are refused, while 300 nines still fit.
    const std::vector<std::string> samples = {
        "",
        " ",
        "{",
        "}",
        "[]",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "[1 2]",
        "tru",
        "true",
        "truex",
        "nul",
        "null",
        "false",
        "-",
        "-0",
        "01",
        "1.",
        ".5",
        "1.5",
        "1e",
        "1e+",
        "1E-7",
        "-1.5e300",
        "1e309",
        "-1e309",
        "1e-400",
        "123456789012345678901234567890",
        std::string(320, '9'),
        std::string(300, '9') + ".5",
        "\"\\u00e9\"",
        "\"\\u00G9\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"\\x\"",
        "\"\\/\"",
        "\"\t\"",
        "\"\x7f\"",
        "\"\xc3\xa9\"",
        "\"\xc3\"",
        "\"\xc0\x80\"",
        "\"\xe0\x80\x80\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xff\"",
        "\xef\xbb\xbf{}",
        "\xef\xbb{}",
        "\xef{}",
        "{}\xef\xbb\xbf",
        "\xc3\xa9",
        "[\"a\",{\"b\":[null,true,false,-0.0e-0]}]",
        "{\"\":\"\"}",
        "{\"a\":{\"a\":{}}}",
        "\"unterminated",
        "[\"a\"",
        "{\"a\":",
        "{\"a\"",
        "/* c */ {}",
        "{} // c",
        "[1,2,3]\n",
    };
    for (const auto& text : samples)
        EXPECT_EQ(StrictJSON::isValid(text), nlohmannAccepts(text)) << text;

    // Mutations of a realistic line: deleted, inserted and replaced bytes.
    const std::string line =
        R"({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"slack_post_message",)"
        R"("arguments":{"channel_id":"C1","text":"Caf\u00e9 \ud83d\ude00 \"q\" é ☕","n":[1.5e3,-0,true,null]}}})";
    // Besides punctuation, digits and letters of escapes and literals, this holds the single bytes
    // of multi-byte characters, so an edit can leave broken UTF-8 behind.
    const std::string alphabet = "{}[]\":,\\ufe0123456789.-+ \t\r\ntrnul\xc3\xa9\xf0\x9f\x98\x80\x7f\x01";
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20240607);
    for (int round = 0; round < 8000; ++round) {
        std::string text = line;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int edit = 0; edit < edits; ++edit) {
            // May equal text.size(), which lets an insertion append. There is no byte to delete or
            // replace at that place, so those two edits check for it and leave the text alone.
            const size_t at = random() % (text.size() + 1);
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, byte);
                break;
            default:
                if (at < text.size())
                    text[at] = byte;
            }
        }
        ASSERT_EQ(StrictJSON::isValid(text), nlohmannAccepts(text)) << text;
    }
}

// The checker reads strings sixteen bytes at a time and takes compact punctuation by a short
// way: every place of a special byte in a long string, and white space at each place between
// tokens, is judged as nlohmann-json judges it.
TEST(StrictJSON, AgreesWithNlohmannAtEveryPlace) {
    const std::string specials[] = {
        "\"",  "\\\"", "\\n", "\\u00e9", "\\ud83d\\ude00", "\\ud83d", "\\x", "\\", "\t", "\n",
        "\x01", "\x7f", "\xc3\xa9", "\xc3", "\xe2\x98\x95", "\xe2\x98", "\xc0\xaf", "\xed\xb0\x80",
        "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80", "\xff",
    };
    for (const auto& special : specials) {
        for (size_t at = 0; at <= 40; ++at) {
            // The filler adds up to 40 bytes, so the special bytes pass through more than two
            // blocks of sixteen and across their borders. Neighbours matter too: a lone backslash
            // forms the valid escape \b while a b follows it, but at 40 it escapes the closing
            // quote and leaves the string open.
            const std::string text = "[\"" + std::string(at, 'a') + special + std::string(40 - at, 'b') + "\"]";
            ASSERT_EQ(StrictJSON::isValid(text), nlohmannAccepts(text)) << at << " " << text;
        }
    }
    const std::string compact = R"({"a":[1,"x",{"b":null}],"c":{}})";
    for (size_t at = 0; at <= compact.size(); ++at) {
        // Space, tab, carriage return and line feed are white space in JSON; the vertical tab and
        // the slash are not. Inside a string the picture changes: a space or slash is plain text
        // there, while raw control characters are refused.
        for (const char* blank : {" ", "\t\r\n", "\x0b", "/"}) {
            std::string text = compact;
            text.insert(at, blank);
            ASSERT_EQ(StrictJSON::isValid(text), nlohmannAccepts(text)) << text;
        }
    }
}

// Writes down what a scan tells, one word per event.
class RecordingVisitor : public StrictJSON::Visitor {
public:
    // Only begin is told the kind, so an array closes with "}" in the record as well: "[ 1 { } }"
    // is an array that holds 1 and an object.
    void begin(StrictJSON::Kind kind) override { told += kind == StrictJSON::Kind::object ? "{ " : "[ "; }
    void end() override { told += "} "; }
    // Keys and scalars are recorded as the scan hands them over, with the quotes still on.
    void key(std::string_view quotedKey) override { told += std::string(quotedKey) + ": "; }
    void scalar(std::string_view value) override { told += std::string(value) + " "; }
    std::string told;
};

// Containers that open deeper than the visited depth are told as they begin and end, and
// what they hold is still checked.
TEST(StrictJSON, ScanTellsDownToTheVisitedDepth) {
    const std::string document = R"({"a":[1,{"b":[2]}],"c":3})";
    // At depth 1 the members of the root are told, but the array under "a" shows up as a bare "[
    // }". At depth 2 its 1 appears too, and the object inside it is the one left bare.
    const std::pair<size_t, std::string> cases[] = {
        {0, "{ } "},
        {1, R"({ "a": [ } "c": 3 } )"},
        {2, R"({ "a": [ 1 { } } "c": 3 } )"},
        {3, R"({ "a": [ 1 { "b": [ } } } "c": 3 } )"},
        {StrictJSON::maxDepth, R"({ "a": [ 1 { "b": [ 2 } } } "c": 3 } )"},
    };
    for (const auto& [depth, told] : cases) {
        RecordingVisitor visitor;
        EXPECT_TRUE(StrictJSON::scan(document, visitor, depth)) << depth;
        EXPECT_EQ(visitor.told, told) << depth;
        RecordingVisitor invalid;
        // The stray comma sits in the fourth container down, so the scan must refuse it even at
        // depth 0, where nothing inside the root is told.
        EXPECT_FALSE(StrictJSON::scan(R"({"a":[1,{"b":[2,]}],"c":3})", invalid, depth)) << depth;
    }
}

// A line's check ends at its first line feed, which JSON allows between tokens but a line may
// not hold: the first line alone decides, and its length comes from the same pass, valid or not.
TEST(StrictJSON, ScanLineChecksTheFirstLineAlone) {
    // The \n in this raw string is a JSON escape of two characters, not a line feed, so the
    // document is a single line until the loop below splits it.
    const std::string document = R"( {"a" : [1, -2.5e3, "x\n\"y"], "b":{"c":null,"d":true}} )";
    std::vector<std::string> texts = {
        R"({"a":1})"
        "\n{\"b\":2}\n",
        R"({"a":1} {"b":2})"
        "\n",
        R"({"a":1})"
        "\nnot json",
        "\n{}\n",
        "{}\r\n",
        "\"text\"",
        "\xef\xbb\xbf[1]\n[",
        "",
    };
    // The document with a line feed at every place, and with what follows a line feed broken.
    for (size_t at = 0; at <= document.size(); ++at) {
        texts.push_back(document.substr(0, at) + "\n" + document.substr(at));
        // The added bracket spoils what follows the feed, so a check that read on past the first
        // line would give itself away.
        texts.push_back(document.substr(0, at) + "\n]" + document.substr(at));
    }
    for (const auto& text : texts) {
        const size_t feed = text.find('\n');
        // The feed belongs to the line and to its length: {"a":1} with its feed counts 8. As
        // trailing white space it does not make the line invalid.
        const std::string firstLine = feed == std::string::npos ? text : text.substr(0, feed + 1);
        RecordingVisitor visitor;
        const auto line = StrictJSON::scanLine(text, visitor);
        EXPECT_EQ(line.isValid, StrictJSON::isValid(firstLine)) << text;
        EXPECT_EQ(line.length, firstLine.size()) << text;
        RecordingVisitor wholeLine;
        // The scan in this condition also fills wholeLine. Events are compared for valid lines,
        // where both passes run to the end.
        if (line.isValid && StrictJSON::scan(firstLine, wholeLine)) {
            EXPECT_EQ(visitor.told, wholeLine.told) << text;
        }
    }
}

TEST(StrictJSON, ReadsValuesInPlace) {
    const std::string document =
        "\xef\xbb\xbf"s +
        R"( {"a" : 1, "b":{"c":[1, "x]", {"d":"}"}]}, "\u0061":"second a", "e":"t\\n\"\u00e9\ud83d\ude00" } )";
    ASSERT_TRUE(StrictJSON::isValid(document));
    // Both the byte order mark and the spaces around the value have to go, as kindOf is then asked
    // about the object itself.
    const auto root = StrictJSON::trimmed(document);
    EXPECT_EQ(StrictJSON::kindOf(root), StrictJSON::Kind::object);

    const auto members = StrictJSON::members(root);
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[0].value, "1");
    EXPECT_EQ(members[2].key, "a") << "escaped keys are decoded";
    EXPECT_EQ(StrictJSON::lastMember(root, "a"), R"("second a")");
    EXPECT_EQ(StrictJSON::memberCount(root, "a"), 2u);
    EXPECT_EQ(StrictJSON::lastMember(root, "z"), std::nullopt);

    const auto b = *StrictJSON::lastMember(root, "b");
    const auto c = *StrictJSON::lastMember(b, "c");
    // The value is the raw text of the document. The "]" and "}" inside its strings must not be
    // taken for the end of a container.
    EXPECT_EQ(c, R"([1, "x]", {"d":"}"}])");
    const auto elements = StrictJSON::elements(c);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1], R"("x]")");
    EXPECT_EQ(StrictJSON::kindOf(elements[2]), StrictJSON::Kind::object);
    EXPECT_TRUE(StrictJSON::elements("[ ]").empty());
    EXPECT_TRUE(StrictJSON::members("{ }").empty());

    // The two backslashes before n decode to one backslash and a letter n, not to a line feed, and
    // the surrogate pair becomes one code point.
    EXPECT_EQ(StrictJSON::decodedString(*StrictJSON::lastMember(root, "e")), "t\\n\"\u00e9\U0001F600");
    // Only white space between tokens goes: "b c" keeps its space and 1.50E+3 its spelling, which
    // parsing and writing the number again would lose.
    EXPECT_EQ(StrictJSON::compacted(R"({ "a" : [ 1 , "b c" ] ,"d":1.50E+3 })"),
              R"({"a":[1,"b c"],"d":1.50E+3})");
}

} // namespace
} // namespace corvelle
