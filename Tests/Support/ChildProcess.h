#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace corvelle::testing {

// A program started with pipes on its standard input and output and its standard error
// in a file. Waits are bounded by limits that only keep a broken build from hanging.
class ChildProcess {
public:
    static constexpr std::chrono::seconds safetyNet{30};

    // `environment` adds or replaces variables of this process's environment.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {});
    // Kills the program if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // False when the program no longer reads its input.
    bool write(std::string_view bytes);
    void closeInput();
    // Stops reading: the program's next write to standard output fails with a broken pipe.
    void closeOutput();

    // The next line of standard output with its line feed (the last one may have none), or
    // nothing at the end of output or at the limit.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = safetyNet);
    // Everything until standard output closes (bounded by the limit).
    std::string readRest(std::chrono::milliseconds limit = safetyNet);

    // Reads standard output to its end, then reaps the program: its wait status, or nothing
    // when it had to be killed at the limit.
    std::optional<int> wait(std::chrono::milliseconds limit = safetyNet);
    // The exit status, or -1 when it did not exit normally.
    std::optional<int> exitStatus(std::chrono::milliseconds limit = safetyNet);

    std::string errorOutput() const;

private:
    // False at the end of output or at the deadline.
    bool readMore(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::filesystem::path errorFile_;
    std::string buffered_;
    bool isOutputClosed_ = false;
    std::optional<int> waitStatus_;
    bool wasKilled_ = false;
};

} // namespace corvelle::testing
