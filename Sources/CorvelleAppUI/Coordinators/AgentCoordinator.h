#pragma once

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/AgentTool.h"
#include "CorvelleAgents/Config/AgentToolAdapters.h"
#include "CorvellePlatform/Clock.h"

#include <QObject>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace corvelle {

class AgentPolishService;
class AgentReviewPanelController;
class AgentSocketServer;
class AppSettings;
class SuggestionProviding;
class UserNotifications;

// The application's side of agent message polishing: writes the launcher the AI tools start the
// agent tool through, serves the agent socket through the polish service, runs the review panel,
// and keeps the AI tools' configurations in line with the user's choices at start and every
// 60 s, announcing newly covered servers. Failures are logged (category "corvelle.agents") and
// never stop anything. Main thread only.
class AgentCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds reconcileInterval{60};

    // What the coordinator works over; live() is the running application's.
    struct Environment {
        AgentPaths paths;
        // The agent tool the launcher starts: corvelle-agent beside the running corvelle.
        std::filesystem::path agentBinary;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<UserNotifications> notifications;
        // The user's current locale, in ICU's form, for joining server names.
        std::string locale;

        static Environment live();
    };

    // Over the shared stores, the live environment and the rewrite provider.
    explicit AgentCoordinator(std::shared_ptr<SuggestionProviding> provider, QObject* parent = nullptr);
    AgentCoordinator(Environment environment, AppSettings& settings,
                     std::unique_ptr<AgentPolishService> service,
                     std::unique_ptr<AgentReviewPanelController> reviewPanel, QObject* parent = nullptr);
    ~AgentCoordinator() override;

    // Once: launcher, socket, review panel, a first pass, the 60 s timer.
    void start();
    // Stops the timer, the socket (its file goes) and the review panel; safe more than once.
    void stop();

    bool isServing() const { return server_ != nullptr; }
    bool isReconciling() const { return timer_.isActive(); }

    // The notice for newly covered servers of a tool.
    static QString notificationTitle(const QStringList& names, AgentTool tool, const std::string& locale);
    static QString notificationBody(AgentTool tool);
    // The names joined the way the locale lists things ("Slack, Gmail and Discord").
    static QString joinedList(const QStringList& names, const std::string& locale);
    // The services the newly covered configuration entries reach, as the catalog names them,
    // each once, in the entries' order; an entry the tool's servers do not list keeps its key.
    static std::vector<std::string> serviceNames(const std::vector<std::string>& entries,
                                                 const std::vector<ConfiguredServer>& servers);

private:
    void reconcile();
    void scheduleReconcile();
    void notifyCovered(const std::vector<std::string>& names, AgentTool tool);

    Environment environment_;
    AppSettings& settings_;
    std::unique_ptr<AgentPolishService> service_;
    std::unique_ptr<AgentReviewPanelController> reviewPanel_;
    std::unique_ptr<AgentSocketServer> server_;
    TimerHandle timer_;
    bool started_ = false;
};

} // namespace corvelle
