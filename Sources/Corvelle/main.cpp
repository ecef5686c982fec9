#include "CorvelleOverlay/OverlayController.h"
#include "CorvelleOverlay/OverlayDemo.h"
#include "CorvellePlatform/GuardedApplication.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/SuggestionStore.h"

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

// The application shell arrives with its own issue; until then this says what exists and plays
// the overlay demo.
int main(int argc, char** argv) {
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--overlay-demo") == 0)
            return runOverlayDemo(argc, argv);
    std::puts("Corvelle: the menu-bar application is not built yet.\n"
              "What exists so far: the corvelle-agent tool beside this program, the agent integration\n"
              "library, the shared models and stores, and the overlay (corvelle --overlay-demo plays its\n"
              "demonstration), with their tests (make test).");
    return 0;
}
