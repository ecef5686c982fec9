/*
 * Queues a std::runtime_error, a thrown int and a counting call on one object, and expects the
 * counter to reach 1 although both throws happen inside processEvents.
 */
#include "CorvellePlatform/GuardedApplication.h"
#include "Support/QtApp.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace corvelle {
namespace {

TEST(GuardedApplicationTest, AnExceptionFromAQueuedCallStopsAtTheEventLoop) {
    testing::ensureGuiApp();
    QObject context;
    int ranAfter = 0;
    QMetaObject::invokeMethod(
        &context, [] { throw std::runtime_error("failed action"); }, Qt::QueuedConnection);
    // An int has no std::exception base, so a handler for that type alone would miss it.
    QTimer::singleShot(0, &context, [] { throw 42; });
    QMetaObject::invokeMethod(
        &context, [&] { ++ranAfter; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ranAfter, 1);
}

} // namespace
} // namespace corvelle
