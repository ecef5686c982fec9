/*
 * Gathers what the window system and /proc tell about a running process and leaves the choice of
 * an identifier to identifier(). ofProcess reads window properties first, then the launcher's
 * environment variables and the executable's name. A source that yields nothing leaves its fact
 * unset and does not stop the others. The reads are separate, so a process ending midway can leave
 * a partial set.
 */
#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/X11Desktop.h"

#include <QFile>
#include <QFileInfo>

namespace corvelle::ApplicationIdentity {

namespace {

QString procPath(int32_t pid, const char* leaf) {
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(leaf));
}

// GIO_LAUNCHED_DESKTOP_FILE as the launcher set it for this very process.
std::optional<QString> launchedDesktopFile(int32_t pid) {
    QFile file(procPath(pid, "environ"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> path;
    std::optional<QString> launchedPid;
    for (const QByteArray& variable : file.readAll().split('\0')) {
        // The "=" in the prefix keeps this test from also matching the _PID variable.
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            path = QString::fromLocal8Bit(variable.mid(26));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPid = QString::fromLatin1(variable.mid(30));
    }
    // Child processes inherit both variables, so the path counts only if the PID matches: a child
    // 501 of launched process 500 still carries 500 and gets nothing.
    if (!path || !launchedPid || launchedPid->toInt() != pid)
        return std::nullopt;
    return path;
}

std::optional<QString> executableName(int32_t pid) {
    const QString target = QFileInfo(procPath(pid, "exe")).symLinkTarget();
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        // A program replaced on disk while running reads "name (deleted)".
        if (name.endsWith(QLatin1String(" (deleted)")))
            name.chop(10);
        if (!name.isEmpty())
            return name;
    }
    // Reached when the exe link cannot be read; the kernel cuts comm to 15 characters, so it comes
    // second.
    QFile comm(procPath(pid, "comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

} // namespace

std::optional<QString> ofProcess(int32_t processIdentifier) {
    // The empty leaf gives "/proc/42/" for process 42, a folder present only while that process
    // exists.
    if (processIdentifier <= 0 || !QFileInfo::exists(procPath(processIdentifier, "")))
        return std::nullopt;
    ProcessFacts facts;
    if (auto window = X11Desktop::windowOfProcess(processIdentifier)) {
        facts.gtkApplicationID = X11Desktop::gtkApplicationID(*window);
        if (auto wmClass = X11Desktop::windowClass(*window)) {
            facts.wmClassInstance = wmClass->instance;
            facts.wmClassName = wmClass->name;
        }
    }
    facts.launchedDesktopFile = launchedDesktopFile(processIdentifier);
    facts.executableName = executableName(processIdentifier);
    const auto installed = loadedEntries();
    return identifier(facts, installed ? installed->entries : QList<DesktopEntry>{});
}

} // namespace corvelle::ApplicationIdentity
