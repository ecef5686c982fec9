#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/WebAuthentication.h"
#include "CorvelleShared/Account/AccountError.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace corvelle {

// Shows the sign-in page in the user's browser and waits for the callback address the page
// finishes with. One sign-in at a time. A browser never says that the user gave up, so a waiting
// sign-in also ends when the user cancels it here (cancel()) or after timeLimit, both as
// AccountError::cancelled. Main thread only; one per process, made by the service client facade.
class WebAuthenticationPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::minutes timeLimit{10};

    // `clock` times the limit.
    WebAuthenticationPresenter(std::shared_ptr<WebAuthentication> web, std::shared_ptr<Clock> clock,
                               QObject* parent = nullptr);
    // A sign-in still waiting ends as cancelled.
    ~WebAuthenticationPresenter() override;

    // Opens the page and returns the first callback address that arrives while it waits,
    // whatever it carries (the caller reads the code out of it). Throws
    // AccountError::signInInProgress at once while another sign-in waits (that one goes on),
    // AccountError::badResponse("the browser could not open the sign-in page") when no browser took the page,
    // AccountError::cancelled on cancel() or at the time limit.
    QCoro::Task<QUrl> present(QUrl url);
    bool isPresenting() const { return waiting_ != nullptr; }
    // The user cancelled the waiting sign-in in Corvelle. Does nothing when none waits.
    void cancel();

signals:
    void presentingChanged(bool presenting);

private:
    struct Waiting {
        std::coroutine_handle<> handle;
        bool done = false;
        std::optional<QUrl> url;
        std::exception_ptr error;
    };
    // Holds a plain pointer: the presenting frame keeps the entry alive.
    struct Wait {
        Waiting* waiting;
        bool await_ready() const noexcept { return waiting->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiting->handle = handle; }
        void await_resume() const noexcept {}
    };

    void finish(std::optional<QUrl> url, std::exception_ptr error);

    std::shared_ptr<WebAuthentication> web_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Waiting> waiting_;
    TimerHandle deadline_;
};

} // namespace corvelle
