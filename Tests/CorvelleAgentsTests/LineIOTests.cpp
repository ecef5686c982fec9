#include "CorvelleAgents/Proxy/LineIO.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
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

// Another process sharing a descriptor may make it non-blocking: a write that finds no room
// waits for the reader, and a read that finds nothing waits for the writer. A time-out set on a
// blocking socket still ends a write that waits too long.
TEST(WriteAll, WaitsOnNonBlockingDescriptorsButNotPastATimeOut) {
    const std::string big(1 << 20, 'n'); // sixteen times what the pipe holds
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int ends[2];
        ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
        for (int fd : ends)
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // Now and then the writer finds the descriptor full and the reader finds it empty.
        std::string received;
        std::thread reader([&] {
            LineReader lines(ends[0]);
            while (auto line = lines.next())
                received += *line;
        });
        EXPECT_TRUE(writeAll(big, ends[1]));
        EXPECT_TRUE(writeAll("\nend", ends[1]));
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        EXPECT_TRUE(received == big + "\nend") << received.size() << " of " << big.size() + 4 << " bytes";
    }

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const timeval limit{0, 1000};
    ASSERT_EQ(::setsockopt(pair[1], SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit), 0);
    EXPECT_FALSE(writeAll(big, pair[1])) << "nobody reads";
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
} // namespace corvelle
