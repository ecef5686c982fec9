#pragma once

#include <QWidget>
#include <functional>

namespace corvelle {

// What the two windows of the window coordinator show, each made anew with a fresh window. The
// main window's content gets the "Replay Onboarding" action, onboarding's content the action for
// its last step. The onboarding view plugs in here; until it exists its window shows a plain
// placeholder.
struct WindowContents {
    using Make = std::function<QWidget*(QWidget* window, std::function<void()> action)>;
    Make mainWindow;
    Make onboarding;

    // What the application shows; `cancelSignIn` ends a sign-in that waits for the browser.
    static WindowContents standard(std::function<void()> cancelSignIn = {});
    // The placeholders: the status of accessibility and the account, with their fixes.
    static WindowContents placeholders();
};

} // namespace corvelle
