#pragma once

#include "CorvelleAgents/Wire/AgentSocket.h"
#include "CorvelleAgents/Wire/AgentWire.h"
#include "CorvellePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace corvelle {

class AgentMessageLog;
class AgentReviewStore;
class AgentToolsReports;
class AppSettings;
class SuggestionProviding;
struct Connector;

// The application's side of agent message polishing. A tools report is stored; a polish request
// is passed through, sent as written with a reason, or rewritten (within a time limit) and, in
// ask mode, put before the user; every request is logged and answered. No failure inside turns
// into a missing reply: whatever goes wrong, the original goes out with the reason why.
// Main thread only, apart from socketHandler()'s function.
class AgentPolishService : public QObject {
    Q_OBJECT
public:
    // The shared stores, AgentWire::rewriteTimeout on the platform's monotonic clock, the system
    // time for dates.
    explicit AgentPolishService(std::shared_ptr<SuggestionProviding> provider, QObject* parent = nullptr);
    // The stores and the clock must outlive the service and every request it is handling.
    AgentPolishService(AppSettings& settings, AgentReviewStore& reviews, AgentMessageLog& log,
                       AgentToolsReports& reports, std::shared_ptr<SuggestionProviding> provider,
                       Clock& clock, Clock::Duration rewriteTimeout,
                       std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc,
                       QObject* parent = nullptr);
    ~AgentPolishService() override;

    // Nothing for a tools report; a reply for every polish request. Never throws. Several
    // requests may be in progress at once.
    QCoro::Task<std::optional<AgentWire::PolishReply>> handle(AgentWire::Message message);

    // The agent socket server's handler: hands each message from the connection's thread to this
    // service's thread and sends the reply back from there. Once the service is gone (or the
    // main loop never gets to the message), a polish request is answered with its original text.
    AgentSocketServer::Handler socketHandler();

    Clock::Duration rewriteTimeout() const { return rewriteTimeout_; }

private:
    struct Gate;

    QCoro::Task<AgentWire::PolishReply> decide(AgentWire::PolishRequest request, Connector connector);
    // Logs the request with what goes out; returns the reply unchanged.
    static AgentWire::PolishReply finish(AgentMessageLog& log, const std::function<QDateTime()>& now,
                                         const AgentWire::PolishRequest& request,
                                         const QString& connectorName, AgentWire::PolishReply reply);

    AppSettings& settings_;
    AgentReviewStore& reviews_;
    AgentMessageLog& log_;
    AgentToolsReports& reports_;
    std::shared_ptr<SuggestionProviding> provider_;
    Clock& clock_;
    Clock::Duration rewriteTimeout_;
    std::function<QDateTime()> now_;
    std::shared_ptr<Gate> gate_;
};

} // namespace corvelle
