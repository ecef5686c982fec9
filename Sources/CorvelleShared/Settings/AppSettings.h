#pragma once

#include "CorvelleAgents/AgentTool.h"
#include "CorvelleShared/AgentReview/AgentReviewMode.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace corvelle {

class UserDefaults;

// The user's settings, one key each in a user defaults domain: registered as defaults and loaded
// once at creation, written back the moment they change. Published settings emit their signal
// (and willChange) at every assignment, before the new value is stored (see Published.h);
// typingGaps, writtenTextFingerprints, hasRegisteredLaunchAtLogin and agentsTurnedOff are written
// without a signal.
// Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Over the given domain, which must outlive the store. Loading writes and publishes nothing;
    // values of the wrong type fall back to their defaults and unknown agent tools are dropped.
    explicit AppSettings(UserDefaults& defaults, QObject* parent = nullptr);

    // The process-wide store over the standard user defaults, created on first use.
    static AppSettings& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AppSettings> instance);

    static const QStringList& defaultExcludedBundleIdentifiers();

    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool value);
    bool autoSuggest() const { return autoSuggest_; }
    void setAutoSuggest(bool value);
    bool autoOpenCard() const { return autoOpenCard_; }
    void setAutoOpenCard(bool value);
    const QList<double>& typingGaps() const { return typingGaps_; }
    void setTypingGaps(const QList<double>& value);
    const QStringList& writtenTextFingerprints() const { return writtenTextFingerprints_; }
    void setWrittenTextFingerprints(const QStringList& value);
    const QStringList& excludedBundleIdentifiers() const { return excludedBundleIdentifiers_; }
    void setExcludedBundleIdentifiers(const QStringList& value);
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    void setHasCompletedOnboarding(bool value);
    bool hasRegisteredLaunchAtLogin() const { return hasRegisteredLaunchAtLogin_; }
    void setHasRegisteredLaunchAtLogin(bool value);
    AgentReviewMode agentReviewMode() const { return agentReviewMode_; }
    void setAgentReviewMode(AgentReviewMode value);
    // Changes only through setPolishing.
    const QList<AgentTool>& polishedAgents() const { return polishedAgents_; }
    // The tools the user turned off with the agent tool switch; they stay off even where their
    // configuration still shows polishing. Written without a signal.
    const QList<AgentTool>& agentsTurnedOff() const { return agentsTurnedOff_; }
    bool hasTurnedOff(AgentTool tool) const { return agentsTurnedOff_.contains(tool); }
    void setTurnedOff(AgentTool tool, bool off);

    // False for no identifier; true for the application's own; else whether it is in the list.
    bool isExcluded(const std::optional<QString>& bundleIdentifier) const;
    bool isPolishing(AgentTool tool) const { return polishedAgents_.contains(tool); }
    // On: appends the tool unless it is listed (then nothing happens). Off: removes every
    // occurrence, and publishes and writes the list even when the tool was not in it.
    void setPolishing(AgentTool tool, bool on);

signals:
    // Before any published setting is stored.
    void willChange();
    void isEnabledChanged(bool value);
    void autoSuggestChanged(bool value);
    void autoOpenCardChanged(bool value);
    void excludedBundleIdentifiersChanged(const QStringList& value);
    void hasCompletedOnboardingChanged(bool value);
    void agentReviewModeChanged(corvelle::AgentReviewMode value);
    void polishedAgentsChanged(const QList<corvelle::AgentTool>& value);

private:
    UserDefaults& defaults_;
    bool isEnabled_ = true;
    bool autoSuggest_ = true;
    bool autoOpenCard_ = false;
    QList<double> typingGaps_;
    QStringList writtenTextFingerprints_;
    QStringList excludedBundleIdentifiers_;
    bool hasCompletedOnboarding_ = false;
    bool hasRegisteredLaunchAtLogin_ = false;
    AgentReviewMode agentReviewMode_ = AgentReviewMode::automatic;
    QList<AgentTool> polishedAgents_;
    QList<AgentTool> agentsTurnedOff_;
};

} // namespace corvelle
