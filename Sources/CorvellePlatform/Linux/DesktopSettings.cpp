/*
 * Opens a page of the desktop's own settings by starting a program picked from a fixed table.
 * commands() turns the session's desktop names into an ordered list of candidates without looking
 * at what is installed; open() walks that list, skips programs it cannot find and stops at the
 * first that starts.
 */
#include "CorvellePlatform/Linux/DesktopSettings.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace corvelle::DesktopSettings {

namespace {
Q_LOGGING_CATEGORY(settingsLog, "corvelle.desktop")

struct Row {
    const char* desktop;
    Panel panel;
    Command command;
};

// Desktops name themselves in XDG_CURRENT_DESKTOP; Plasma's settings program had a version
// suffix before Plasma 5.26.
const QList<Row>& table() {
    // Order matters among rows of one desktop and panel: the earlier command is tried first, so
    // systemsettings5 serves only where systemsettings is missing or fails to start.
    static const QList<Row> rows{
        {"GNOME", Panel::accessibility, {"gnome-control-center", {"universal-access"}}},
        {"GNOME", Panel::autostart, {"gnome-session-properties", {}}},
        {"KDE", Panel::accessibility, {"systemsettings", {"kcm_access"}}},
        {"KDE", Panel::accessibility, {"systemsettings5", {"kcm_access"}}},
        {"KDE", Panel::autostart, {"systemsettings", {"kcm_autostart"}}},
        {"KDE", Panel::autostart, {"systemsettings5", {"kcm_autostart"}}},
        {"XFCE", Panel::accessibility, {"xfce4-accessibility-settings", {}}},
        {"XFCE", Panel::autostart, {"xfce4-session-settings", {}}},
        {"MATE", Panel::accessibility, {"mate-at-properties", {}}},
        {"MATE", Panel::autostart, {"mate-session-properties", {}}},
        {"X-Cinnamon", Panel::accessibility, {"cinnamon-settings", {"accessibility"}}},
        {"X-Cinnamon", Panel::autostart, {"cinnamon-settings", {"startup"}}},
    };
    return rows;
}
} // namespace

QList<Command> commands(Panel panel, const QString& currentDesktop) {
    QList<Command> found;
    // The session's names set the outer order, the table the inner one. "ubuntu:GNOME" with
    // Panel::autostart gives just gnome-session-properties, as no row matches "ubuntu"; a desktop
    // named twice adds its commands once.
    for (const QString& desktop : currentDesktop.split(u':', Qt::SkipEmptyParts))
        for (const Row& row : table())
            if (row.panel == panel && desktop.compare(QLatin1String(row.desktop), Qt::CaseInsensitive) == 0 &&
                !found.contains(row.command))
                found.append(row.command);
    return found;
}

bool open(Panel panel) {
    for (const Command& command : commands(panel, qEnvironmentVariable("XDG_CURRENT_DESKTOP"))) {
        const QString program = QStandardPaths::findExecutable(command.program);
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, command.arguments))
            return true;
        // A failed start is not final: the loop goes on to the next candidate.
        qCWarning(settingsLog, "could not start %s", qUtf8Printable(program));
    }
    return false;
}

} // namespace corvelle::DesktopSettings
