#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingPage.h"
#include "CorvelleAppUI/Onboarding/Steps/OnboardingFinishPieces.h"
#include "CorvelleShared/Account/AccountState.h"

#include <QString>
#include <optional>

namespace corvelle {

class AccountModel;
class AppSettings;
class OnboardingPill;
class OnboardingStepHeaderView;
class OnboardingText;
class PermissionsManager;

// The last page: a send-off that depends on whether accessibility is on and the user is signed
// in, three pills summing up the setup (accessibility, account, AI tools), the keyboard shortcuts
// and where Corvelle lives (the tray, or the applications menu without one), with a pointer in
// the top-right corner towards the tray. Its primary button records that onboarding is complete
// and hands back to the window's owner, whether or not the step is ready.
class OnboardingFinishStep : public OnboardingPage {
    Q_OBJECT
public:
    struct SendOff {
        QString title;
        QString detail;
        QString button;
        bool operator==(const SendOff&) const = default;
    };
    // The headline, paragraph and button title for the two facts.
    static SendOff sendOff(bool granted, bool signedIn);

    // Snapshot values replace the live permission and the "AI tools polished" fact.
    OnboardingFinishStep(OnboardingFlow& flow, AccountModel& account, OnboardingHome home,
                         std::optional<bool> snapshotGranted = std::nullopt,
                         std::optional<bool> snapshotPolishesAgents = std::nullopt,
                         QWidget* parent = nullptr);
    ~OnboardingFinishStep() override;

    bool granted() const;
    bool signedIn() const { return state_.isSignedIn(); }
    bool polishesAgents() const;
    bool isReady() const { return granted() && signedIn(); }
    SendOff currentSendOff() const { return sendOff(granted(), signedIn()); }

    OnboardingFinishBadge* badge() const { return badge_; }
    const std::array<OnboardingPill*, 3>& pills() const { return pills_; }
    OnboardingCornerPointer* cornerPointer() const { return corner_; }
    QString homeLabel() const;

    // Drawn from the window's top edge: its pointer reaches up beside the tray.
    bool extendsUnderTopPadding() const override { return true; }

protected:
    void appeared() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void updateAction();

    AccountModel* account_;
    OnboardingHome home_;
    std::optional<bool> snapshotGranted_;
    std::optional<bool> snapshotPolishesAgents_;
    AccountState state_;
    bool liveGranted_;
    bool livePolishes_;
    std::optional<bool> installedForReady_;

    OnboardingFinishBadge* badge_;
    OnboardingStepHeaderView* title_ = nullptr;
    OnboardingText* headline_;
    OnboardingText* detail_;
    std::array<OnboardingPill*, 3> pills_{};
    OnboardingCornerPointer* corner_ = nullptr;
};

} // namespace corvelle
