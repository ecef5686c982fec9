#include "CorvelleEngine/API/WebAuthenticationPresenter.h"

namespace corvelle {

WebAuthenticationPresenter::WebAuthenticationPresenter(std::shared_ptr<WebAuthentication> web,
                                                       std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), web_(std::move(web)), clock_(std::move(clock)) {}

WebAuthenticationPresenter::~WebAuthenticationPresenter() {
    cancel();
}

QCoro::Task<QUrl> WebAuthenticationPresenter::present(QUrl url) {
    if (waiting_)
        throw AccountError::signInInProgress();
    auto waiting = std::make_shared<Waiting>();
    waiting_ = waiting;
    emit presentingChanged(true);
    // The first callback ends it, whatever it carries: one without a usable code fails the
    // sign-in at once (WebSignIn::code) rather than leaving it waiting for one that never comes.
    web_->setCallbackTaker([this](const QUrl& callback) {
        if (!waiting_)
            return false;
        finish(callback, nullptr);
        return true;
    });
    deadline_ = clock_->after(
        timeLimit, [this] { finish(std::nullopt, std::make_exception_ptr(AccountError::cancelled())); });
    if (!web_->openPage(url))
        finish(std::nullopt, std::make_exception_ptr(AccountError::badResponse(
                                 QStringLiteral("the browser could not open the sign-in page"))));
    co_await Wait{waiting.get()};
    if (waiting->error)
        std::rethrow_exception(waiting->error);
    co_return *waiting->url;
}

void WebAuthenticationPresenter::cancel() {
    finish(std::nullopt, std::make_exception_ptr(AccountError::cancelled()));
}

void WebAuthenticationPresenter::finish(std::optional<QUrl> url, std::exception_ptr error) {
    const auto waiting = std::move(waiting_);
    waiting_.reset();
    if (!waiting)
        return; // already finished: a later outcome is dropped
    web_->setCallbackTaker({});
    deadline_.cancel();
    waiting->done = true;
    waiting->url = std::move(url);
    waiting->error = std::move(error);
    emit presentingChanged(false);
    if (waiting->handle)
        waiting->handle.resume(); // the last thing: the resumed sign-in may end this presenter
}

} // namespace corvelle
