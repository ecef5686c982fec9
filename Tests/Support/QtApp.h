#pragma once

#include <QGuiApplication>

namespace corvelle::testing {

void keepLeakSuppressions();

// Fonts, painting and queued signals need a QGuiApplication; the suites link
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
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace corvelle::testing
