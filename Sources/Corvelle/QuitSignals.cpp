/*
 * Carries signals from an async handler into the Qt event loop through a pipe: onSignal writes the
 * number, the notifier wakes drain, and drain announces it and quits.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvelle {

namespace {
// At file scope because a signal handler gets no object to work with.
int pipeEnds[2] = {-1, -1};

void onSignal(int signal) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(pipeEnds[1], &number, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(std::initializer_list<int> signalNumbers, QObject* parent) : QObject(parent) {
    // Non-blocking, so drain's loop ends on an empty pipe and the handler never waits on a full
    // one.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : signalNumbers)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::drain() {
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
        received_ = number;
    if (received_ == 0)
        return;
    emit quitRequested(received_);
    QCoreApplication::quit();
}

} // namespace corvelle
