/*
 * Finds the desktop entry that starts a given program, which is what makes that program count as
 * installed. The applications folders are tried in order: an entry must be readable and not
 * hidden, and its Exec program must lead to the same file as the given one. Both sides of that
 * comparison go through resolved(), so a link and its target compare equal, and the first match
 * ends the search.
 */
#include "CorvellePlatform/Linux/DesktopInstallation.h"

#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvelle {

namespace {
QString resolved(const QString& path) {
    // The canonical path is empty for a file that does not exist, so the absolute path stands in
    // and the result still names something.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

bool isTrue(const std::optional<QString>& value) {
    return value && *value == QLatin1String("true");
}
} // namespace

DesktopInstallation DesktopInstallation::find(const QString& program, const QStringList& applicationFolders) {
    DesktopInstallation installation{resolved(program), {}};
    for (const QString& folder : applicationFolders) {
        const QString path = folder + u'/' + desktopEntryName();
        const auto file = DesktopFiles::readSmallFile(path);
        if (file.kind != DesktopFiles::SmallFile::Kind::read)
            continue;
        if (isTrue(DesktopFiles::entryValue(file.bytes, QStringLiteral("NoDisplay"))) ||
            isTrue(DesktopFiles::entryValue(file.bytes, QStringLiteral("Hidden"))))
            continue;
        const QString exec = DesktopFiles::execProgram(
            DesktopFiles::entryValue(file.bytes, QStringLiteral("Exec")).value_or(QString()));
        if (exec.isEmpty())
            continue;
        // A bare name such as "corvelle" is looked up in PATH, as a launcher would; one with a
        // slash is taken as a path.
        const QString started = exec.contains(u'/') ? exec : QStandardPaths::findExecutable(exec);
        if (!started.isEmpty() && resolved(started) == installation.program) {
            installation.desktopEntry = path;
            break;
        }
    }
    return installation;
}

DesktopInstallation DesktopInstallation::current() {
    return find(QCoreApplication::applicationFilePath(), ApplicationIdentity::applicationFolders());
}

} // namespace corvelle
