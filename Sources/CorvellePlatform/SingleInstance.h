#pragma once

#include <QObject>
#include <QUrl>

namespace corvelle {

// One running Corvelle per user. A second start hands what it was started with (an address of the
// callback scheme) to the one running and ends. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes this process the user's running Corvelle: true when it is, from now until it ends,
    // and takes hand-overs; false when another one runs.
    virtual bool claim() = 0;
    // From a process that is not the running one: gives `url` to it and waits for its
    // confirmation; false when it could not be delivered.
    virtual bool handOver(const QUrl& url) = 0;

signals:
    // In the running process: an address another start handed over.
    void handedOver(const QUrl& url);
};

} // namespace corvelle
