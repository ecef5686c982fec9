#pragma once

#include "CorvellePlatform/SchemeHandlerRegistry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvelle {

// Registers the handler the freedesktop way. An installed Corvelle (DesktopInstallation) already
// has its desktop entry, which declares x-scheme-handler/corvelle; any other copy writes a hidden
// entry of its own for the program under `dataHome`/applications. Either entry is then made the
// one default for the type in `configHome`/mimeapps.list, every other line of it kept. Files are
// read only when they are small regular files, and written only when their content changes.
class DesktopEntrySchemeRegistry final : public SchemeHandlerRegistry {
public:
    static QString desktopEntryName() { return QStringLiteral("app.corvelle.Corvelle.desktop"); }
    static QString mimeType() { return QStringLiteral("x-scheme-handler/corvelle"); }

    // The user's data and config folders (AgentPaths) and the desktop's applications folders
    // (where installed entries are looked for) when left empty.
    explicit DesktopEntrySchemeRegistry(QString dataHome = {}, QString configHome = {},
                                        QStringList applicationFolders = {});

    QString desktopEntryPath() const;
    QString mimeAppsPath() const;

    bool registerHandler(const QString& program) override;

    // The hidden handler entry for `program`; none (with the reason) when GIO could not start the
    // program from an Exec line (DesktopFiles::execArgument).
    static std::optional<QByteArray> desktopEntry(const QString& program, QString* whyNot = nullptr);
    // `mimeApps` with exactly one default handler of the type, ours, in the first
    // [Default Applications] group: every other value of the key, in any such group, goes.
    static QByteArray withDefaultHandler(const QByteArray& mimeApps);

private:
    bool writeOwnEntry(const QString& program);
    void removeOwnEntry();
    bool setDefault();

    QString dataHome_;
    QString configHome_;
    QStringList applicationFolders_;
};

} // namespace corvelle
