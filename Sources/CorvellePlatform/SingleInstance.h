#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

namespace corvelle {

// One running Corvelle per user. A later start hands its request to the one running and ends:
// an address (a sign-in callback), or one of the requests below. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What a later start asks of the running Corvelle besides an address.
    enum class Request {
        reopen,        // started again with nothing to hand over: show the main window
        showOnboarding // started with --onboarding
    };
    Q_ENUM(Request)

    // What became of an address handed over.
    enum class Delivery {
        taken,       // the running Corvelle took it
        nobodyWaits, // it runs, but nothing in it waits for an address now (no sign-in)
        failed       // not delivered, or refused as no address of the callback scheme
    };

    using QObject::QObject;

    // Makes this process the user's running Corvelle: true when it is, from now until it ends or
    // releases it, and takes hand-overs; false when another one runs.
    virtual bool claim() = 0;
    // From a process that is not the running one: gives `url` (an address of the callback
    // scheme) or `request` to it and waits for its answer; for a request, false when it could
    // not be delivered or was refused.
    virtual Delivery handOver(const QUrl& url) = 0;
    virtual bool handOver(Request request) = 0;
    // Stops being the running Corvelle (on the way out): no more hand-overs are taken.
    virtual void release() = 0;

    // In the running process: decides whether an address another start hands over is taken
    // (true); false when nothing waits for it, which the later start hears as nobodyWaits.
    // Without a taker no address is taken.
    using AddressTaker = std::function<bool(const QUrl& url)>;
    void setAddressTaker(AddressTaker taker) { taker_ = std::move(taker); }

signals:
    // In the running process: an address another start handed over, once it was taken.
    void handedOver(const QUrl& url);
    // In the running process: a request another start handed over.
    void requested(corvelle::SingleInstance::Request request);

protected:
    // Asks the taker about an address that arrived; true when it was taken.
    bool takeAddress(const QUrl& url) const { return taker_ && taker_(url); }

private:
    AddressTaker taker_;
};

} // namespace corvelle
