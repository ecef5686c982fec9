#pragma once

// The command channel of a fixture program: one command a line on standard input, answers a
// line each on standard output.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

// Writes one answer line and flushes it at once: the test is waiting for it.
inline void answer(const QString& line) {
    std::fputs((line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Hands each command that arrives on standard input, as its words (a blank line is no command),
// to `command` from the event loop; the end of input quits the application.
class CommandInput {
public:
    explicit CommandInput(std::function<void(const QStringList& words)> command)
        : notifier_(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this, command = std::move(command)] {
            char buffer[4096];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                QCoreApplication::quit();
                return;
            }
            pending_.append(buffer, size_t(count));
            for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                const QStringList words =
                    QString::fromStdString(pending_.substr(0, end)).split(' ', Qt::SkipEmptyParts);
                pending_.erase(0, end + 1);
                if (!words.isEmpty())
                    command(words);
            }
        });
    }

private:
    QSocketNotifier notifier_;
    std::string pending_;
};
