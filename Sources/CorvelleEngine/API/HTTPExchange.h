#pragma once

#include "CorvellePlatform/CancellationToken.h"
#include "CorvellePlatform/Clock.h"

#include <QByteArray>
#include <QMetaObject>
#include <QNetworkRequest>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvelle {

// One HTTP request on the process's network session, watched by one coroutine at a time: it
// wakes the coroutine whenever something happens (the response head, body bytes, the end) and
// ends the request itself when no byte arrives for `idleTimeout`, when the whole exchange takes
// longer than `resourceTimeout` (both on the given clock) or when the token is cancelled.
// A redirect is followed only to the same scheme, host and port, so a bearer token never reaches
// another server, at most maxRedirects times; any other redirect is the answer, with its body.
// Main thread only. Destroying it aborts a request that has not ended.
class HTTPExchange {
public:
    struct Limits {
        std::chrono::nanoseconds idleTimeout;
        std::chrono::nanoseconds resourceTimeout;
    };
    // As many as Qt itself follows.
    static constexpr int maxRedirects = 50;

    HTTPExchange(QNetworkAccessManager& session, const QNetworkRequest& request, const QByteArray& method,
                 const QByteArray& body, Limits limits, std::shared_ptr<Clock> clock,
                 CancellationToken token);
    ~HTTPExchange();
    HTTPExchange(const HTTPExchange&) = delete;
    HTTPExchange& operator=(const HTTPExchange&) = delete;

    // The head of a final (not followed) HTTP response has arrived.
    bool hasHead() const;
    // The HTTP status; 0 before the head or for a response that is not HTTP.
    int status() const;
    // Ended: read to its end, failed, timed out or cancelled.
    bool isEnded() const { return ended_; }
    bool isCancelled() const { return stop_ == Stop::cancelled; }
    qsizetype bytesAvailable() const;
    QByteArray read(qsizetype limit);
    QByteArray readAll();
    // Throws RequestCancelled when cancelled, APIFailure::network for a networking failure or a
    // time-out; returns when the exchange has not failed (yet).
    void throwIfBroken() const;

    // Suspends the awaiting coroutine until the next thing happens. Holds a plain pointer: the
    // coroutine that awaits owns the exchange.
    struct Change {
        HTTPExchange* exchange;
        bool await_ready() const noexcept { return exchange->ended_; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { exchange->waiter_ = handle; }
        void await_resume() const noexcept {}
    };
    Change change() { return Change{this}; }

private:
    enum class Stop { none, idle, resource, cancelled };

    void send(const QNetworkRequest& request);
    // The address a redirect of the current response is followed to, if it is followed.
    std::optional<QUrl> redirectTarget() const;
    void follow(const QUrl& target);
    void armIdleTimer();
    void stop(Stop reason);
    void finished();
    void disconnectReply();
    // Resumes the waiting coroutine, which may destroy this exchange: always the last thing done.
    void wake();

    QNetworkAccessManager& session_;
    QNetworkRequest request_;
    QByteArray method_;
    QByteArray body_;
    const QUrl origin_;
    int redirectsLeft_ = maxRedirects;
    QNetworkReply* reply_ = nullptr;
    std::shared_ptr<Clock> clock_;
    Limits limits_;
    CancellationToken token_;
    CancellationToken::CallbackId cancelCallback_ = 0;
    TimerHandle idleTimer_;
    TimerHandle resourceTimer_;
    QMetaObject::Connection connections_[3];
    Stop stop_ = Stop::none;
    bool ended_ = false;
    std::coroutine_handle<> waiter_;
    Lifetime lifetime_;
};

} // namespace corvelle
