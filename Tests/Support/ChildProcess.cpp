/*
 * Starts a program with posix_spawn and talks to it over two pipes, its standard error going to a
 * temporary file. Output comes in through readMore(), which appends to buffered_; readLine() takes
 * lines off the front and readRest() takes all that is left. wait() drains the output before it
 * reaps, so a program blocked on a full pipe can finish, and what it drained stays in the buffer
 * for later reads.
 */
#include "Support/ChildProcess.h"

#include "Support/TempDir.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace corvelle::testing {

namespace {
// Together with the process id, keeps the error files of several children apart.
std::atomic<unsigned> errorFileCounter{0};
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    // The pipes stay open across a failed write, which must not end the test.
    std::signal(SIGPIPE, SIG_IGN);

    // Inherited variables that the caller overrides are left out: with HOME=/x in `environment`,
    // the inherited HOME entry is skipped here and HOME=/x is added below.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable(*entry);
        auto name = variable.substr(0, variable.find('='));
        if (!environment.contains(std::string(name)))
            variables.emplace_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);

    errorFile_ = std::filesystem::temp_directory_path() /
                 ("cvt-stderr." + std::to_string(::getpid()) + "." + std::to_string(errorFileCounter++));

    // O_CLOEXEC keeps these four descriptors out of the program; the dup2 copies on 0 and 1 lack
    // the flag and survive. Had it inherited toChild[1], it would never see the end of its input.
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so the SIG_IGN set above would otherwise pass
    // to the program.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // argv and envp point into these strings, which must stay unchanged until posix_spawn returns.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int error = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Only this side's ends are kept: with fromChild[1] still open here, output_ would never reach
    // its end.
    input_ = toChild[1];
    output_ = fromChild[0];
    if (error != 0)
        throw std::runtime_error("cannot start " + program.string());
}

ChildProcess::~ChildProcess() {
    // Once reaped, the process id may belong to another process, so it must not be signalled.
    if (!waitStatus_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeInput();
    if (output_ >= 0)
        ::close(output_);
    std::error_code ignored;
    std::filesystem::remove(errorFile_, ignored);
}

bool ChildProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part: if 60 of 100 bytes go, the next round sends the other 40.
        ssize_t count = ::write(input_, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

void ChildProcess::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

void ChildProcess::closeOutput() {
    if (output_ >= 0)
        ::close(output_);
    output_ = -1;
    isOutputClosed_ = true;
}

bool ChildProcess::readMore(std::chrono::steady_clock::time_point deadline) {
    if (isOutputClosed_)
        return false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // When the program closes its output, poll reports the hang-up unasked, and the read then
        // returns 0, which marks the end.
        pollfd readable{output_, POLLIN, 0};
        int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char chunk[65536];
        ssize_t count = ::read(output_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            isOutputClosed_ = true;
            return false;
        }
        buffered_.append(chunk, static_cast<size_t>(count));
        return true;
    }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end + 1);
            buffered_.erase(0, end + 1);
            return line;
        }
        if (!readMore(deadline))
            break;
    }
    // An unfinished line is handed out only once output has closed; at the limit it stays buffered
    // for the next call.
    if (isOutputClosed_ && !buffered_.empty())
        return std::exchange(buffered_, {});
    return std::nullopt;
}

std::string ChildProcess::readRest(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (readMore(deadline)) {
    }
    return std::exchange(buffered_, {});
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    // A process can be reaped only once, so later calls answer from the stored result.
    if (waitStatus_)
        return wasKilled_ ? std::nullopt : waitStatus_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (readMore(deadline)) {
    }
    bool killed = false;
    if (!isOutputClosed_) {
        ::kill(pid_, SIGKILL);
        killed = true;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waitStatus_ = status;
    wasKilled_ = killed;
    if (killed)
        return std::nullopt;
    return status;
}

std::optional<int> ChildProcess::exitStatus(std::chrono::milliseconds limit) {
    auto status = wait(limit);
    if (!status)
        return std::nullopt;
    // The wait status is encoded: exit(3) comes back as 3 through WEXITSTATUS, while death by a
    // signal gives -1.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string ChildProcess::errorOutput() const {
    return readFile(errorFile_);
}

} // namespace corvelle::testing
