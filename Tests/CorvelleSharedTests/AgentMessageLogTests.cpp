/*
 * Checks the message log against files in throwaway folders and, in the last test, the collection
 * of tool reports. Most log tests follow one path: a log is built over a file, records are added,
 * and the outcome is read from memory, from the raw bytes on disk or through a second log over the
 * same path. Loading is all or nothing, while a failed save leaves the change in memory. The disk
 * refusals run in a forked child that mounts a small file system of its own, records one message
 * and reports through its exit status and its error output.
 */
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "Support/TempDir.h"

#include <QTimeZone>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvelle {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A fixed instant on a whole second. The file holds no fractions of a second, so a record built
// from this date still equals itself after being saved and reloaded.
const QDateTime baseDate = QDateTime(QDate(2026, 12, 14), QTime(9, 0), QTimeZone::utc());

// Each call draws a new identifier, so two records with the same `n` are different records. A test
// that compares whole records has to keep the one it passed in, as the trimming test does with
// `added`.
AgentMessageRecord makeRecord(int n, std::optional<QString> reason = std::nullopt) {
    return AgentMessageRecord{QUuid::createUuid(),       baseDate.addSecs(n),
                              AgentTool::claudeCode,     "Slack",
                              "slack_send_message",      QString("message %1").arg(n),
                              QString("sent %1").arg(n), AgentWire::Outcome::polished,
                              std::move(reason)};
}

QString pathIn(const TempDir& dir, const char* relative) {
    return QString::fromStdString((dir / relative).string());
}

// Builds the JSON by hand instead of through the log, so that loading is checked independently of
// the log's own writing. Identifiers are in lower case, no record has a reason, and the first
// element counts as the newest.
std::string recordsFile(int count) {
    auto array = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        array.push_back({{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"date", "2026-12-14T09:00:00Z"},
                         {"agent", "cursor"},
                         {"connectorName", "Slack"},
                         {"toolName", "send"},
                         {"original", "o" + std::to_string(i)},
                         {"sent", "s" + std::to_string(i)},
                         {"outcome", "unchanged"}});
    return array.dump();
}

// The whole folder chain below the temporary directory is missing at first. Building the log over
// it must give an empty list, and the first record must create the folders as well as the file.
TEST(AgentMessageLog, FirstRecordCreatesTheFolderAndAPrivateFileInTheWrittenForm) {
    TempDir dir;
    const auto file = dir / ".local/share/Corvelle/agent-messages.json";
    AgentMessageLog log(QString::fromStdString(file.string()));
    EXPECT_TRUE(log.records().isEmpty());

    // The date carries both an offset and milliseconds to show what writing does to them:
    // 10:30:05.750 at one hour east becomes 09:30:05Z. The offset is subtracted and the 750 ms are
    // cut off; rounding would have given 09:30:06.
    AgentMessageRecord record{QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}"),
                              QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5, 750), QTimeZone(3600)),
                              AgentTool::vsCode,
                              "Team / Chat",
                              "post",
                              QString::fromUtf8("héllo \"you\""),
                              "hello",
                              AgentWire::Outcome::sentAsWritten,
                              std::nullopt};
    log.record(record);
    // Compared byte for byte, which fixes more than the values: the order of the keys, the
    // upper-case identifier without braces, the slash left unescaped, the accented letter as raw
    // UTF-8, and no `reason` key at all when there is no reason.
    EXPECT_EQ(readFile(file),
              R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":"2026-12-14T09:30:05Z",)"
              R"("agent":"vscode","connectorName":"Team / Chat","toolName":"post",)"
              "\"original\":\"h\xC3\xA9llo \\\"you\\\"\",\"sent\":\"hello\",\"outcome\":\"sentAsWritten\"}]");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask strips the file type bits from the mode. What remains must be read and write for
    // the owner and nothing for others, since the file holds message texts.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Read back to the whole second, with the identifier in either letter case.
    AgentMessageLog reloaded(QString::fromStdString(file.string()));
    ASSERT_EQ(reloaded.records().size(), 1);
    // Everything but the date must come back unchanged, so the expectation is the original record
    // with its date moved to UTC and cut to the second.
    auto expected = record;
    expected.date = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5), QTimeZone::utc());
    EXPECT_EQ(reloaded.records().first(), expected);
}

TEST(AgentMessageLog, RecordsRoundTripNewestFirstWithOrWithoutAReason) {
    TempDir dir;
    const auto path = pathIn(dir, "log.json");
    AgentMessageLog log(path);
    log.record(makeRecord(1, "kept your wording"));
    log.record(makeRecord(2));
    log.record(makeRecord(2)); // no merging, even of equal content
    EXPECT_EQ(log.records().size(), 3);
    EXPECT_EQ(log.records().first().original, "message 2");
    EXPECT_EQ(log.records().last().reason, "kept your wording");
    // A second log over the same path must read what the first holds in memory, in the same order,
    // including one record with a reason and two without.
    EXPECT_EQ(AgentMessageLog(path).records(), log.records());
    // The oldest record pairs "message 1" with "sent 1": the first word differs and the rest is
    // shared, and the comparison yields three pieces.
    EXPECT_EQ(log.records().last().diff().size(), 3);
}

TEST(AgentMessageLog, AnyUndecodablePartEmptiesTheWholeLogAndLeavesTheFile) {
    // Left without its closing brace on purpose, so that a case can append another key before
    // closing the object. Its date has an offset, which lets the accepted cases check the
    // conversion to UTC.
    const std::string good =
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","date":"2026-12-14T09:00:00+02:00","agent":"cursor",)"
        R"("connectorName":"c","toolName":"t","original":"o","sent":"s","outcome":"polished")";
    struct Case {
        const char* name;
        std::string content;
        qsizetype loaded; // -1: the log starts empty
    };
    // Each replacement works on a copy, with the position looked up in the untouched `good`. The
    // "unknown outcome" case puts a valid record before the bad one, which shows that one bad
    // record costs the whole log. "Extra key" shows that unknown keys are ignored, yet "deep
    // nesting" is refused although its 100000 brackets also sit under an unknown key.
    const Case cases[] = {
        {"good", "[" + good + "}]", 1},
        {"reason null", "[" + good + R"(,"reason":null}])", 1},
        {"extra key", "[" + good + R"(,"mood":"calm"}])", 1},
        {"empty array", "[]", 0},
        {"not json", "nope", -1},
        {"object", "{" + good.substr(1) + "}", -1},
        {"unknown outcome",
         "[" + good + "}," + std::string(good).replace(good.find("polished"), 8, "sent") + "}]", -1},
        {"unknown agent", "[" + std::string(good).replace(good.find("cursor"), 6, "Cursor") + "}]", -1},
        {"missing sent", "[" + std::string(good).replace(good.find(R"("sent":"s",)"), 11, "") + "}]", -1},
        {"fractional seconds", "[" + std::string(good).replace(good.find(":00+02:00"), 9, ":00.5Z") + "}]",
         -1},
        {"no zone", "[" + std::string(good).replace(good.find("+02:00"), 6, "") + "}]", -1},
        {"braced id",
         "[" + std::string(good).replace(good.find("0f8f"), 36, "{0f8fad5b-d9cb-469f-a165-70867728950e}") +
             "}]",
         -1},
        {"reason number", "[" + good + R"(,"reason":3}])", -1},
        {"number text", "[" + std::string(good).replace(good.find(R"("o")"), 3, "5") + "}]", -1},
        {"invalid utf8", "[" + good + ",\"reason\":\"\xff\"}]", -1},
        {"NUL and more", "[" + good + "}]" + std::string(1, '\0') + "[" + good + "}]", -1},
        {"a second value", "[" + good + "}] []", -1},
        {"deep nesting",
         "[" + good + R"(,"mood":)" + std::string(100000, '[') + std::string(100000, ']') + "}]", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "log.json", c.content);
        AgentMessageLog log(pathIn(dir, "log.json"));
        // Turns the marker -1 into the size 0. The two differ further down, where the marked cases
        // also check what the next record does to the file.
        EXPECT_EQ(log.records().size(), std::max<qsizetype>(c.loaded, 0));
        // Loading must not write, not even when it understood nothing: the content stays available
        // until something is recorded.
        EXPECT_EQ(readFile(dir / "log.json"), c.content);
        if (c.loaded == 1) {
            // 09:00 at two hours east is 07:00 in UTC.
            EXPECT_EQ(log.records().first().date,
                      QDateTime(QDate(2026, 12, 14), QTime(7, 0), QTimeZone::utc()));
        }
        // After a refused load the log starts from nothing, so the next record replaces the
        // unreadable content with a valid array of one element. The old content is not merged or
        // kept in the file.
        if (c.loaded < 0) {
            log.record(makeRecord(1));
            EXPECT_EQ(nlohmann::json::parse(readFile(dir / "log.json")).size(), 1u);
        }
    }
}

TEST(AgentMessageLog, KeepsTheNewestHundredAndNotifiesTwiceWhenTrimming) {
    TempDir dir;
    writeFile(dir / "log.json", recordsFile(150));
    AgentMessageLog log(pathIn(dir, "log.json"));
    EXPECT_EQ(log.records().size(), 150) << "an oversized file loads whole";
    // With the new record in front, a capacity of 100 leaves room for 99 of the 150 loaded ones,
    // so the oldest 51 must go.
    const auto newestLoaded = log.records().mid(0, 99);
    int notifications = 0;
    QObject::connect(&log, &AgentMessageLog::recordsChanged, [&] { ++notifications; });

    const auto added = makeRecord(1);
    log.record(added);
    // One signal for the insertion and one for the trimming, however many records the trimming
    // removes; here it is 51.
    EXPECT_EQ(notifications, 2);
    ASSERT_EQ(log.records().size(), AgentMessageLog::capacity);
    EXPECT_EQ(log.records().first(), added);
    EXPECT_EQ(log.records().mid(1), newestLoaded);
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "log.json")).size(), 100u);

    // Without a path the log lives in memory alone. It is filled to exactly 100 before the
    // observer is connected, so the signals seen below belong to the 101st record.
    AgentMessageLog small(std::nullopt);
    for (int i = 0; i < 100; ++i)
        small.record(makeRecord(i));
    int smallNotifications = 0;
    QList<qsizetype> seen;
    QObject::connect(&small, &AgentMessageLog::recordsChanged, [&](const QList<AgentMessageRecord>& records) {
        ++smallNotifications;
        seen.append(records.size());
    });
    small.record(makeRecord(100));
    // The sizes come from the signal's argument and show both steps: first the list with the new
    // record, 101 long, then the trimmed one. "message 0" is the record that falls out, which
    // makes "message 1" the last.
    EXPECT_EQ(seen, QList<qsizetype>({101, 100}));
    EXPECT_EQ(small.records().first().original, "message 100");
    EXPECT_EQ(small.records().last().original, "message 1");
}

TEST(AgentMessageLog, ClearEmptiesAndSavesOnlyWithAFile) {
    TempDir dir;
    AgentMessageLog withFile(pathIn(dir, "log.json"));
    withFile.record(makeRecord(1));
    withFile.clear();
    EXPECT_TRUE(withFile.records().isEmpty());
    // Clearing writes an empty array and does not delete the file, so the next start finds a valid
    // log of no records.
    EXPECT_EQ(readFile(dir / "log.json"), "[]");

    AgentMessageLog memoryOnly(std::nullopt);
    memoryOnly.record(makeRecord(1));
    int notifications = 0;
    QObject::connect(&memoryOnly, &AgentMessageLog::recordsChanged, [&] { ++notifications; });
    memoryOnly.clear();
    EXPECT_TRUE(memoryOnly.records().isEmpty());
    EXPECT_EQ(notifications, 1);
}

TEST(AgentMessageLog, FailingToSaveKeepsTheChangeInMemory) {
    TempDir dir;
    // A regular file in the place of a parent folder makes creating the folder fail for root too,
    // which taking away a permission would not.
    writeFile(dir / "blocker", "a file where the folder should be");
    AgentMessageLog log(pathIn(dir, "blocker/log.json"));
    log.record(makeRecord(1));
    EXPECT_EQ(log.records().size(), 1);
    EXPECT_EQ(readFile(dir / "blocker"), "a file where the folder should be");
}

// Ways a disk refuses a write, made real in a mount namespace of the test's own (with a user
// namespace when the test runs without privileges), so nothing outside the test sees them.
enum class Refusal { fullDisk, readOnlyFileSystem, folderWithoutWritePermission };

// Does not create the file, and makes a single `write` call because the kernel accepts an identity
// map only as one write. A short write therefore counts as failure and is not continued.
bool writeAll(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// In a process of one thread: a mount namespace of its own, mounts not shared with the parent.
bool enterPrivateMounts() {
    // Both identifiers are read before `unshare`: inside a new user namespace they show up as the
    // overflow identifier until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root may create a mount namespace directly. Other users need a user namespace with it, which
    // gives them the capability to mount inside, and the kernel refuses that to a process with
    // several threads.
    if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
        return false;
    // The order matters: without privileges the kernel accepts a group map only after `setgroups`
    // has been denied. For user 1000 the map reads "0 1000 1", so identifier 0 inside stands for
    // 1000 outside, for a range of one.
    if (uid != 0 && !(writeAll("/proc/self/setgroups", "deny") &&
                      writeAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                      writeAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
        return false;
    // The copied mounts can still be in shared propagation, in which case a later mount would
    // appear in the parent as well. Marking the whole tree private cuts that tie.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Tries the real sequence, up to mounting a tmpfs, because kernels and containers can forbid any
// step of it. The attempt runs in a child since a process cannot simply undo `unshare`; the mount
// disappears along with the child.
bool privateMountsWork() {
    TempDir dir;
    const pid_t child = ::fork();
    // `_Exit` skips destructors and exit handlers, so the child neither removes the parent's
    // temporary folder nor runs the test framework's shutdown.
    if (child == 0)
        std::_Exit(enterPrivateMounts() && ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") == 0
                       ? 0
                       : 1);
    int status = 0;
    // A failed fork gives -1 and ends the chain before `waitpid`, where -1 would mean any child. A
    // child killed by a signal counts as "does not work".
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Without the capabilities that pass over file modes (root's, or those of a user namespace).
bool dropCapabilities() {
    // This version of the interface splits the capabilities over two 32-bit halves, hence the
    // array of two. Process identifier 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // The kernel checks the effective set, so clearing that one is enough. The other sets go back
    // as `capget` returned them.
    data[0].effective = data[1].effective = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Global because Qt takes a plain function as message handler, which cannot capture anything. Each
// refusal runs in a forked child with its own copy, so the count starts at zero there.
int warnings = 0;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && std::string_view(context.category) == "corvelle.agents")
        ++warnings;
    // The installed handler replaces Qt's own output, so it has to print the message itself. The
    // "category: message" form is what the death test's pattern looks for.
    std::fprintf(stderr, "%s: %s\n", context.category, qPrintable(message));
}

// Prepares the refusal over `folder`, which holds the log file `file`, then records a message:
// exit status 0 when the record stays in memory, the old file is intact and exactly one warning
// was logged.
void recordAgainst(Refusal refusal, const std::filesystem::path& folder, const std::filesystem::path& file) {
    // Exit status 2 keeps a failed preparation apart from status 1, a failed check, when reading a
    // test report. It prints `errno`, so it has to be called right after the call that failed.
    const auto fail = [](const char* why) {
        std::fprintf(stderr, "setting up failed: %s (%s)\n", why, std::strerror(errno));
        std::_Exit(2);
    };
    if (!enterPrivateMounts())
        fail("private mounts");
    // The 64k limit lets the disk be filled in a few writes.
    const char* options = refusal == Refusal::fullDisk ? "size=64k,mode=0700" : "mode=0700";
    // The mount covers the real folder, so the log file has to be written afterwards; one written
    // earlier would be hidden beneath it.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
        fail("mount");
    writeFile(file, recordsFile(2));
    switch (refusal) {
    case Refusal::fullDisk: {
        const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        // Writes blocks until the file system takes no more. A filler that could not be opened
        // ends the loop at once too, and the `errno` check below tells that apart from a full
        // disk.
        while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
        }
        if (errno != ENOSPC)
            fail("filling the disk");
        ::close(filler);
        break;
    }
    case Refusal::readOnlyFileSystem:
        // Remounted after the log file was written, since nothing can be created from here on.
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            fail("read-only remount");
        break;
    case Refusal::folderWithoutWritePermission:
        // Mode 0500 still allows reading and entering the folder but not creating or renaming
        // files in it. A process holding the capability to override file modes would ignore it,
        // which is why the capabilities have to go too.
        if (::chmod(folder.c_str(), 0500) != 0 || !dropCapabilities())
            fail("taking the write permission");
        break;
    }
    // The snapshot and the message handler come after the preparation, so the comparison and the
    // count cover just what the log does.
    const std::string before = readFile(file);
    qInstallMessageHandler(countWarnings);
    AgentMessageLog log(QString::fromStdString(file.string()));
    log.record(makeRecord(1));
    // Two records loaded and one added make three in memory, while the file must still hold the
    // bytes of the two.
    const bool kept = log.records().size() == 3 && readFile(file) == before;
    std::fprintf(stderr, "warnings: %d, kept: %d\n", warnings, int(kept));
    std::_Exit(kept && warnings == 1 ? 0 : 1);
}

class AgentMessageLogRefusalTest : public ::testing::TestWithParam<Refusal> {
protected:
    // The fast style forks and runs the statement directly in the child, where the forking thread
    // is the only one; entering a user namespace depends on that.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(AgentMessageLogRefusalTest, AWriteTheDiskRefusesIsLoggedOnceAndLeavesTheOldFile) {
    // Skips where the system forbids these namespaces, as containers often do, since the refusals
    // could not be produced there.
    if (!privateMountsWork())
        GTEST_SKIP() << "this system gives the test no mount namespace of its own";
    TempDir dir;
    const auto folder = dir / "Corvelle";
    std::filesystem::create_directories(folder);
    // Both conditions must hold: exit status 0 vouches for the record, the file and the single
    // warning, and the pattern checks the text of that warning.
    EXPECT_EXIT(recordAgainst(GetParam(), folder, folder / "agent-messages.json"),
                ::testing::ExitedWithCode(0), "corvelle.agents: cannot write the message log");
}

INSTANTIATE_TEST_SUITE_P(Refusals, AgentMessageLogRefusalTest,
                         ::testing::Values(Refusal::fullDisk, Refusal::readOnlyFileSystem,
                                           Refusal::folderWithoutWritePermission),
                         [](const auto& info) -> std::string {
                             // Test names have to be unique and made of letters, digits and
                             // underscores, so each refusal is spelled out instead of being shown
                             // by its number.
                             switch (info.param) {
                             case Refusal::fullDisk:
                                 return "fullDisk";
                             case Refusal::readOnlyFileSystem:
                                 return "readOnlyFileSystem";
                             case Refusal::folderWithoutWritePermission:
                                 return "folderWithoutWritePermission";
                             }
                             return "";
                         });

TEST(AgentMessageLog, ARecordTheReaderWouldRefuseNeverReachesTheFile) {
    TempDir dir;
    const auto path = pathIn(dir, "log.json");
    AgentMessageLog log(path);
    log.record(makeRecord(1));
    struct Bad {
        const char* why;
        QDateTime date;
    };
    // None of these dates fits the written form with its four-digit year. Since one undecodable
    // record empties the whole log on loading, writing such a date would cost all the good records
    // at the next start.
    for (const Bad& bad :
         {Bad{"invalid date", QDateTime()},
          Bad{"five-digit year", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())},
          Bad{"year before zero", QDateTime(QDate(-1, 1, 1), QTime(0, 0), QTimeZone::utc())}}) {
        SCOPED_TRACE(bad.why);
        auto record = makeRecord(2);
        record.date = bad.date;
        log.record(record);
        EXPECT_EQ(log.records().first(), record) << "kept in memory";
    }
    log.record(makeRecord(3));
    // One good record, three with bad dates and one more good one: memory keeps all five, and the
    // reload below finds the two good ones. The bad ones in the list do not stop later saves.
    ASSERT_EQ(log.records().size(), 5);

    // The next start still finds every record that can be read.
    AgentMessageLog reloaded(path);
    ASSERT_EQ(reloaded.records().size(), 2);
    EXPECT_EQ(reloaded.records()[0].original, "message 3");
    EXPECT_EQ(reloaded.records()[1].original, "message 1");
}

TEST(AgentMessageLog, AFileKeptAsALinkStaysALink) {
    TempDir dir;
    writeFile(dir / "dotfiles/agent-messages.json", recordsFile(1));
    std::filesystem::create_directories(dir / "support");
    // The link's target is relative to the folder of the link, not to the working directory.
    std::filesystem::create_symlink("../dotfiles/agent-messages.json", dir / "support/agent-messages.json");
    AgentMessageLog log(pathIn(dir, "support/agent-messages.json"));
    ASSERT_EQ(log.records().size(), 1);
    log.record(makeRecord(1));
    // Replacing a file by renaming a new one over it would turn the link into a regular file and
    // leave the target stale. The link must survive, and the target must hold the loaded record
    // plus the new one.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "support/agent-messages.json"));
    EXPECT_EQ(
        AgentMessageLog::decode(QByteArray::fromStdString(readFile(dir / "dotfiles/agent-messages.json")))
            ->size(),
        2);
}

TEST(AgentToolsReports, OneReportPerAgentToolAndExactServerName) {
    AgentToolsReports reports;
    int notifications = 0;
    QObject::connect(&reports, &AgentToolsReports::reportsChanged, [&] { ++notifications; });
    // `first` and `second` agree in agent tool and server name, so the later one replaces the
    // earlier. `otherTool` shares the server name but belongs to another agent, so it gets its own
    // entry.
    const AgentWire::ToolsReport first{AgentTool::cursor, "Slack", "slack", {"send"}};
    const AgentWire::ToolsReport second{AgentTool::cursor, "Slack", "slack", {"send", "reply"}};
    const AgentWire::ToolsReport otherTool{AgentTool::claudeCode, "Slack", "slack", {}};
    reports.record(first);
    reports.record(second);
    reports.record(otherTool);
    // Replacing an entry notifies just as adding one does: three signals for two entries.
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(reports.reports().size(), 2u);
    EXPECT_EQ(reports.report(AgentTool::cursor, "Slack"), second);
    EXPECT_EQ(reports.report(AgentTool::claudeCode, "Slack"), otherTool);
    // The lookup distinguishes letter case. The reports do carry "slack" in another field, but
    // that field is not part of the key.
    EXPECT_EQ(reports.report(AgentTool::cursor, "slack"), std::nullopt);
    EXPECT_EQ(reports.report(AgentTool::vsCode, "Slack"), std::nullopt);
    // The key joins agent and server name with a slash. This entry comes first although it was
    // recorded last, as "claude-code" sorts before "cursor".
    EXPECT_EQ(reports.reports().begin()->first, "claude-code/Slack");
}

} // namespace
} // namespace corvelle
