/*
 * Starts a session bus and a keyring daemon for a test and gathers the environment that leads
 * clients to them. A constructor first puts the folders under the root into environment_, then
 * adds the bus address, then may start the keyring. That order matters, because runProgram hands
 * each program the entries gathered so far and nothing else of this process but PATH. The first
 * program that fails leaves its reason in failure_ and ends the set-up. Process ids noted on the
 * way are what the destructor signals.
 */
#include "Support/PrivateSecretService.h"

#include "Support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvelle::testing {

namespace {
// Drops empty lines and keeps a last line without a newline: "a\n\nb" gives "a" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        // Without a final newline, end is text.size(), so start passes the size and the loop
        // stops.
        start = end + 1;
    }
    return result;
}
} // namespace

// The policy lets a client own any name, which the keyring daemon needs to claim its own on this
// bus.
std::string privateBusConfig(const std::filesystem::path& socket) {
    // No <servicedir>: nothing is ever started on demand, so a missing keyring stays missing.
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
           socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

int runProgram(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& env, const std::string& input,
               std::string* output) {
    // Close-on-exec leaves the child only the copies made on descriptors 0 and 1. If it also kept
    // in[1], it would hold its own input open and never see the end of it.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    // The child inherits no other variable, so the user's own bus address and desktop settings do
    // not leak into it unless env names them.
    std::vector<std::string> envStrings;
    if (const char* path = std::getenv("PATH"))
        envStrings.push_back(std::string("PATH=") + path);
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    // These arrays point into the strings, so they are filled only once envStrings is complete: a
    // later push_back could move the strings and leave the pointers dangling.
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopies = argv;
    for (auto& s : argCopies)
        args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of out[1] before reading, or the read loop below would never
    // meet end of file.
    close(in[0]);
    close(out[1]);
    if (spawned == 0 && !input.empty()) {
        const ssize_t written = write(in[1], input.data(), input.size());
        (void)written; // a daemon that did not read its input fails on its own
    }
    // Gives the child end of input, also when there was nothing to write; a program that reads to
    // the end would otherwise wait forever.
    close(in[1]);
    std::string collected;
    char buffer[4096];
    ssize_t n;
    // Reading comes before waitpid, since a child with more output than the pipe holds could not
    // exit until someone reads it. End of file comes once no process holds the write end, which
    // includes any background process the child left with it.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            collected.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    // Checked only here so that the pipe ends are closed on this path too; there is no child to
    // wait for.
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = collected;
    // An exit with 3 gives 3, while death by a signal gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Replaces the whole environment list, so it must run before the bus address is appended.
void PrivateSecretService::prepare(const std::filesystem::path& root) {
    const auto home = root / "home";
    const auto runtime = root / "run";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // Programs that use XDG_RUNTIME_DIR expect a folder that only its owner can enter.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment_ = {{"HOME", home.string()},
                    {"XDG_RUNTIME_DIR", runtime.string()},
                    {"XDG_DATA_HOME", (home / ".local/share").string()},
                    {"XDG_CONFIG_HOME", (home / ".config").string()},
                    {"XDG_CACHE_HOME", (home / ".cache").string()}};
}

PrivateSecretService::PrivateSecretService(const std::filesystem::path& root, Keyring keyring) {
    prepare(root);
    writeFile(root / "bus.conf", privateBusConfig(root / "bus"));
    std::string printed;
    // With --fork the command returns while the bus runs on in the background. Both values are
    // printed to descriptor 1, the address on the first line and the process id on the second.
    if (runProgram({"dbus-daemon", "--config-file=" + (root / "bus.conf").string(), "--print-address=1",
                    "--print-pid=1", "--fork", "--nopidfile"},
                   environment_, {}, &printed) != 0) {
        failure_ = "dbus-daemon did not start";
        return;
    }
    const auto printedLines = lines(printed);
    if (printedLines.size() < 2) {
        failure_ = "dbus-daemon printed no address: " + printed;
        return;
    }
    // The background bus is not the process runProgram started and waited for, so its id has to
    // come from this output.
    busPid_ = static_cast<pid_t>(std::atoi(printedLines[1].c_str()));
    environment_.emplace_back("DBUS_SESSION_BUS_ADDRESS", printedLines[0]);
    // With Keyring::absent failure_ stays empty: a bus without a Secret Service is then the wanted
    // result.
    if (keyring == Keyring::running)
        startKeyring();
}

// busPid_ stays 0 here, so the destructor leaves the caller's bus running.
PrivateSecretService::PrivateSecretService(const std::filesystem::path& root, const std::string& busAddress) {
    prepare(root);
    environment_.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress);
    startKeyring();
}

void PrivateSecretService::startKeyring() {
    // Unlocks (and first creates) the login keyring with a password given on standard input;
    // the command returns once the daemon has started.
    if (runProgram({"gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"}, environment_,
                   "keyring-test-password", nullptr) != 0) {
        failure_ = "gnome-keyring-daemon did not start";
        return;
    }
    keyringStarted_ = true;
    // The daemon claims its bus names just after that; wait until it has.
    if (runProgram({"gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets"}, environment_,
                   {}, nullptr) != 0) {
        failure_ = "the keyring daemon never served the Secret Service";
        return;
    }
    // The daemon has detached itself, so the bus is asked which process owns the name.
    keyringPid_ = secretServicePid();
    if (keyringPid_ <= 0)
        failure_ = "no Secret Service on the private bus";
}

pid_t PrivateSecretService::secretServicePid() const {
    std::string reply;
    runProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                "string:org.freedesktop.secrets"},
               environment_, {}, &reply);
    // A reply holding "uint32 4242" gives 4242: the 7 skips "uint32 " and atoi stops after the
    // digits. Without that text, as when the call failed, the result is 0.
    const auto at = reply.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(reply.c_str() + at + 7));
}

PrivateSecretService::~PrivateSecretService() {
    // The ids must be above 0, because kill with 0 would signal the test's whole process group.
    // The keyring goes first, while its bus is still there.
    if (keyringPid_ > 0)
        kill(keyringPid_, SIGTERM);
    if (busPid_ > 0)
        kill(busPid_, SIGTERM);
}

void PrivateSecretService::applyEnvironment() const {
    for (const char* hint :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        unsetenv(hint);
    // The last argument makes these values replace ones already set in the process.
    for (const auto& [name, value] : environment_)
        setenv(name.c_str(), value.c_str(), 1);
}

// The bytes are compared as they lie on disk, so encoded or encrypted text is not found. A root
// that cannot be opened gives false, and empty bytes match the first regular file.
bool anyFileContains(const std::filesystem::path& root, const std::string& bytes) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && readFile(it->path()).find(bytes) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace corvelle::testing
