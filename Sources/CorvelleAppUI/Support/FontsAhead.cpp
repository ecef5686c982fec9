#include "CorvelleAppUI/Support/FontsAhead.h"

#include "CorvellePlatform/BackgroundWork.h"
#include "CorvelleShared/Theme/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QTimer>
#include <array>
#include <cstddef>

namespace corvelle {

namespace {

// Each face at the sizes the first window's first page sets its text in (the onboarding's
// welcome page), measured on the main thread one a turn: a thread's sized faces are its own, and
// making one takes a millisecond or so.
void prepareSizesFrom(std::size_t next) {
    const std::array sizes{Theme::systemFont(20, QFont::Medium), Theme::systemFont(16, QFont::DemiBold),
                           Theme::systemFont(14), Theme::systemFont(12)};
    if (next >= sizes.size())
        return;
    QFontMetricsF(sizes[next]).horizontalAdvance(QStringLiteral("Aa"));
    QTimer::singleShot(0, QCoreApplication::instance(), [next] { prepareSizesFrom(next + 1); });
}

} // namespace

void prepareFontsAhead() {
    // Made on the main thread: a QFont's family settings are read from the application's.
    BackgroundWork::start(
        [fonts = std::array{Theme::systemFont(13), Theme::serif(34), Theme::monospaced(13)}] {
            // Measuring loads the database and each family's face; Qt shares both between threads.
            for (const QFont& font : fonts)
                QFontMetricsF(font).height();
            // Then the main thread's own, once the database is there to read.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { prepareSizesFrom(0); }, Qt::QueuedConnection);
        });
}

} // namespace corvelle
