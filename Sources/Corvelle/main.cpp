#include "CorvelleAppUI/MenuBar/MenuBarExtra.h"
#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/SuggestionStore.h"
#include "InstanceStart.h"

#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// --overlay-demo: only the overlay, driven by its scripted demonstration on the real screen; the
// program ends a moment after the demo has played.
int runOverlayDemo(int argc, char** argv) {
    corvelle::GuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    corvelle::Platform::install(corvelle::Platform::system());
    corvelle::OverlayController overlay(corvelle::SuggestionStore::shared(), corvelle::AppSettings::shared());
    overlay.start();
    corvelle::OverlayDemo::run(corvelle::SuggestionStore::shared(),
                               [&app] { QTimer::singleShot(1000, &app, &QCoreApplication::quit); });
    const int status = app.exec();
    corvelle::OverlayDemo::cancel();
    overlay.stop();
    return status;
}

} // namespace

// The application shell arrives with its own issue; until then this says what exists, plays the
// overlay demo and, as the user's one running Corvelle, takes the sign-in callbacks that later
// starts hand over.
int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--overlay-demo") == 0)
            return runOverlayDemo(argc, argv);

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    corvelle::GuardedApplication app(argc, argv);
    const corvelle::Platform& platform = corvelle::Platform::current();
    // Printed without the address: it carries a one-time sign-in code.
    QObject::connect(platform.webAuthentication.get(), &corvelle::WebAuthentication::callbackReceived,
                     [] { std::puts("Corvelle: a sign-in callback arrived."); });

    const auto callback = corvelle::InstanceStart::callbackArgument(QCoreApplication::arguments());
    if (const auto status = corvelle::InstanceStart::claimOrHandOver(platform, callback,
                                                                     QCoreApplication::applicationFilePath()))
        return *status;

    // The tray icon and its panel; the main window joins them with the application shell.
    app.setQuitOnLastWindowClosed(false);
    corvelle::MenuBarExtra menuBar([] {});
    menuBar.show();

    std::puts("Corvelle: the menu-bar application is not built yet.\n"
              "What exists so far: the corvelle-agent tool beside this program, the agent integration\n"
              "library, the shared models and stores, the service client and the overlay (corvelle\n"
              "--overlay-demo plays its demonstration), with their tests (make test).\n"
              "Corvelle: waiting for sign-in callbacks; press Ctrl+C to quit.");
    return app.exec();
}
