#pragma once

#include "Support/PrivateDesktop.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvelle::testing {

class XTestKeyboard;

// One of Debian's web browsers on a private desktop, started as a user starts it (its launcher,
// a profile of its own; Chromium with its accessibility flag, the only way it exposes web pages'
// fields), and stopped with every process it started. Pages are opened through the address bar.
class BrowserApp {
public:
    enum class Kind { firefox, chromium };
    static std::string name(Kind kind);
    // Empty when the browser is installed; otherwise why the test cannot run.
    static std::string missing(Kind kind);

    // Starts the browser showing the address.
    BrowserApp(const PrivateDesktop& desktop, Kind kind, const QString& url);
    ~BrowserApp();
    BrowserApp(const BrowserApp&) = delete;
    BrowserApp& operator=(const BrowserApp&) = delete;

    Kind kind() const { return kind_; }
    // Empty once its window is up.
    const std::string& failure() const { return failure_; }
    // The browser's own process: its window's and its accessibility tree's.
    pid_t pid() const { return group_; }

    // Opens the address as a user would: the address bar (Control+L), then, once `inAddressBar`
    // says the keyboard is there, the address and Return. False when it never got there.
    bool open(XTestKeyboard& keyboard, const QString& url, const std::function<bool()>& inAddressBar);
    // The title of its window without the browser's name after it; nothing without a window.
    std::optional<QString> pageTitle() const;

private:
    Kind kind_;
    pid_t group_ = 0;
    std::string failure_;
};

} // namespace corvelle::testing
