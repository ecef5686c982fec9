/*
 * Launches Firefox or Chromium on a private desktop and drives it from outside through key presses
 * and window titles. The constructor builds the command line, spawns the process and waits until
 * pageTitle() finds a window; a failure at either step is recorded as text in failure_ rather than
 * thrown, so callers check it before going on. The spawned id in group_ ties the rest together:
 * window lookup uses it, and the destructor stops that group.
 */
#include "BrowserApp.h"

#include "CorvellePlatform/Linux/X11Desktop.h"
#include "Support/EventLoop.h"
#include "Support/XTestKeyboard.h"

#include <QFile>
#include <filesystem>
#include <unistd.h>

namespace corvelle::testing {

namespace {

const char* program(BrowserApp::Kind kind) {
    return kind == BrowserApp::Kind::firefox ? "/usr/bin/firefox-esr" : "/usr/bin/chromium";
}

// A new profile without what a first start shows before the page: the welcome page, the
// default-browser question, the data-reporting notice.
void writeFirefoxPreferences(const std::filesystem::path& profile) {
    std::filesystem::create_directories(profile);
    QFile prefs(QString::fromStdString((profile / "user.js").string()));
    if (!prefs.open(QIODevice::WriteOnly))
        return;
    prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                "user_pref(\"browser.tabs.warnOnClose\", false);\n");
}

} // namespace

std::string BrowserApp::name(Kind kind) {
    return kind == Kind::firefox ? "Firefox" : "Chromium";
}

std::string BrowserApp::missing(Kind kind) {
    if (::access(program(kind), X_OK) == 0)
        return {};
    return std::string(program(kind)) + " is not installed (scripts/install-deps installs it)";
}

BrowserApp::BrowserApp(const PrivateDesktop& desktop, Kind kind, const QString& url) : kind_(kind) {
    // The directory depends only on the desktop and the browser, for example "profile-Firefox", so
    // a second start of the same browser on one desktop reuses its profile.
    const std::filesystem::path profile = desktop.root() / ("profile-" + name(kind));
    std::vector<std::string> argv{program(kind)};
    if (kind == Kind::firefox) {
        writeFirefoxPreferences(profile);
        argv.insert(argv.end(), {"--no-remote", "--profile", profile.string()});
    } else {
        argv.insert(argv.end(),
                    {"--user-data-dir=" + profile.string(), "--no-first-run", "--no-default-browser-check",
                     "--password-store=basic", "--force-renderer-accessibility"});
        // Chromium refuses to run as root inside its sandbox (test machines run as root).
        if (::geteuid() == 0)
            argv.push_back("--no-sandbox");
    }
    argv.push_back(url.toStdString());
    group_ = desktop.spawn(argv);
    // Returning here skips the wait of up to 60 s for a window that cannot appear.
    if (group_ <= 0) {
        failure_ = name(kind) + " did not start";
        return;
    }
    // Its window, on the screen and named for a page.
    if (!waitUntil([&] { return pageTitle().has_value(); }, std::chrono::seconds(60)))
        failure_ = name(kind) + " showed no window";
}

BrowserApp::~BrowserApp() {
    PrivateDesktop::stopGroup(group_);
}

bool BrowserApp::open(XTestKeyboard& keyboard, const QString& url,
                      const std::function<bool()>& inAddressBar) {
    keyboard.press("l", /*control=*/true);
    // Keys go to whatever has the focus, so typing before the address bar has it could put the
    // address into the page's own field. On a time-out nothing is typed, though Control+L has
    // already been sent.
    if (!waitUntil(inAddressBar, std::chrono::seconds(10)))
        return false;
    keyboard.type(url);
    keyboard.press("Return");
    return true;
}

std::optional<QString> BrowserApp::pageTitle() const {
    for (unsigned long window : X11Desktop::windowsOfProcess(group_)) {
        const auto title = X11Desktop::windowTitle(window);
        // Untitled windows are passed over, as are those whose title matches neither browser, so
        // the search goes on to the process's next window.
        if (!title || title->isEmpty())
            continue;
        // "Page — Mozilla Firefox", "Page - Chromium".
        for (const QString& suffix :
             {QStringLiteral(" \u2014 Mozilla Firefox"), QStringLiteral(" - Chromium")})
            if (title->endsWith(suffix))
                return title->chopped(suffix.size());
        // A bare browser name means a window without a page title. The empty string still counts
        // as a value, which ends the constructor's wait, while nullopt keeps it going. By
        // contrast, "Fields - Chromium" loses its 11-character suffix above and gives "Fields".
        if (*title == QLatin1String("Mozilla Firefox") || *title == QLatin1String("Chromium"))
            return QString();
    }
    return std::nullopt;
}

} // namespace corvelle::testing
