/*
 * Brings up the daemons in order of need: the session bus, then the X server, then the
 * accessibility launcher and window manager, which need the addresses of the first two. The bus
 * and X server report theirs through a pipe on descriptor 3; the other two are polled until they
 * answer. The constructor stops at the first problem and records it as text, so a half-started
 * desktop is still a whole object whose destructor stops what did start. The process groups, zero
 * when unused, are what ties starting to stopping.
 */
#include "Support/PrivateDesktop.h"

#include "Support/PrivateSecretService.h"
#include "Support/SuiteEnd.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace corvelle::testing {

namespace {

using Clock = std::chrono::steady_clock;

// A name with a slash is tested as it stands, as posix_spawnp() would take it; other names are
// looked for in each PATH folder.
bool isExecutable(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" start goes 0, 3, 6 and the loop ends past the size of 5; moving one beyond the
    // end after the last entry is what stops it.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        const std::string candidate = paths.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// One line from a descriptor, or nothing at the deadline or the end of input.
std::optional<std::string> readLine(int fd, Clock::time_point deadline) {
    std::string line;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd entry{fd, POLLIN, 0};
        // Waits at most a second at a time; a timeout or a signal leads back to the deadline check
        // above.
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char c;
        // One byte at a time, so nothing after the newline is taken from the descriptor. A closed
        // writing end also wakes poll(), and read() then gives 0.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of input, text without a newline still counts as a line.
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

} // namespace

PrivateDesktop::PrivateDesktop(Options options) : options_(std::move(options)) {
    std::vector<std::string> needed{"dbus-daemon", "Xvfb"};
    if (options_.accessibility)
        needed.push_back("/usr/libexec/at-spi-bus-launcher");
    if (options_.windowManager)
        needed.push_back("openbox");
    for (const auto& program : needed) {
        if (!isExecutable(program)) {
            skipReason_ = program + " is not installed (scripts/install-deps installs it)";
            return;
        }
    }
    for (const char* folder : {"home", "run", "config", "data", "cache"})
        std::filesystem::create_directories(root() / folder);
    ::chmod((root() / "run").c_str(), 0700);
    writeFile(root() / "bus.conf", privateBusConfig(root() / "bus"));
    // The bus and the X server share this one deadline; the accessibility and window manager waits
    // below get a full startLimit each.
    const auto deadline = Clock::now() + startLimit;

    const auto address =
        spawnReporting({"dbus-daemon", "--nofork", "--nopidfile",
                        "--config-file=" + (root() / "bus.conf").string(), "--print-address=3"},
                       busGroup_, deadline);
    if (!address) {
        failure_ = "the private session bus did not start";
        return;
    }
    busAddress_ = *address;

    // With -displayfd the server picks a free display and writes its number, such as 99, once it
    // is ready for clients. -noreset keeps it from resetting when its last client leaves, as the
    // probing connection in waitForWindowManager() may be.
    const auto number = spawnReporting(
        {"Xvfb", "-displayfd", "3", "-screen", "0", options_.screen, "-nolisten", "tcp", "-noreset"}, xGroup_,
        deadline);
    if (!number) {
        failure_ = "Xvfb did not report a display";
        return;
    }
    display_ = ":" + *number;

    if (options_.accessibility) {
        accessibilityGroup_ = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
        if (accessibilityGroup_ <= 0 || !waitForAccessibilityBus()) {
            failure_ = "the accessibility bus did not come up";
            return;
        }
    }
    if (options_.windowManager) {
        windowManagerGroup_ = spawn({"openbox", "--sm-disable"});
        if (windowManagerGroup_ <= 0 || !waitForWindowManager()) {
            failure_ = "openbox did not start managing the display";
            return;
        }
    }
}

// Clients go before the servers they are connected to. Groups that did not start are zero, which
// stopGroup() skips.
PrivateDesktop::~PrivateDesktop() {
    stopGroup(windowManagerGroup_);
    stopGroup(accessibilityGroup_);
    stopGroup(xGroup_);
    stopGroup(busGroup_);
}

int PrivateDesktop::run(const std::vector<std::string>& argv, std::string* output) const {
    std::string ignored;
    return runProgram(argv, {{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", busAddress_}}, {},
                      output ? output : &ignored);
}

std::map<std::string, std::string> PrivateDesktop::environment() const {
    std::map<std::string, std::string> env{
        {"HOME", (root() / "home").string()},
        {"XDG_RUNTIME_DIR", (root() / "run").string()},
        {"XDG_CONFIG_HOME", (root() / "config").string()},
        {"XDG_DATA_HOME", (root() / "data").string()},
        {"XDG_CACHE_HOME", (root() / "cache").string()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "0"},
        // No desktop settings daemon here: GTK must not wait for one.
        {"GSETTINGS_BACKEND", "memory"},
    };
    // spawn() calls this while the constructor is still bringing daemons up, so either address may
    // not be known yet.
    if (!display_.empty())
        env["DISPLAY"] = display_;
    if (!busAddress_.empty())
        env["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    return env;
}

void PrivateDesktop::applyEnvironment() const {
    // Without WAYLAND_DISPLAY, toolkits in this process have no Wayland session to prefer over the
    // X server.
    for (const char* name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS"})
        ::unsetenv(name);
    const auto env = environment();
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        if (auto found = env.find(name); found != env.end())
            ::setenv(name, found->second.c_str(), 1);
}

PrivateDesktop& PrivateDesktop::shared() {
    // Stopped with its daemons when the suite ends.
    static PrivateDesktop* desktop = [] {
        // Held by pointer, so the desktop goes when the suite-end callback runs and not with the
        // static objects; references from shared() are dead after that.
        auto* made = new PrivateDesktop();
        atSuiteEnd([made] { delete made; });
        return made;
    }();
    return *desktop;
}

// The environment is built in layers: this process's variables, less those that point at the
// surrounding session, then environment() on top, which wins for names in both. The returned pid
// is also the process group id that stopGroup() expects.
pid_t PrivateDesktop::spawn(const std::vector<std::string>& argv, int keepFd) const {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable(*entry);
        const auto equals = variable.find('=');
        if (equals != std::string_view::npos)
            variables[std::string(variable.substr(0, equals))] = std::string(variable.substr(equals + 1));
    }
    for (const char* name : {"WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "XAUTHORITY"})
        variables.erase(name);
    for (const auto& [name, value] : environment())
        variables[name] = value;
    std::vector<std::string> strings;
    // The strings must all be in place before pointers to them are taken below: a growing vector
    // moves its elements, and a short string carries its characters with it.
    for (const auto& [name, value] : variables)
        strings.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (auto& s : strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    for (auto& w : words)
        args.push_back(w.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Named after the program without its folder, so /usr/libexec/at-spi-bus-launcher writes to
    // at-spi-bus-launcher.log. Output and errors open the file separately; O_APPEND keeps one from
    // overwriting the other.
    const std::string log = (root() / (std::filesystem::path(argv[0]).filename().string() + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    if (keepFd >= 0) {
        // Handed over as descriptor 3, without the close-on-exec flag.
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 means a new group with the child's own pid as its id.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An ignored signal stays ignored across exec, so a test process that ignores SIGPIPE would
    // otherwise pass that on to the daemon.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

std::optional<std::string> PrivateDesktop::spawnReporting(const std::vector<std::string>& argv, pid_t& group,
                                                          std::chrono::steady_clock::time_point deadline) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    // The parent's copy of the writing end is closed straight after: while it stayed open, a
    // daemon that died early would give no end of input and readLine() would wait out the
    // deadline. The group is stored before any line arrives, so a silent daemon can still be
    // stopped.
    group = spawn(argv, pipeFds[1]);
    ::close(pipeFds[1]);
    auto line = group > 0 ? readLine(pipeFds[0], deadline) : std::nullopt;
    ::close(pipeFds[0]);
    if (!line || line->empty())
        return std::nullopt;
    return line;
}

void PrivateDesktop::stopGroup(pid_t& group) {
    // Negating 0 gives 0, and kill() would then signal the caller's own group. SIGCONT goes out
    // with SIGTERM because a suspended process does not act on SIGTERM until it continues.
    if (group <= 0)
        return;
    ::kill(-group, SIGCONT);
    ::kill(-group, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < deadline) {
        // ECHILD means the leader is no longer a child to wait for, perhaps reaped elsewhere, so
        // waiting on would be pointless.
        const pid_t done = ::waitpid(group, &status, WNOHANG);
        if (done == group || (done < 0 && errno == ECHILD))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever is left of the group (helpers the daemon started) goes too.
    ::kill(-group, SIGKILL);
    ::waitpid(group, &status, WNOHANG);
    // The caller's variable is cleared, which makes a second call do nothing and keeps a reused
    // pid from being signalled.
    group = 0;
}

bool PrivateDesktop::waitForAccessibilityBus() {
    // Qt keeps connections by name, so the display number keeps this one apart from another
    // desktop's and from the process's default session bus.
    const QString name = QStringLiteral("corvelle-desktop-%1").arg(QString::fromStdString(display_));
    bool found = false;
    {
        // The inner block ends this handle's life before disconnectFromBus(), since Qt closes a
        // connection only when no handle refers to it.
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), name);
        found = waitUntil(
            [&] {
                QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
                // Until the launcher owns its name the call fails and is tried again; the 2000 ms
                // limit keeps one unanswered call from using up the whole wait.
                const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    return false;
                accessibilityAddress_ = reply.arguments().first().toString().toStdString();
                return !accessibilityAddress_.empty();
            },
            startLimit);
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

bool PrivateDesktop::waitForWindowManager() {
    Display* connection = XOpenDisplay(display_.c_str());
    if (!connection)
        return false;
    // A window manager that follows the EWMH convention sets this property on the root window, so
    // its presence shows that one has taken charge. False creates the atom if no client has named
    // it yet.
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managed = waitUntil(
        [&] {
            Atom type;
            int format;
            unsigned long count, remaining;
            unsigned char* data = nullptr;
            // A missing property also returns Success, with a count of 0, so both are checked. The
            // count is read after Success, as a failed call may leave it unset.
            const bool present =
                XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                   &type, &format, &count, &remaining, &data) == Success &&
                count > 0;
            if (data)
                XFree(data);
            return present;
        },
        startLimit);
    XCloseDisplay(connection);
    return managed;
}

} // namespace corvelle::testing
