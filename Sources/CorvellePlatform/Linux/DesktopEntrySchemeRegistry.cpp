#include "CorvellePlatform/Linux/DesktopEntrySchemeRegistry.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/WriteFileAtomically.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(schemeLog, "corvelle.scheme")

// The program as one quoted Exec argument: inside the quotes ", `, $ and \ take a backslash,
// and then every backslash is doubled again because the value is a desktop-entry string;
// a percent sign would start a field code, so it is doubled.
QString execArgument(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u"\\\\";
        if (c == u'%')
            quoted += u'%';
        quoted += c == u'\\' ? QStringLiteral("\\\\") : QString(c);
    }
    return u'"' + quoted + u'"';
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes through a symbolic link (a dotfile manager's) to the file it points at.
bool replaceFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    return writeFileAtomically(target, bytes, mode);
}
} // namespace

DesktopEntrySchemeRegistry::DesktopEntrySchemeRegistry(QString dataHome, QString configHome)
    : dataHome_(dataHome.isEmpty() ? QString::fromStdString(AgentPaths::current().dataFolder().string())
                                   : std::move(dataHome)),
      configHome_(configHome.isEmpty() ? QString::fromStdString(AgentPaths::current().configFolder().string())
                                       : std::move(configHome)) {}

QString DesktopEntrySchemeRegistry::desktopEntryPath() const {
    return dataHome_ + QStringLiteral("/applications/") + desktopEntryName();
}

QString DesktopEntrySchemeRegistry::mimeAppsPath() const {
    return configHome_ + QStringLiteral("/mimeapps.list");
}

std::optional<QByteArray> DesktopEntrySchemeRegistry::desktopEntry(const QString& program) {
    if (!QDir::isAbsolutePath(program))
        return std::nullopt;
    for (const QChar c : program)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Corvelle\n"
                                         "Comment=Finishes signing in to Corvelle\n"
                                         "Exec=%1 %u\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n"
                                         "MimeType=%2;\n")
                              .arg(execArgument(program), mimeType());
    return entry.toUtf8();
}

QByteArray DesktopEntrySchemeRegistry::withDefaultHandler(const QByteArray& mimeApps) {
    const QByteArray section = "[Default Applications]";
    const QByteArray line = (mimeType() + u'=' + desktopEntryName()).toUtf8();
    QList<QByteArray> lines = mimeApps.split('\n');
    if (!mimeApps.isEmpty() && mimeApps.endsWith('\n'))
        lines.removeLast();
    else if (mimeApps.isEmpty())
        lines.clear();
    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed.startsWith('[')) {
            if (header >= 0)
                break; // the next section: the key was not in ours
            if (trimmed == section)
                header = i;
            continue;
        }
        if (header < 0)
            continue;
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0 && trimmed.left(equals).trimmed() == mimeType().toUtf8()) {
            lines[i] = line;
            return lines.join('\n') + '\n';
        }
    }
    if (header >= 0) {
        lines.insert(header + 1, line);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(section);
        lines.append(line);
    }
    return lines.join('\n') + '\n';
}

bool DesktopEntrySchemeRegistry::registerHandler(const QString& program) {
    const auto entry = desktopEntry(program);
    if (!entry) {
        qCWarning(schemeLog,
                  "cannot register the sign-in handler: the program path cannot go into a desktop entry");
        return false;
    }
    if (readFile(desktopEntryPath()) != entry && !replaceFile(desktopEntryPath(), *entry, 0644)) {
        qCWarning(schemeLog, "cannot write the desktop entry %s", qUtf8Printable(desktopEntryPath()));
        return false;
    }
    const auto mimeApps = readFile(mimeAppsPath());
    if (!mimeApps) {
        qCWarning(schemeLog, "cannot read %s", qUtf8Printable(mimeAppsPath()));
        return false;
    }
    const QByteArray updated = withDefaultHandler(*mimeApps);
    if (updated != *mimeApps && !replaceFile(mimeAppsPath(), updated, 0644)) {
        qCWarning(schemeLog, "cannot write %s", qUtf8Printable(mimeAppsPath()));
        return false;
    }
    return true;
}

} // namespace corvelle
