#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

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

    // An address that reached the application from outside: true when the waiting sign-in took
    // it. Anything that is not a valid address of the callback scheme is dropped, and so is every
    // address while no sign-in waits.
    bool receive(const QUrl& url);

    // Set by the sign-in while it waits, cleared when it ends: whether it takes a callback (the
    // first one, whatever it carries).
    using CallbackTaker = std::function<bool(const QUrl& url)>;
    void setCallbackTaker(CallbackTaker taker) { taker_ = std::move(taker); }

signals:
    // A callback the waiting sign-in took.
    void callbackReceived(const QUrl& url);

private:
    CallbackTaker taker_;
};

} // namespace corvelle
