/*
 * Brings up the pieces of agent message polishing in a fixed order and then repeats one reconcile
 * pass on a timer. Each pass reads a tool's state, decides from it and the settings whether the
 * tool is wanted, and turns it on; the entry names that turnOn() returns are mapped to service
 * names and end up in a notification. Exceptions from the launcher, the socket and turnOn() are
 * caught where they occur and logged, so the steps after them still run. stop() takes down the
 * timer, the socket server and the review panel, and the destructor relies on it.
 */
#include "CorvelleAppUI/Coordinators/AgentCoordinator.h"

#include "CorvelleAgents/Config/AgentConfigurator.h"
#include "CorvelleAgents/Config/AgentShim.h"
#include "CorvelleAgents/Wire/AgentSocket.h"
#include "CorvelleEngine/Agents/AgentPolishService.h"
#include "CorvelleOverlay/AgentReviewPanel.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/AgentReview/AgentReviewStore.h"
#include "CorvelleShared/Settings/AppSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unistd.h>

namespace corvelle {

namespace {
Q_LOGGING_CATEGORY(agentsLog, "corvelle.agents")

QString qstring(std::string_view text) {
    // The size is passed along because a string_view need not end in a NUL.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The printed form of a list of names: ["Slack", "Gmail"].
QString printed(const std::vector<std::string>& names) {
    QStringList quoted;
    for (const auto& name : names)
        quoted.append(u'"' + QString::fromStdString(name) + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}
} // namespace

AgentCoordinator::Environment AgentCoordinator::Environment::live() {
    Environment environment;
    environment.paths = AgentPaths::current();
    // Qt knows the application's directory only once the application object exists, so live() has
    // to be called after that.
    environment.agentBinary = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                              std::string(AgentShim::executableName);
    environment.clock = Platform::current().monotonic;
    environment.notifications = Platform::current().notifications;
    environment.locale = icu::Locale::getDefault().getName();
    return environment;
}

AgentCoordinator::AgentCoordinator(std::shared_ptr<SuggestionProviding> provider, QObject* parent)
    : AgentCoordinator(Environment::live(), AppSettings::shared(),
                       std::make_unique<AgentPolishService>(std::move(provider)),
                       std::make_unique<AgentReviewPanelController>(AgentReviewStore::shared()), parent) {}

// The settings are kept by reference and must outlive the coordinator; the service and the panel
// are owned.
AgentCoordinator::AgentCoordinator(Environment environment, AppSettings& settings,
                                   std::unique_ptr<AgentPolishService> service,
                                   std::unique_ptr<AgentReviewPanelController> reviewPanel, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), settings_(settings),
      service_(std::move(service)), reviewPanel_(std::move(reviewPanel)) {}

AgentCoordinator::~AgentCoordinator() {
    stop();
}

void AgentCoordinator::start() {
    // exchange() returns the old flag, so only the first call gets past here. stop() does not
    // clear it, so a start() after a stop() does nothing.
    if (std::exchange(started_, true))
        return;
    // 1. The launcher, rewritten at every start so a moved program is followed.
    if (::access(environment_.agentBinary.c_str(), X_OK) != 0)
        qCWarning(agentsLog,
                  "The agent tool is missing at %s: AI tools reach Corvelle only once corvelle-agent "
                  "is installed beside corvelle.",
                  environment_.agentBinary.c_str());
    // A failed install is logged and no more: the socket, the panel and the reconcile pass do not
    // wait for it.
    try {
        AgentShim::install(environment_.agentBinary, environment_.paths);
    } catch (const std::exception& error) {
        qCCritical(agentsLog, "Installing the agent shim failed: %s", error.what());
    }
    // 2. The socket, whose handler holds the polish service, not the coordinator.
    auto server = std::make_unique<AgentSocketServer>(environment_.paths.socket(), service_->socketHandler());
    // server_ is set only after start() has returned. If it throws, the local pointer destroys the
    // server and isServing() stays false.
    try {
        server->start();
        server_ = std::move(server);
    } catch (const std::exception& error) {
        qCCritical(agentsLog, "Starting the agent socket failed: %s", error.what());
    }
    // 3. The review panel, 4. a first pass, 5. the timer.
    reviewPanel_->start();
    // The first pass runs inside start(), so the timer's first pass follows about 60 s later.
    reconcile();
    scheduleReconcile();
}

// Each firing arms the next one, and timer_ holds the current one. The callback uses the bare this
// pointer, which is why the destructor must cancel the timer through stop().
void AgentCoordinator::scheduleReconcile() {
    timer_ = environment_.clock->after(reconcileInterval, [this] {
        // Armed before the pass, so the time a pass takes is not added to the 60 s, and a stop()
        // during the pass cancels the new timer too.
        scheduleReconcile();
        reconcile();
    });
}

void AgentCoordinator::stop() {
    timer_.cancel();
    // Null when the socket failed to start or stop() has already run. The reset is what turns
    // isServing() false.
    if (server_) {
        server_->stop();
        server_.reset();
    }
    if (reviewPanel_)
        reviewPanel_->stop();
}

// Runs once per tool and only ever turns polishing on; a tool that is not wanted is left as it is.
void AgentCoordinator::reconcile() {
    const AgentConfigurator configurator{environment_.paths};
    for (const AgentTool tool : allAgentTools) {
        const AgentToolState state = configurator.state(tool);
        // Null when the tool is in another state than Ready; then only the user's setting can make
        // it wanted.
        const auto* ready = std::get_if<AgentToolState::Ready>(&state.value);
        // Wanted when the user enabled it, or when its configuration already shows polishing
        // and the user never turned it off: the user's choice wins over what a file shows.
        const bool wanted =
            settings_.isPolishing(tool) || (ready && ready->isOn && !settings_.hasTurnedOff(tool));
        if (!wanted)
            continue;
        // Adopts what the file shows. With isPolishing false, isOn true and hasTurnedOff false,
        // the tool is wanted and the setting becomes true; with hasTurnedOff true it was skipped
        // above.
        if (!settings_.isPolishing(tool))
            settings_.setPolishing(tool, true);
        std::vector<std::string> names;
        try {
            // Called on every pass, also for a tool that is already on. The names it returns are
            // what gets announced, and an empty list ends the tool's turn without a log line or
            // notice.
            names = configurator.turnOn(tool);
        } catch (const std::exception& error) {
            qCCritical(agentsLog, "Covering %s failed: %s", std::string(rawValue(tool)).c_str(),
                       error.what());
            // One tool's failure leaves the others their turn, and the next pass tries this one
            // again if it is still wanted.
            continue;
        }
        if (names.empty())
            continue;
        qCInfo(agentsLog, "Now polishing %s in %s", qUtf8Printable(printed(names)),
               std::string(rawValue(tool)).c_str());
        // The server list comes from the state read before turnOn(). Without a Ready state it is
        // empty, and the notice shows the entries' own keys.
        notifyCovered(serviceNames(names, ready ? ready->servers : std::vector<ConfiguredServer>{}), tool);
    }
}

std::vector<std::string> AgentCoordinator::serviceNames(const std::vector<std::string>& entries,
                                                        const std::vector<ConfiguredServer>& servers) {
    // A person knows the service ("Slack"), not the key the configuration filed it under.
    std::vector<std::string> names;
    for (const std::string& entry : entries) {
        const auto server = std::find_if(servers.begin(), servers.end(),
                                         [&](const ConfiguredServer& s) { return s.name == entry; });
        // Two entries whose connector is named "Slack" give one "Slack". The search through names
        // is linear but keeps the order of first appearance, which a set would lose.
        std::string name = server != servers.end() ? server->connector.name : entry;
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

QString AgentCoordinator::joinedList(const QStringList& names, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU hands the new formatter to the caller, so the unique_ptr must free it.
    std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icu::Locale(locale.c_str()), status));
    // A plain comma list stands in when ICU has no formatter to give, so the notice still names
    // every service.
    if (U_FAILURE(status) || !formatter)
        return names.join(QStringLiteral(", "));
    // QString and icu::UnicodeString both hold UTF-16, so the units are copied without conversion.
    std::vector<icu::UnicodeString> items;
    for (const QString& name : names)
        items.emplace_back(reinterpret_cast<const char16_t*>(name.utf16()), int32_t(name.size()));
    icu::UnicodeString joined;
    formatter->format(items.data(), int32_t(items.size()), joined, status);
    if (U_FAILURE(status))
        return names.join(QStringLiteral(", "));
    // The length is needed because getBuffer() does not promise a closing NUL.
    return QString(reinterpret_cast<const QChar*>(joined.getBuffer()), joined.length());
}

QString AgentCoordinator::notificationTitle(const QStringList& names, AgentTool tool,
                                            const std::string& locale) {
    return QStringLiteral("Corvelle now polishes ") + joinedList(names, locale) + QStringLiteral(" in ") +
           qstring(displayName(tool));
}

QString AgentCoordinator::notificationBody(AgentTool tool) {
    // Claude Code reads its hook at every call: nothing to restart.
    if (tool == AgentTool::claudeCode)
        return {};
    return QStringLiteral("Restart ") + qstring(displayName(tool)) + QStringLiteral(" to apply.");
}

void AgentCoordinator::notifyCovered(const std::vector<std::string>& names, AgentTool tool) {
    // Without a notification service only the notice is dropped; the tool has already been turned
    // on and logged.
    if (!environment_.notifications)
        return;
    QStringList list;
    for (const auto& name : names)
        list.append(QString::fromStdString(name));
    environment_.notifications->post(notificationTitle(list, tool, environment_.locale),
                                     notificationBody(tool));
}

} // namespace corvelle
