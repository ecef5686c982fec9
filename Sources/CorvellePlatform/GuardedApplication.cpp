/*
 * Delivers events through QApplication inside a try block, so what a handler throws ends in the
 * log and the sender gets false.
 */
#include "CorvellePlatform/GuardedApplication.h"

#include <QLoggingCategory>
#include <exception>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(applicationLog, "corvelle.application")
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Caught apart from the catch-all because only a std::exception has a what() to log.
        qCCritical(applicationLog) << "dropped an exception from an event handler:" << error.what();
    } catch (...) {
        qCCritical(applicationLog) << "dropped an unknown exception from an event handler";
    }
    return false;
}

} // namespace corvelle
