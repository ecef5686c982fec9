#include "CorvellePlatform/Linux/DesktopEntrySchemeRegistry.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/DesktopInstallation.h"
#include "CorvellePlatform/Linux/KeyFile.h"

#include <QFile>
#include <QLoggingCategory>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(schemeLog, "corvelle.scheme")

using DesktopFiles::SmallFile;

// Marks the hidden entry this registry writes, so an installed Corvelle can tell it from one the
// user wrote.
const QByteArray ownEntryMark = "X-Corvelle-Handler=true";
} // namespace

DesktopEntrySchemeRegistry::DesktopEntrySchemeRegistry(QString dataHome, QString configHome,
                                                       QStringList applicationFolders)
    : dataHome_(dataHome.isEmpty() ? QString::fromStdString(AgentPaths::current().dataFolder().string())
                                   : std::move(dataHome)),
      configHome_(configHome.isEmpty() ? QString::fromStdString(AgentPaths::current().configFolder().string())
                                       : std::move(configHome)),
      applicationFolders_(applicationFolders.isEmpty() ? ApplicationIdentity::applicationFolders()
                                                       : std::move(applicationFolders)) {}

QString DesktopEntrySchemeRegistry::desktopEntryPath() const {
    return dataHome_ + QStringLiteral("/applications/") + desktopEntryName();
}

QString DesktopEntrySchemeRegistry::mimeAppsPath() const {
    return configHome_ + QStringLiteral("/mimeapps.list");
}

std::optional<QByteArray> DesktopEntrySchemeRegistry::desktopEntry(const QString& program, QString* whyNot) {
    const auto exec = DesktopFiles::execArgument(program, whyNot);
    if (!exec)
        return std::nullopt;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Corvelle\n"
                                         "Comment=Finishes signing in to Corvelle\n"
                                         "Exec=%1 %u\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "MimeType=%2;\n")
                              .arg(*exec, mimeType());
    return entry.toUtf8() + ownEntryMark + '\n';
}

QByteArray DesktopEntrySchemeRegistry::withDefaultHandler(const QByteArray& mimeApps) {
    const QByteArray ours = (mimeType() + u'=' + desktopEntryName()).toUtf8();
    const QString defaults = QStringLiteral("Default Applications");
    // Walks the lines as slices of the file: a large file costs its size once more, never a copy
    // per line. `visit` gets each line, whether it opens a defaults group and whether it is a
    // value of the key in one; GLib itself tells groups and keys (a user's line in another group
    // stays theirs however it is spelt).
    const auto walk = [&](const auto& visit) {
        bool inDefaults = false;
        qsizetype start = 0;
        while (start < mimeApps.size()) {
            qsizetype end = mimeApps.indexOf('\n', start);
            const qsizetype next = end < 0 ? mimeApps.size() : end + 1;
            if (end < 0)
                end = mimeApps.size();
            const QByteArrayView line = QByteArrayView(mimeApps).sliced(start, end - start);
            bool opensDefaults = false, isKey = false;
            if (const auto group = KeyFile::groupOfLine(line)) {
                inDefaults = *group == defaults;
                opensDefaults = inDefaults;
            } else if (inDefaults) {
                isKey = KeyFile::lineSetsKey(line, mimeType());
            }
            visit(line, opensDefaults, isKey);
            start = next;
        }
    };
    bool hasKey = false;
    walk([&](QByteArrayView, bool, bool isKey) { hasKey = hasKey || isKey; });

    // GLib reads the last value of a key, across repeated groups too: ours takes the place of
    // the first one and every other goes; without one, it opens the first defaults group.
    QByteArray result;
    result.reserve(mimeApps.size() + ours.size() + 32);
    bool placed = false;
    walk([&](QByteArrayView line, bool isDefaultsHeader, bool isKey) {
        if (isKey) {
            if (!std::exchange(placed, true))
                result += ours + '\n';
            return;
        }
        result += line;
        result += '\n';
        if (isDefaultsHeader && !hasKey && !placed) {
            result += ours + '\n';
            placed = true;
        }
    });
    if (!placed) {
        if (!result.isEmpty() && !result.endsWith("\n\n"))
            result += '\n';
        result += "[Default Applications]\n" + ours + '\n';
    }
    return result;
}

bool DesktopEntrySchemeRegistry::registerHandler(const QString& program) {
    const DesktopInstallation installation = DesktopInstallation::find(program, applicationFolders_);
    if (installation.isInstalled())
        removeOwnEntry();
    else if (!writeOwnEntry(program))
        return false;
    return setDefault();
}

bool DesktopEntrySchemeRegistry::writeOwnEntry(const QString& program) {
    QString whyNot;
    const auto entry = desktopEntry(program, &whyNot);
    if (!entry) {
        qCWarning(schemeLog, "cannot register the sign-in handler: %s", qUtf8Printable(whyNot));
        return false;
    }
    const SmallFile current = DesktopFiles::readSmallFile(desktopEntryPath());
    if (current.kind == SmallFile::Kind::unreadable) {
        qCWarning(schemeLog, "cannot read %s (%s)", qUtf8Printable(desktopEntryPath()),
                  qUtf8Printable(current.reason));
        return false;
    }
    if (current.kind == SmallFile::Kind::read && current.bytes == *entry)
        return true;
    // Still written: GIO and exo-open start it, and so browsers on most desktops.
    if (DesktopFiles::needsQuotes(program))
        qCWarning(schemeLog,
                  "%s needs quotes in a desktop entry, which xdg-open without a known desktop cannot "
                  "start: sign-in finishes there only from a path without spaces or shell characters",
                  qUtf8Printable(program));
    if (!DesktopFiles::replaceFile(desktopEntryPath(), *entry, 0644)) {
        qCWarning(schemeLog, "cannot write the desktop entry %s", qUtf8Printable(desktopEntryPath()));
        return false;
    }
    return true;
}

void DesktopEntrySchemeRegistry::removeOwnEntry() {
    // A hidden entry an uninstalled copy wrote would hide the installed one from the menu and
    // send the callbacks to that copy.
    const SmallFile current = DesktopFiles::readSmallFile(desktopEntryPath());
    if (current.kind != SmallFile::Kind::read || !current.bytes.contains(ownEntryMark))
        return;
    if (!QFile::remove(desktopEntryPath()))
        qCWarning(schemeLog, "cannot remove %s", qUtf8Printable(desktopEntryPath()));
}

bool DesktopEntrySchemeRegistry::setDefault() {
    const SmallFile current = DesktopFiles::readSmallFile(mimeAppsPath());
    if (current.kind == SmallFile::Kind::unreadable) {
        qCWarning(schemeLog, "cannot read %s (%s)", qUtf8Printable(mimeAppsPath()),
                  qUtf8Printable(current.reason));
        return false;
    }
    const QByteArray updated = withDefaultHandler(current.bytes);
    if (updated != current.bytes && !DesktopFiles::replaceFile(mimeAppsPath(), updated, 0644)) {
        qCWarning(schemeLog, "cannot write %s", qUtf8Printable(mimeAppsPath()));
        return false;
    }
    return true;
}

} // namespace corvelle
