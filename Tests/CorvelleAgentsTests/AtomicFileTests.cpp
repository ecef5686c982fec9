/*
 * Runs AtomicFile on real files in a temporary folder: which names it takes for its own temporary
 * files, which leftovers a write clears away, and where a write through links ends up. Whether a
 * leftover goes depends on its name, kind, age and lock, so age() sets file times back and
 * LockingWriter holds a lock from a forked process. names() then shows what remains in the folder.
 */
#include "CorvelleAgents/System/AtomicFile.h"
#include "Support/TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvelle {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Upper case is part of the pattern. The cleanup test replaces the first character to get several
// distinct names.
const std::string uuid = "0F6B1A52-3C4D-4E5F-8A9B-0C1D2E3F4A5B";

// Gives a file (or link) a modification time that far in the past.
void age(const fs::path& path, std::chrono::seconds by) {
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= by.count();
    times[1] = times[0];
    // Without AT_SYMLINK_NOFOLLOW, ageing a link would change the file it points to instead.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> result;
    for (const auto& entry : fs::directory_iterator(folder))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

// Another process in the middle of a write: it holds the temporary file locked until released.
class LockingWriter {
public:
    // Two pipes keep the processes in step: the child reports over the first whether it got the
    // lock, then waits on the second. The constructor returns after that report, so the lock is
    // already held when locked() gives true. If a pipe can't be made, locked_ stays false.
    explicit LockingWriter(const fs::path& file) {
        int readyPipe[2], releasePipe[2];
        if (::pipe(readyPipe) != 0 || ::pipe(releasePipe) != 0)
            return;
        pid_ = ::fork();
        // The child leaves through _exit, so it neither carries on with the tests nor flushes
        // stdio buffers copied from the parent.
        if (pid_ == 0) {
            ::close(readyPipe[0]);
            ::close(releasePipe[1]);
            int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            // No byte is sent for the release: the read returns 0 once the parent closes its end,
            // and the exit that follows drops the lock.
            if (::write(readyPipe[1], &c, 1) != 1 || ::read(releasePipe[0], &c, 1) < 0)
                ::_exit(1);
            ::_exit(0);
        }
        ::close(readyPipe[1]);
        ::close(releasePipe[0]);
        release_ = releasePipe[1];
        char c = 0;
        locked_ = ::read(readyPipe[0], &c, 1) == 1 && c == 'y';
        ::close(readyPipe[0]);
    }
    ~LockingWriter() { finish(); }

    bool locked() const { return locked_; }
    // Closing has to come before waitpid, which would otherwise wait for a child still blocked in
    // its read. The fields go back to -1, so the destructor can call this again after the test
    // did.
    void finish() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNames) {
    struct Case {
        std::string name;
        bool ours;
    };
    // Each later row departs from the first in one way; substr(1), for example, leaves 35
    // characters where 36 are needed. In the last row the target would be x.mcp.json.
    const Case cases[] = {
        {".mcp.json." + uuid + ".tmp", true},
        {".mcp.json.0f6b1a52-3c4d-4e5f-8a9b-0c1d2e3f4a5b.tmp", false},
        {".mcp.json." + uuid + ".tmp~", false},
        {"mcp.json." + uuid + ".tmp", false},
        {".mcp.json." + uuid.substr(1) + ".tmp", false},
        {".mcp.json.0F6B1A52+3C4D-4E5F-8A9B-0C1D2E3F4A5B.tmp", false},
        {".other.json." + uuid + ".tmp", false},
        {".x.mcp.json." + uuid + ".tmp", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtomicFile::isTemporaryName(c.name, "mcp.json"), c.ours) << c.name;
}

TEST(AtomicFile, NextWriteRemovesOnlyTheAbandonedTemporaryFilesOfItsTarget) {
    TempDir dir;
    const fs::path target = dir / "mcp.json";
    writeFile(target, "old");
    const auto temporary = [&](char first, const std::string& of = "mcp.json") {
        return dir / ("." + of + "." + std::string(1, first) + uuid.substr(1) + ".tmp");
    };
    const auto old = AtomicFile::staleAfter + std::chrono::seconds(5);

    // What killed writers leave: complete or partial files nobody holds.
    for (char first : {'1', '2', '3'}) {
        writeFile(temporary(first), std::string(4096, 'x'));
        age(temporary(first), old);
    }
    // A write in progress in another process, however old its file looks.
    writeFile(temporary('4'), "partial");
    age(temporary('4'), old);
    // The writer opens the file without creating it, so the file has to exist first.
    LockingWriter writer(temporary('4'));
    ASSERT_TRUE(writer.locked());
    // A file just created, not locked yet by its writer.
    writeFile(temporary('5'), "");
    // Not ours to remove: another target's temporary file, a link and a folder under our pattern,
    // a name of another shape.
    writeFile(temporary('6', "other.json"), "x");
    age(temporary('6', "other.json"), old);
    fs::create_symlink(target, temporary('7'));
    age(temporary('7'), old);
    fs::create_directory(temporary('8'));
    age(temporary('8'), old);
    const fs::path lowerCase = dir / ".mcp.json.0f6b1a52-3c4d-4e5f-8a9b-0c1d2e3f4a5b.tmp";
    writeFile(lowerCase, "x");
    age(lowerCase, old);

    AtomicFile::write("new", target, 0644);
    EXPECT_EQ(readFile(target), "new");
    const std::vector<std::string> left{temporary('4').filename(),
                                        temporary('5').filename(),
                                        temporary('6', "other.json").filename(),
                                        temporary('7').filename(),
                                        temporary('8').filename(),
                                        lowerCase.filename(),
                                        "mcp.json"};
    auto expected = left;
    std::sort(expected.begin(), expected.end());
    // Comparing the whole folder also shows that the write left no temporary file of its own.
    EXPECT_EQ(names(dir.path()), expected);

    // Once its writer is gone, the leftover goes at the following write.
    writer.finish();
    // The file still has its old time, so the lock alone had kept it. File '5' is still too young
    // to go.
    AtomicFile::write("newer", target, 0644);
    EXPECT_FALSE(fs::exists(temporary('4')));
    EXPECT_TRUE(fs::exists(temporary('5')));
}

TEST(AtomicFile, WritesThroughSymbolicLinks) {
    TempDir dir;
    writeFile(dir / "dotfiles/settings.json", "old");
    fs::create_directories(dir / "home/.config");
    // A relative link is resolved from its own folder: two levels up from home/.config is the top
    // of the temporary folder.
    fs::create_symlink("../../dotfiles/settings.json", dir / "home/.config/settings.json");
    fs::create_symlink(dir / "home/.config/settings.json", dir / "home/chained.json");
    AtomicFile::write("new", dir / "home/chained.json", 0600);
    EXPECT_TRUE(fs::is_symlink(dir / "home/chained.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "home/.config/settings.json"));
    EXPECT_EQ(readFile(dir / "dotfiles/settings.json"), "new");
    struct stat info {};
    ASSERT_EQ(::stat((dir / "dotfiles/settings.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names(dir / "home/.config"), std::vector<std::string>{"settings.json"});

    // A dangling link gets its target, and stays a link.
    fs::create_symlink(dir / "elsewhere/log.json", dir / "home/log.json");
    // The folder "elsewhere" does not exist yet, so the write has to create it as well.
    AtomicFile::write("created", dir / "home/log.json", 0600);
    EXPECT_TRUE(fs::is_symlink(dir / "home/log.json"));
    EXPECT_EQ(readFile(dir / "elsewhere/log.json"), "created");
}

} // namespace
} // namespace corvelle
