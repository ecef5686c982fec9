#include "CorvelleAgents/Proxy/LineIO.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

// Writes the pieces into a pipe from another thread, one write each, then closes it; returns
// every line the reader gives until it gives nothing.
std::vector<std::string> linesThroughPipe(const std::vector<std::string>& pieces) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        for (const auto& piece : pieces)
            EXPECT_TRUE(writeAll(piece, ends[1]));
        ::close(ends[1]);
    });
    LineReader reader(ends[0]);
    std::vector<std::string> lines;
    while (auto line = reader.next())
        lines.push_back(*line);
    EXPECT_EQ(reader.next(), std::nullopt) << "nothing stays nothing";
    writer.join();
    ::close(ends[0]);
    return lines;
}

TEST(LineReader, CutsStreamsIntoLines) {
    const std::string big(200000, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"last line without line feed", {"a\nb"}, {"a\n", "b"}},
        {"empty input", {}, {}},
        {"two line feeds", {"\n\n"}, {"\n", "\n"}},
        {"lines split across writes", {"one\ntw", "o\nthr", "ee\n"}, {"one\n", "two\n", "three\n"}},
        {"long line over several reads",
         {big.substr(0, 70000), big.substr(70000, 70000), big.substr(140000) + "\nta", "il"},
         {big + "\n", "tail"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesThroughPipe(c.pieces), c.lines) << c.name;
}

TEST(LineReader, TreatsReadErrorsAsEndOfInput) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    LineReader reader(ends[1]); // closed: every read fails
    EXPECT_EQ(reader.next(), std::nullopt);
    ::close(ends[0]);
}

TEST(WriteAll, WritesEverythingOrReportsFailure) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_TRUE(writeAll("", ends[1]));
    const std::string big(300000, 'z'); // larger than the pipe holds: several writes
    std::thread writer([&] {
        EXPECT_TRUE(writeAll(big, ends[1]));
        ::close(ends[1]);
    });
    LineReader reader(ends[0]);
    EXPECT_EQ(reader.next(), big) << "the empty write added nothing";
    writer.join();
    ::close(ends[0]);

    // A socket whose peer left fails with an error rather than a SIGPIPE.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    EXPECT_FALSE(writeAll("lost\n", pair[0]));
    ::close(pair[0]);
}

// All complete lines of what has arrived come out together, for one write.
TEST(LineReader, GivesOutEveryCompleteLineAtOnce) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    LineReader reader(ends[0]);
    ASSERT_TRUE(writeAll("a\nbb\nc", ends[1]));
    EXPECT_EQ(reader.nextLines(), "a\nbb\n");
    ASSERT_TRUE(writeAll("c\n\nd", ends[1]));
    EXPECT_EQ(reader.nextLines(), "cc\n\n");
    ::close(ends[1]);
    EXPECT_EQ(reader.nextLines(), "d") << "the last line without its line feed";
    EXPECT_EQ(reader.nextLines(), std::nullopt);
    ::close(ends[0]);
}

enum class End { pipe, socket, appendingFile };

// A connected pair of descriptors of this kind, read end first; an appending file (which
// takes no spliced bytes) is one descriptor opened twice.
std::pair<int, int> openEnds(End kind) {
    int ends[2] = {-1, -1};
    if (kind == End::pipe)
        EXPECT_EQ(::pipe(ends), 0);
    else if (kind == End::socket)
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    else {
        char path[] = "/tmp/corvelle-lineio-XXXXXX";
        ends[1] = ::mkstemp(path);
        ::fcntl(ends[1], F_SETFL, O_APPEND);
        ends[0] = ::open(path, O_RDONLY);
        std::filesystem::remove(path);
    }
    return {ends[0], ends[1]};
}

std::string readToEnd(int descriptor) {
    std::string all;
    char chunk[65536];
    for (ssize_t count; (count = ::read(descriptor, chunk, sizeof chunk)) > 0;)
        all.append(chunk, static_cast<size_t>(count));
    return all;
}

struct Relayed {
    std::string lines;  // everything the reader gave out
    std::string passed; // what reached the destination
};

// Writes the pieces into the source from another thread and relays them to the destination:
// with Mode::passAll everything; with Mode::choose the lines not starting with '#'.
Relayed relay(const std::vector<std::string>& pieces, LineReader::Mode mode, End sourceKind, End destinationKind) {
    const auto [sourceOut, sourceIn] = openEnds(sourceKind);
    const auto [destinationOut, destinationIn] = openEnds(destinationKind);
    std::thread writer([&, sourceIn = sourceIn] {
        for (const auto& piece : pieces)
            EXPECT_TRUE(writeAll(piece, sourceIn));
        ::close(sourceIn);
    });
    std::string passed;
    std::thread drain([&, destinationOut = destinationOut] {
        if (destinationKind != End::appendingFile)
            passed = readToEnd(destinationOut);
    });
    Relayed result;
    {
        DescriptorWriter destination(destinationIn);
        std::optional<LineReader> reader;
        if (mode == LineReader::Mode::passAll)
            reader.emplace(sourceOut, destination);
        else
            reader.emplace(sourceOut, mode);
        while (auto lines = reader->nextLines()) {
            result.lines += *lines;
            std::string_view rest = mode == LineReader::Mode::choose ? *lines : std::string_view();
            while (!rest.empty()) {
                const size_t length = std::min(rest.find('\n'), rest.size() - 1) + 1;
                const auto line = rest.substr(0, length);
                if (line.front() == '#')
                    reader->passOver(line);
                else
                    EXPECT_TRUE(reader->passOn(line, destination));
                rest.remove_prefix(length);
            }
        }
    }
    writer.join();
    if (destinationKind == End::appendingFile) {
        drain.join();
        passed = readToEnd(destinationOut);
    } else {
        ::close(destinationIn);
        drain.join();
    }
    if (destinationKind == End::appendingFile)
        ::close(destinationIn);
    ::close(destinationOut);
    ::close(sourceOut);
    result.passed = passed;
    return result;
}

// Bytes read through a pipe of the reader's own stay in the source until passed on or over;
// wherever the kernel cannot move them (no pipe on one side) they are read and written, with
// the same result.
TEST(LineReader, PassesOnExactlyTheChosenBytes) {
    const std::string big(200000, 'x'); // more than the source pipe holds
    const std::vector<std::vector<std::string>> streams = {
        {"a\n#b\nc\n"},
        {"one\n#tw", "o\nthr", "ee\n#four", "\nlast"},
        {"#" + big.substr(0, 100000), big.substr(100000) + "\n" + big + "\nx\n", "#tail"},
        {},
    };
    for (const auto source : {End::pipe, End::socket}) {
        for (const auto destination : {End::pipe, End::socket, End::appendingFile}) {
            for (const auto& pieces : streams) {
                std::string all;
                for (const auto& piece : pieces)
                    all += piece;
                std::string chosen;
                for (size_t at = 0; at < all.size();) {
                    const size_t length = std::min(all.find('\n', at), all.size() - 1) + 1 - at;
                    if (all[at] != '#')
                        chosen += all.substr(at, length);
                    at += length;
                }
                const auto name = std::to_string(static_cast<int>(source)) + "->" +
                                  std::to_string(static_cast<int>(destination)) + " " +
                                  std::to_string(all.size()) + " bytes";
                const auto everything = relay(pieces, LineReader::Mode::passAll, source, destination);
                EXPECT_EQ(everything.lines, all) << name;
                EXPECT_TRUE(everything.passed == all) << name;
                const auto some = relay(pieces, LineReader::Mode::choose, source, destination);
                EXPECT_EQ(some.lines, all) << name;
                EXPECT_TRUE(some.passed == chosen) << name;
            }
        }
    }
}

} // namespace
} // namespace corvelle
