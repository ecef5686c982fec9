// GIO's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "CorvellePlatform/Linux/FreedesktopOpener.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

namespace corvelle {

namespace {

Q_LOGGING_CATEGORY(openerLog, "corvelle.desktop")

// Whether an application took the address. Looking the handler up reads a few small files; the
// launch itself only starts the program.
bool launch(const QUrl& url) {
    // The scheme must not be empty here; openURL() checks that before calling.
    const QByteArray scheme = url.scheme().toUtf8();
    // The lookup returns a reference owned by this function, given back by g_object_unref() below
    // on both the started and the failed path.
    GAppInfo* application = g_app_info_get_default_for_uri_scheme(scheme.constData());
    if (!application) {
        qCInfo(openerLog, "no application opens %s addresses", scheme.constData());
        return false;
    }
    // Must outlive the list, which stores only a pointer to these bytes; g_list_free() later frees
    // the list node and not the address.
    const QByteArray address = url.toEncoded();
    GList* uris = g_list_append(nullptr, const_cast<char*>(address.constData()));
    GError* error = nullptr;
    const bool launched = g_app_info_launch_uris(application, uris, nullptr, &error);
    if (!launched) {
        qCWarning(openerLog, "the %s application did not start: %s", scheme.constData(),
                  error ? error->message : "unknown error");
        // Frees the error and does nothing when GLib set none.
        g_clear_error(&error);
    }
    g_list_free(uris);
    g_object_unref(application);
    return launched;
}

// Opens the folder that holds the file, not the file itself: for /home/u/a.pdf that is /home/u.
void openFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        qCWarning(openerLog, "no file manager opened the folder");
}

} // namespace

// The launch happens before this returns, but the answer is posted to the event loop with the
// application as context, so it does not depend on this opener still existing.
void FreedesktopOpener::openURL(const QUrl& url, std::function<void(bool)> done) {
    const bool accepted = url.isValid() && !url.scheme().isEmpty() && launch(url);
    // The answer always comes later, as the completion of an opener that asks the desktop would.
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), accepted] {
        // A caller may pass an empty function; the address is opened all the same.
        if (done)
            done(accepted);
    });
}

void FreedesktopOpener::revealFile(const QString& path) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of encoded URIs, so a space in the path becomes %20; the second
    // argument is a startup id, left empty.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    // The application owns the watcher and the watcher is its own context, so the fallback still
    // works when the opener is gone before the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        watcher->deleteLater();
        // The file manager took the request, so opening the folder as well would show a second
        // window.
        if (!watcher->isError())
            return;
        qCInfo(openerLog, "no file manager answered ShowItems (%s); opening the folder",
               qUtf8Printable(watcher->error().name()));
        openFolder(path);
    });
}

} // namespace corvelle
