#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace corvelle {

// Web sign-in through the user's browser: the sign-in page is opened there, and the page ends by
// opening an address with the application's own scheme, which the desktop hands back to the
// running application. Main thread only.
class WebAuthentication : public QObject {
    Q_OBJECT
public:
    // The scheme of the addresses that come back.
    static QString callbackScheme() { return QStringLiteral("corvelle"); }

    using QObject::QObject;

    // Opens the page in the user's browser; false when no browser took it.
    virtual bool openPage(const QUrl& url) = 0;

    // An address that reached the application from outside; anything that is not a valid
    // address of the callback scheme is dropped.
    void receive(const QUrl& url);

signals:
    void callbackReceived(const QUrl& url);
};

} // namespace corvelle
