/*
 * Turns starting at login on and off by writing, replacing or deleting one desktop entry in the
 * user's autostart folder. That entry is looked at first, and the system-wide folders count only
 * when it could not be read. status() and refresh() judge an entry by starts(), while
 * registerApp() and unregisterApp() change the file and throw LoginItemError on failure. No state
 * is cached: each query reads the files again, so edits made by the desktop or the user are seen.
 */
#include "CorvellePlatform/Linux/XdgAutostart.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/Linux/DesktopFiles.h"
#include "CorvellePlatform/Linux/DesktopSettings.h"

#include <QFile>
#include <QLoggingCategory>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(autostartLog, "corvelle.autostart")

using DesktopFiles::SmallFile;

// An entry that starts: neither hidden nor switched off the GNOME way.
bool starts(const QByteArray& entry) {
    // A missing key differs from both strings, so an entry with neither key counts as starting.
    return DesktopFiles::entryValue(entry, QStringLiteral("Hidden")) != QStringLiteral("true") &&
           DesktopFiles::entryValue(entry, QStringLiteral("X-GNOME-Autostart-enabled")) !=
               QStringLiteral("false");
}
} // namespace

XdgAutostart::XdgAutostart(DesktopInstallation installation, QString configHome, QStringList configDirs)
    : installation_(std::move(installation)),
      configHome_(configHome.isEmpty() ? QString::fromStdString(AgentPaths::current().configFolder().string())
                                       : std::move(configHome)),
      configDirs_(std::move(configDirs)) {
    // The folders come from the argument, then the environment, then the default. Empty parts are
    // dropped, so "/a::/b" gives two folders and a lone ":" still falls back to /etc/xdg.
    if (configDirs_.isEmpty())
        configDirs_ = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    if (configDirs_.isEmpty())
        configDirs_ = QStringList{QStringLiteral("/etc/xdg")};
}

QString XdgAutostart::userEntryPath() const {
    return configHome_ + QStringLiteral("/autostart/") + DesktopInstallation::desktopEntryName();
}

QByteArray XdgAutostart::startEntry(const QString& exec, const QString& program) {
    // TryExec is a plain string value: only a backslash needs escaping in an absolute path
    // that Exec accepts (no control characters).
    QString tryExec = program;
    tryExec.replace(u'\\', QStringLiteral("\\\\"));
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the first value would be replaced too.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvelle\n"
                          "Comment=Writing assistant\n"
                          "Exec=%1\n"
                          "TryExec=%2\n"
                          "Icon=app.corvelle.Corvelle\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec, tryExec)
        .toUtf8();
}

// Hidden=true is what starts() looks for, so status() reports notRegistered once this stands in
// the user's folder, whatever the system-wide entry says.
QByteArray XdgAutostart::hidingEntry(const QString& exec) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvelle\n"
                          "Exec=%1\n"
                          "Hidden=true\n")
        .arg(exec)
        .toUtf8();
}

bool XdgAutostart::systemEntryStarts() const {
    // The first folder holding the name is the one the session reads.
    for (const QString& folder : configDirs_) {
        const SmallFile file = DesktopFiles::readSmallFile(folder + QStringLiteral("/autostart/") +
                                                           DesktopInstallation::desktopEntryName());
        // A file that was read settles the answer, even when it does not start; later folders are
        // asked only while none has been read.
        if (file.kind == SmallFile::Kind::read)
            return starts(file.bytes);
    }
    return false;
}

LoginItems::Status XdgAutostart::status() {
    if (!isAvailable())
        return Status::notFound;
    const SmallFile user = DesktopFiles::readSmallFile(userEntryPath());
    if (user.kind == SmallFile::Kind::read)
        return starts(user.bytes) ? Status::enabled : Status::notRegistered;
    // A missing entry is normal and passes silently; an unreadable one is logged. Both then fall
    // back to the system-wide entry.
    if (user.kind == SmallFile::Kind::unreadable)
        qCWarning(autostartLog, "cannot read %s (%s)", qUtf8Printable(userEntryPath()),
                  qUtf8Printable(user.reason));
    return systemEntryStarts() ? Status::enabled : Status::notRegistered;
}

// Callers evaluate this before write(), so a program path that Exec cannot express throws while
// the existing entry is still untouched.
QString XdgAutostart::exec() const {
    QString whyNot;
    const auto exec = DesktopFiles::execArgument(installation_.program, &whyNot);
    if (!exec)
        throw LoginItemError(QStringLiteral("Corvelle cannot be started at login from %1: %2.")
                                 .arg(installation_.program, whyNot));
    return *exec;
}

void XdgAutostart::write(const QByteArray& entry) {
    if (!DesktopFiles::replaceFile(userEntryPath(), entry, 0644))
        throw LoginItemError(QStringLiteral("Corvelle could not write %1.").arg(userEntryPath()));
}

// Replaces whatever the user entry held, so it also undoes a hiding entry left by unregisterApp().
void XdgAutostart::registerApp() {
    write(startEntry(exec(), installation_.program));
}

void XdgAutostart::refresh() {
    if (!isAvailable())
        return;
    const SmallFile user = DesktopFiles::readSmallFile(userEntryPath());
    // Only an entry that starts is brought up to date. Rewriting a hidden or disabled one would
    // turn the login start back on against the user's choice.
    if (user.kind != SmallFile::Kind::read || !starts(user.bytes))
        return;
    const auto value = [&](const char* key) {
        return DesktopFiles::entryValue(user.bytes, QString::fromLatin1(key)).value_or(QString());
    };
    // A key that is absent reads as an empty string, which does not match the installed path, so
    // an entry without TryExec is rewritten.
    if (DesktopFiles::execProgram(value("Exec")) == installation_.program &&
        value("TryExec") == installation_.program)
        return;
    // refresh() must not throw, so a failed rewrite is only logged.
    try {
        registerApp();
        qCInfo(autostartLog, "the login entry now starts %s", qUtf8Printable(installation_.program));
    } catch (const LoginItemError& error) {
        qCWarning(autostartLog, "%s", qUtf8Printable(error.description()));
    }
}

void XdgAutostart::unregisterApp() {
    // Deleting the user entry would uncover a system-wide one that starts, so that one has to be
    // hidden instead. Otherwise removal is enough, and having no file to remove counts as success.
    if (systemEntryStarts()) {
        write(hidingEntry(exec()));
        return;
    }
    if (QFile::exists(userEntryPath()) && !QFile::remove(userEntryPath()))
        throw LoginItemError(QStringLiteral("Corvelle could not remove %1.").arg(userEntryPath()));
}

bool XdgAutostart::openSettings() {
    return DesktopSettings::open(DesktopSettings::Panel::autostart);
}

} // namespace corvelle
