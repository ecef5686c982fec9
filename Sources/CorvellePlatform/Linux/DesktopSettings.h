#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvelle::DesktopSettings {

// A page of the desktop's own settings.
enum class Panel { accessibility, autostart };

// One way to open a page: a program and its arguments.
struct Command {
    QString program;
    QStringList arguments;
    bool operator==(const Command&) const = default;
};

// The ways to open the page in the settings of the desktops named in `currentDesktop` (the
// colon-separated names of XDG_CURRENT_DESKTOP), the first desktop we know first; empty when we
// know none of them.
QList<Command> commands(Panel panel, const QString& currentDesktop);

// Starts the first of commands() for this session's desktop whose program is installed, detached
// from Corvelle; false when there is none or it could not start.
bool open(Panel panel);

} // namespace corvelle::DesktopSettings
