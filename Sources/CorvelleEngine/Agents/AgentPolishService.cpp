#include "CorvelleEngine/Agents/AgentPolishService.h"

#include "CorvelleAgents/Catalog/ConnectorCatalog.h"
#include "CorvelleAgents/Formats/ProtectedText.h"
#include "CorvelleEngine/Engine/AwaitableRewriteStream.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/AgentReview/AgentMessageLog.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Text/SuggestionProviding.h"

#include <QPointer>
#include <QUuid>
#include <mutex>

namespace corvelle {

using AgentWire::Outcome;
using AgentWire::PolishReply;
using AgentWire::PolishRequest;

namespace {

std::string seconds(Clock::Duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// How one time-limited rewrite ended: the complete update, or why there is none.
struct RewriteResult {
    std::optional<RewriteUpdate> update;
    std::string failure;
};

// The first complete update of the stream, unless the limit passes first; then the stream is
// cancelled. Partial updates are skipped: nothing is shown while an agent message is rewritten.
QCoro::Task<RewriteResult> rewriteWithin(std::shared_ptr<SuggestionProviding> provider,
                                         RewriteRequest request, Clock& clock, Clock::Duration limit) {
    CancellationToken limitPassed;
    TimerHandle timer = clock.after(limit, [limitPassed] { limitPassed.cancel(); });
    AwaitableRewriteStream reader(provider->rewrite(request));
    for (;;) {
        auto event = co_await reader.next(limitPassed);
        if (!event)
            co_return RewriteResult{std::nullopt,
                                    "The rewrite took longer than " + seconds(limit) + " seconds."};
        if (event->update && !event->update->isComplete)
            continue;
        timer.cancel();
        if (event->update)
            co_return RewriteResult{event->update, {}};
        const RewriteError error =
            event->error.value_or(RewriteError::badResponse(QStringLiteral("the reply ended early")));
        co_return RewriteResult{std::nullopt, error.description().toStdString()};
    }
}

PolishReply asWritten(const PolishRequest& request, std::string reason) {
    return PolishReply::asWritten(request.text, std::move(reason));
}

// Sends the reply of one socket message exactly once: the service's answer, or, when the message
// never got an answer, the original text.
class Answer {
public:
    Answer(AgentSocketServer::Reply reply, std::optional<PolishReply> fallback)
        : reply_(std::move(reply)), fallback_(std::move(fallback)) {}
    ~Answer() { reply_(fallback_); } // does nothing once an answer was sent
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    void send(std::optional<PolishReply> reply) const { reply_(std::move(reply)); }

private:
    AgentSocketServer::Reply reply_;
    std::optional<PolishReply> fallback_;
};

QCoro::Task<> serve(AgentPolishService* service, AgentWire::Message message, std::shared_ptr<Answer> answer) {
    answer->send(co_await service->handle(std::move(message)));
}

} // namespace

// Lets connection threads post to the service only while it exists.
struct AgentPolishService::Gate {
    std::mutex mutex;
    AgentPolishService* service = nullptr;
};

AgentPolishService::AgentPolishService(std::shared_ptr<SuggestionProviding> provider, QObject* parent)
    : AgentPolishService(AppSettings::shared(), AgentReviewStore::shared(), AgentMessageLog::shared(),
                         AgentToolsReports::shared(), std::move(provider), *Platform::current().monotonic,
                         AgentWire::rewriteTimeout, &QDateTime::currentDateTimeUtc, parent) {}

AgentPolishService::AgentPolishService(AppSettings& settings, AgentReviewStore& reviews, AgentMessageLog& log,
                                       AgentToolsReports& reports,
                                       std::shared_ptr<SuggestionProviding> provider, Clock& clock,
                                       Clock::Duration rewriteTimeout, std::function<QDateTime()> now,
                                       QObject* parent)
    : QObject(parent), settings_(settings), reviews_(reviews), log_(log), reports_(reports),
      provider_(std::move(provider)), clock_(clock), rewriteTimeout_(rewriteTimeout), now_(std::move(now)),
      gate_(std::make_shared<Gate>()) {
    gate_->service = this;
}

AgentPolishService::~AgentPolishService() {
    std::lock_guard lock(gate_->mutex);
    gate_->service = nullptr;
}

AgentSocketServer::Handler AgentPolishService::socketHandler() {
    return [gate = gate_](AgentWire::Message message, AgentSocketServer::Reply reply) {
        std::optional<PolishReply> fallback;
        if (const auto* request = message.polish())
            fallback = PolishReply::asWritten(request->text, "Corvelle is quitting.");
        auto answer = std::make_shared<Answer>(std::move(reply), std::move(fallback));
        std::lock_guard lock(gate->mutex);
        if (!gate->service)
            return;
        // Qt drops the call, and with it the answer, when the service goes away before it runs.
        QMetaObject::invokeMethod(
            gate->service,
            [service = gate->service, message = std::move(message), answer]() mutable {
                serve(service, std::move(message), std::move(answer));
            },
            Qt::QueuedConnection);
    };
}

QCoro::Task<std::optional<PolishReply>> AgentPolishService::handle(AgentWire::Message message) {
    if (const auto* report = message.toolsReport()) {
        reports_.record(*report);
        co_return std::nullopt;
    }
    const PolishRequest request = *message.polish();
    // Only these are touched after a suspension: the service itself may be gone by then.
    AgentMessageLog& log = log_;
    const auto now = now_;

    const auto connector = ConnectorCatalog::connectorWithID(request.connectorID);
    if (!connector) {
        co_return finish(log, now, request, QString::fromStdString(request.connectorID),
                         asWritten(request, "Corvelle doesn't support this messaging service."));
    }
    PolishReply reply;
    try {
        reply = co_await decide(request, *connector);
    } catch (const std::exception& error) {
        reply = asWritten(request, error.what());
    } catch (...) {
        reply = asWritten(request, "Something went wrong.");
    }
    co_return finish(log, now, request, QString::fromStdString(connector->name), std::move(reply));
}

QCoro::Task<PolishReply> AgentPolishService::decide(PolishRequest request, Connector connector) {
    AppSettings& settings = settings_;
    AgentReviewStore& reviews = reviews_;
    const auto now = now_;

    if (!settings.isEnabled())
        co_return asWritten(request, "Corvelle is paused.");
    if (!settings.isPolishing(request.agent))
        co_return asWritten(request, "Corvelle is off for " + std::string(displayName(request.agent)) + ".");
    if (request.hasFormattedVersion)
        co_return asWritten(
            request,
            "The message has a formatted version (HTML or Slack blocks), which Corvelle doesn't edit.");
    const QString text = QString::fromStdString(request.text);
    if (text.trimmed().isEmpty())
        co_return PolishReply{request.text, Outcome::unchanged, std::nullopt};
    if (ReviewLimits::exceeds(text))
        co_return asWritten(request, "The message is longer than Corvelle reviews (" +
                                         std::to_string(ReviewLimits::maximumWords) + " words).");

    const ProtectedText protection = ProtectedText::protect(request.text, connector.format);
    RewriteRequest rewriteRequest;
    rewriteRequest.text = QString::fromStdString(protection.text);
    rewriteRequest.appName = QString::fromStdString(connector.name);
    rewriteRequest.kind = WritingKind::message;
    if (!protection.tokens.empty())
        rewriteRequest.placeholders = {PlaceholderKind::formats};
    rewriteRequest.source = RewriteSource::agent;

    const RewriteResult result = co_await rewriteWithin(provider_, rewriteRequest, clock_, rewriteTimeout_);
    if (!result.update)
        co_return asWritten(request, result.failure);
    const RewriteUpdate& update = *result.update;
    if (update.unchanged)
        co_return PolishReply{request.text, Outcome::unchanged, std::nullopt};
    if (update.revised.trimmed().isEmpty())
        co_return asWritten(request, "The rewrite came back empty.");
    const auto restored = protection.restore(update.revised.toStdString());
    if (!restored)
        co_return asWritten(request, "The rewrite lost a link, mention or code block.");

    // Read after the rewrite: a change made while it ran applies to this message.
    if (settings.agentReviewMode() == AgentReviewMode::automatic)
        co_return PolishReply{*restored, Outcome::polished, std::nullopt};

    AgentReview review;
    review.id = QUuid::createUuid();
    review.agent = request.agent;
    review.connectorName = QString::fromStdString(connector.name);
    review.original = text;
    review.polished = QString::fromStdString(*restored);
    review.rationale = update.rationale;
    review.deadline = now().addSecs(AgentWire::reviewTimeout.count());
    switch (co_await reviews.present(review, now)) {
    case AgentReviewChoice::polished:
        co_return PolishReply{*restored, Outcome::polished, std::nullopt};
    case AgentReviewChoice::original:
        co_return asWritten(request, "You chose the original.");
    case AgentReviewChoice::timedOut:
        break;
    }
    co_return asWritten(request,
                        "No choice within " + std::to_string(AgentWire::reviewTimeout.count()) + " seconds.");
}

PolishReply AgentPolishService::finish(AgentMessageLog& log, const std::function<QDateTime()>& now,
                                       const PolishRequest& request, const QString& connectorName,
                                       PolishReply reply) {
    AgentMessageRecord record;
    record.id = QUuid::createUuid();
    record.date = now();
    record.agent = request.agent;
    record.connectorName = connectorName;
    record.toolName = QString::fromStdString(request.toolName);
    record.original = QString::fromStdString(request.text);
    record.sent = QString::fromStdString(reply.text);
    record.outcome = reply.outcome;
    if (reply.reason)
        record.reason = QString::fromStdString(*reply.reason);
    log.record(record);
    return reply;
}

} // namespace corvelle
