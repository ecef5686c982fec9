#include "CorvelleAgents/Proxy/LineRelay.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

enum class End { pipe, socket, appendingFile };

// A connected pair of descriptors of this kind, read end first; an appending file (which
// takes no moved bytes) is one descriptor opened twice.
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
    std::string lines;  // everything the relay gave out
    std::string passed; // what reached the destination
};

enum class Mode { all, chosen };

// Writes the pieces into the source from another thread and relays them to the destination:
// everything, or the lines not starting with '#'. With `nonBlocking`, the relay's ends of both
// are non-blocking, as another process sharing them may make them.
Relayed relay(const std::vector<std::string>& pieces, Mode mode, End sourceKind, End destinationKind,
              bool nonBlocking) {
    const auto [sourceOut, sourceIn] = openEnds(sourceKind);
    const auto [destinationOut, destinationIn] = openEnds(destinationKind);
    if (nonBlocking)
        for (int fd : {sourceOut, destinationIn})
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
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
        // Chosen lines are read and written as the proxy's agent side does.
        std::optional<LineRelay> relay;
        std::optional<LineReader> reader;
        if (mode == Mode::all)
            relay.emplace(sourceOut, destination);
        else
            reader.emplace(sourceOut);
        while (auto lines = relay ? relay->nextLines() : reader->nextLines()) {
            result.lines += *lines;
            std::string_view rest = mode == Mode::chosen ? *lines : std::string_view();
            while (!rest.empty()) {
                const size_t length = std::min(rest.find('\n'), rest.size() - 1) + 1;
                const auto line = rest.substr(0, length);
                if (line.front() != '#') {
                    EXPECT_TRUE(destination.writeAll(line));
                }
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

// Every byte, or exactly the chosen lines, reach the destination whatever the ends are: bytes
// moved on by the kernel from pipe to pipe or socket, and read and written wherever they cannot
// be (no pipe at the source, a file that takes no moved bytes). Ends made non-blocking are
// waited for, never given up on.
TEST(LineRelay, PassesOnExactlyTheChosenBytes) {
    const std::string big(200000, 'x'); // more than the source pipe holds
    // Short lines over several pipefuls: reads end a few bytes into a line.
    std::string shortLines;
    for (int index = 0; shortLines.size() < 300000; ++index)
        shortLines += (index % 3 == 0 ? "#" : "") + std::to_string(index) + std::string(90, '.') + "\n";
    const std::vector<std::vector<std::string>> streams = {
        {"a\n#b\nc\n"},
        {"one\n#tw", "o\nthr", "ee\n#four", "\nlast"},
        {"#" + big.substr(0, 100000), big.substr(100000) + "\n" + big + "\nx\n", "#tail"},
        {shortLines},
        {},
    };
    for (const bool nonBlocking : {false, true}) {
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
                                      std::to_string(all.size()) + " bytes" +
                                      (nonBlocking ? ", non-blocking" : "");
                    const auto everything = relay(pieces, Mode::all, source, destination, nonBlocking);
                    EXPECT_EQ(everything.lines, all) << name;
                    EXPECT_TRUE(everything.passed == all) << name;
                    const auto some = relay(pieces, Mode::chosen, source, destination, nonBlocking);
                    EXPECT_EQ(some.lines, all) << name;
                    EXPECT_TRUE(some.passed == chosen) << name;
                }
            }
        }
    }
}

} // namespace
} // namespace corvelle
