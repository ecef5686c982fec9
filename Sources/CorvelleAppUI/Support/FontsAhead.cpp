#include "CorvelleAppUI/Support/FontsAhead.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QFontMetricsF>
#include <array>

namespace corvelle {

void prepareFontsAhead() {
    // Made on the main thread: a QFont's family settings are read from the application's.
    BackgroundWork::start(
        [fonts = std::array{Theme::systemFont(13), Theme::serif(34), Theme::monospaced(13)}] {
            // Measuring loads the database and each family's face; Qt shares both between threads.
            for (const QFont& font : fonts)
                QFontMetricsF(font).height();
        });
}

} // namespace corvelle
