#pragma once

#include "CorvellePlatform/SchemeHandlerRegistry.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace corvelle {

// Registers the handler the freedesktop way: a desktop entry for the program, declaring the
// x-scheme-handler/corvelle type, under `dataHome`/applications, and that entry as the default
// for the type in `configHome`/mimeapps.list (every other line of it kept). Files are only
// written when their content changes.
class DesktopEntrySchemeRegistry final : public SchemeHandlerRegistry {
public:
    static QString desktopEntryName() { return QStringLiteral("app.corvelle.Corvelle.desktop"); }
    static QString mimeType() { return QStringLiteral("x-scheme-handler/corvelle"); }

    // The user's data and config folders (AgentPaths) when left empty.
    explicit DesktopEntrySchemeRegistry(QString dataHome = {}, QString configHome = {});

    QString desktopEntryPath() const;
    QString mimeAppsPath() const;

    bool registerHandler(const QString& program) override;

    // The desktop entry for `program`; none when the path cannot be written into an Exec line
    // (not absolute, or holding a control character).
    static std::optional<QByteArray> desktopEntry(const QString& program);
    // `mimeApps` with the default handler of the type set to the entry.
    static QByteArray withDefaultHandler(const QByteArray& mimeApps);

private:
    QString dataHome_;
    QString configHome_;
};

} // namespace corvelle
