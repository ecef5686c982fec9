#pragma once

#include "CorvellePlatform/GuardedApplication.h"

namespace corvelle::testing {

void keepLeakSuppressions();

// Fonts, painting, widgets and queued signals need the application object; the suites link
// gtest_main, so tests that need one create it on first use. It lives until exit.
inline void ensureGuiApp() {
    keepLeakSuppressions();
    if (QCoreApplication::instance())
        return;
    // Tests never draw on a real display, also when run outside ctest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "corvelle-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new GuardedApplication(argc, argv);
    (void)app;
}

// As a fixture's first member: the application exists before any other member is made (a
// socket made earlier never hears from the event loop).
struct GuiAppFirst {
    GuiAppFirst() { ensureGuiApp(); }
};

} // namespace corvelle::testing
