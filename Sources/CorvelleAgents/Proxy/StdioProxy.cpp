#include "CorvelleAgents/Proxy/StdioProxy.h"

#include "CorvelleAgents/Proxy/LineIO.h"
#include "CorvelleAgents/Proxy/LineRelay.h"
#include "CorvelleAgents/Proxy/SerialQueue.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace corvelle {

namespace {

using RequestID = ToolCallRewriter::RequestID;

// A count of unfinished work with a wait for zero.
class WorkGroup {
public:
    void enter() {
        std::lock_guard guard(lock_);
        ++pending_;
    }
    void leave() {
        std::lock_guard guard(lock_);
        if (--pending_ == 0)
            empty_.notify_all();
    }
    void wait() {
        std::unique_lock guard(lock_);
        empty_.wait(guard, [&] { return pending_ == 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable empty_;
    std::size_t pending_ = 0;
};

// Set once; waited for with a deadline.
class Flag {
public:
    void set() {
        std::lock_guard guard(lock_);
        isSet_ = true;
        changed_.notify_all();
    }
    // Whether it was set by the deadline.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(lock_);
        return changed_.wait_until(guard, deadline, [&] { return isSet_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool isSet_ = false;
};

// The process the signal handler passes SIGTERM and SIGINT on to; 0 when none.
std::atomic<pid_t> signalTarget{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void passSignalOn(int signal) {
    const int savedErrno = errno;
    if (pid_t target = signalTarget.load(); target > 0)
        ::kill(target, signal);
    errno = savedErrno;
}

constexpr int forwardedSignals[] = {SIGTERM, SIGINT};

// Passes SIGTERM and SIGINT to pid instead of ending this process. Stop forwarding with
// signalTarget = 0 (signals are then swallowed), undo with restoreSignals.
struct SignalForwarding {
    struct sigaction previous[std::size(forwardedSignals)]{};

    explicit SignalForwarding(pid_t pid) {
        signalTarget.store(pid);
        for (std::size_t index = 0; index < std::size(forwardedSignals); ++index) {
            struct sigaction action {};
            action.sa_handler = passSignalOn;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            ::sigaction(forwardedSignals[index], &action, &previous[index]);
        }
    }
    void restoreSignals() {
        signalTarget.store(0);
        for (std::size_t index = 0; index < std::size(forwardedSignals); ++index)
            ::sigaction(forwardedSignals[index], &previous[index], nullptr);
    }
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t index = 0; index < words.size(); ++index)
        text += (index == 0 ? "" : " ") + words[index];
    return text;
}

void closeDescriptor(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Larger pipes to the server let each side move more per wake-up. Linux charges every pipe's
// capacity to its user, whose pipes all shrink to a minimum once they hold a share of the
// system's: with the server relay's own pipe a proxy holds at most 1 MiB, and it leaves the
// agent's pipes as the agent made them.
constexpr int serverPipeSize = 256 * 1024;
static_assert(2 * serverPipeSize + LineRelay::tapSize <= 1 << 20);

struct Launch {
    pid_t pid = -1;
    int childInput = -1;
    int childOutput = -1;
    int error = 0;
};

// Starts the program found on the search path with the proxy's environment, working folder
// and standard error; its standard input and output are new pipes.
Launch launch(const std::vector<std::string>& command) {
    Launch result;
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        result.error = errno;
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            closeDescriptor(fd);
        return result;
    }
    // The default size stays when the system refuses.
    for (int fd : {toChild[1], fromChild[0]})
        ::fcntl(fd, F_SETPIPE_SZ, serverPipeSize);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);

    // The child starts with default handling of the signals this process ignores or
    // catches, and nothing blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT})
        sigaddset(&defaults, signal);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const auto& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    result.error = ::posix_spawnp(&result.pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (result.error != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return result;
    }
    result.childInput = toChild[1];
    result.childOutput = fromChild[0];
    return result;
}

std::int32_t statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 1;
}

// Calls visit(line) for each line of a view of whole lines (the last may lack its line feed).
template <typename Visit> void forEachLine(std::string_view lines, Visit visit) {
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        const size_t length = end == std::string_view::npos ? lines.size() : end + 1;
        visit(lines.substr(0, length));
        lines.remove_prefix(length);
    }
}

} // namespace

struct StdioProxy::State {
    std::vector<std::string> command;
    std::optional<ToolCallRewriter> rewriter;
    Polish polish;
    Report report;
    std::chrono::milliseconds drainLimit;

    // Guards every write to the child's input, its closing, and both identifier sets.
    std::mutex childInputLock;
    int childInput = -1;
    std::optional<DescriptorWriter> childInputWriter;
    std::set<RequestID> heldCalls;
    std::set<RequestID> cancelledCalls;

    SerialQueue sendCalls{"corvelle.agent.send-calls"};
    // Reports that cannot go out at once go one after another on a thread of their own,
    // never holding up traffic; while any waits there, later ones queue behind it.
    SerialQueue reports{"corvelle.agent.reports"};
    std::atomic<size_t> queuedReports = 0;
    WorkGroup heldWork;

    State(std::vector<std::string> command, std::optional<ToolCallRewriter> rewriter, Polish polish,
          Report report, std::chrono::milliseconds drainLimit)
        : command(std::move(command)), rewriter(std::move(rewriter)), polish(std::move(polish)),
          report(std::move(report)), drainLimit(drainLimit) {}

    // Callers hold childInputLock. Failures are ignored: a vanished server must not stop
    // the relay before the server's end is seen.
    void writeLocked(std::string_view line) {
        if (childInput >= 0 && !line.empty())
            childInputWriter->writeAll(line);
    }

    // A polished (or unchanged) send call, unless the agent cancelled it meanwhile.
    void writeToServer(std::string_view line, const ToolCallRewriter::SendCall& unlessCancelled) {
        std::lock_guard guard(childInputLock);
        if (unlessCancelled.id) {
            heldCalls.erase(*unlessCancelled.id);
            if (cancelledCalls.erase(*unlessCancelled.id) > 0)
                return;
        }
        writeLocked(line);
    }

    // The agent's last line, when it ends without a line feed, goes on after every held call:
    // a call written after it would join it on one line.
    void passToServer(std::string_view bytes) {
        if (!bytes.empty() && bytes.back() != '\n')
            heldWork.wait();
        std::lock_guard guard(childInputLock);
        writeLocked(bytes);
    }

    // A cancellation goes on unless it names a call the server has not received; the lines
    // before it go first either way.
    void passToServer(std::string_view before, std::string_view line, const RequestID& unlessCancelling) {
        {
            std::lock_guard guard(childInputLock);
            writeLocked(before);
            if (heldCalls.contains(unlessCancelling)) {
                cancelledCalls.insert(unlessCancelling);
                return;
            }
        }
        passToServer(line);
    }

    static void polishHeldCall(const std::shared_ptr<State>& self, const ToolCallRewriter::SendCall& call) {
        if (call.id) {
            std::lock_guard guard(self->childInputLock);
            if (self->cancelledCalls.erase(*call.id) > 0) {
                self->heldCalls.erase(*call.id);
                return;
            }
        }
        std::optional<AgentWire::PolishReply> reply;
        try {
            reply = self->polish(call.request);
        } catch (...) {
            // A failing polish means no reply: the call goes out as written.
        }
        self->writeToServer(self->rewriter->line(call, reply), call);
    }

    static void hold(const std::shared_ptr<State>& self, ToolCallRewriter::SendCall call) {
        if (call.id) {
            std::lock_guard guard(self->childInputLock);
            self->heldCalls.insert(*call.id);
        }
        self->heldWork.enter();
        try {
            self->sendCalls.async([self, call] {
                polishHeldCall(self, call);
                self->heldWork.leave();
            });
        } catch (const std::system_error&) {
            // No thread to polish on: the call goes out as written, now.
            self->writeToServer(call.line, call);
            self->heldWork.leave();
        }
    }

    // Lines that arrived together go to the server in one write, up to the first line that
    // needs more than passing on (a send call, a cancellation).
    static void relayClient(std::shared_ptr<State> self, int input) {
        LineReader reader(input);
        while (auto lines = reader.nextLines()) {
            // Lines that are told from their bytes to be neither a call nor a cancellation go
            // on as they came, without being cut apart.
            if (!self->rewriter || !self->rewriter->mayHoldSendCallOrCancellation(*lines)) {
                self->passToServer(*lines);
                continue;
            }
            const char* passStart = lines->data();
            forEachLine(*lines, [&](std::string_view line) {
                const std::string_view before(passStart, static_cast<size_t>(line.data() - passStart));
                if (auto call = self->rewriter->sendCall(line)) {
                    self->passToServer(before);
                    hold(self, std::move(*call));
                } else if (auto cancelled = ToolCallRewriter::cancelledRequest(line)) {
                    self->passToServer(before, line, *cancelled);
                } else {
                    return;
                }
                passStart = line.data() + line.size();
            });
            self->passToServer(
                std::string_view(passStart, static_cast<size_t>(lines->data() + lines->size() - passStart)));
        }
        // The server sees the end of its input only after the last held call.
        self->heldWork.wait();
        std::lock_guard guard(self->childInputLock);
        closeDescriptor(std::exchange(self->childInput, -1));
    }

    // Called from the server relay only. A report that goes out without waiting needs no
    // other thread; the rest keep their order on the reports queue.
    static void hand(const std::shared_ptr<State>& self, AgentWire::ToolsReport report) {
        if (self->queuedReports.load() == 0) {
            try {
                if (self->report(report, false))
                    return;
            } catch (...) {
                return;
            }
        }
        ++self->queuedReports;
        try {
            self->reports.async([self, report = std::move(report)] {
                try {
                    self->report(report, true);
                } catch (...) {
                }
                --self->queuedReports;
            });
        } catch (const std::system_error&) {
            // Reports are best effort; traffic goes on.
            --self->queuedReports;
        }
    }

    static void relayServer(std::shared_ptr<State> self, int serverOutput, int output) {
        // The agent gets the bytes as they are read, before any line is inspected, so
        // reporting never delays them.
        DescriptorWriter agent(output);
        LineRelay relay(serverOutput, agent);
        std::optional<ToolsListing> listing;
        if (self->rewriter)
            listing.emplace(*self->rewriter);
        auto inspect = [&](std::string_view line) {
            if (auto report = listing->report(line))
                hand(self, std::move(*report));
        };
        while (auto lines = relay.nextLines()) {
            if (!listing || !ToolCallRewriter::mayHoldToolsPage(*lines))
                continue;
            // A listing mostly arrives alone: the check that reads it finds its end, and the
            // lines after it, if any, are looked at one by one.
            auto [report, length] = listing->reportOnFirstLine(*lines);
            if (report)
                hand(self, std::move(*report));
            if (const auto rest = lines->substr(length);
                !rest.empty() && ToolCallRewriter::mayHoldToolsPage(rest))
                forEachLine(rest, inspect);
        }
        ::close(serverOutput);
    }
};

StdioProxy::StdioProxy(std::vector<std::string> command, std::optional<ToolCallRewriter> rewriter,
                       Polish polish, Report report, std::chrono::milliseconds drainLimit)
    : state_(std::make_shared<State>(std::move(command), std::move(rewriter), std::move(polish),
                                     std::move(report), drainLimit)) {}

StdioProxy::~StdioProxy() = default;

std::int32_t StdioProxy::run(int input, int output) {
    ::signal(SIGPIPE, SIG_IGN);

    Launch child = state_->command.empty() ? Launch{-1, -1, -1, ENOENT} : launch(state_->command);
    if (child.error != 0) {
        std::string message = "corvelle-agent: could not start " + joined(state_->command) + ": " +
                              std::strerror(child.error) + "\n";
        writeAll(message, STDERR_FILENO);
        return launchFailureStatus;
    }

    SignalForwarding forwarding(child.pid);
    {
        std::lock_guard guard(state_->childInputLock);
        state_->childInput = child.childInput;
        state_->childInputWriter.emplace(child.childInput);
    }
    std::thread(State::relayClient, state_, input).detach();
    auto serverDone = std::make_shared<Flag>();
    std::thread([state = state_, serverOutput = child.childOutput, output, serverDone] {
        State::relayServer(state, serverOutput, output);
        serverDone->set();
    }).detach();

    int waitStatus = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child.pid, &waitStatus, 0);
    } while (waited < 0 && errno == EINTR);
    // The pid is free for reuse from here on: signals are swallowed, no longer passed on.
    signalTarget.store(0);

    // The limit bounds waiting for more of the server's output, not handing over what it wrote:
    // it starts again while the agent has not taken what the relay gave it.
    while (!serverDone->waitUntil(std::chrono::steady_clock::now() + state_->drainLimit)) {
        pollfd room{output, POLLOUT, 0};
        if (::poll(&room, 1, 0) != 0)
            break;
    }
    forwarding.restoreSignals();
    return waited < 0 ? 1 : statusOf(waitStatus);
}

} // namespace corvelle
