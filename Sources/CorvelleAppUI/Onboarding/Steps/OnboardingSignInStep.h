#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingPage.h"
#include "CorvelleShared/Account/AccountService.h"
#include "CorvelleShared/Account/AccountState.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

namespace corvelle {

class AccountModel;
class AccountSignInButtons;
class OnboardingStepHeaderView;
class OnboardingSwapView;
class PaintedButton;

// The second setup page: sign in from inside onboarding with the two sign-in buttons (the
// browser's sign-in page, or Apple through it). While the browser is open the page says so and
// offers Cancel; a failure shows in place and shakes the card; once signed in the page shows who,
// warns when the sign-in just made a new account, and moves on by itself 1.2 s after a sign-in
// into an existing account. Signed out, the bar's Continue is disabled and "Skip for now" moves
// on; after a new account, "Use Another Account" signs out again.
//
// The sign-in is not tied to the page: leaving the step does not stop it, and its timed advance
// looks only at the flow's step. `cancelSignIn` ends a sign-in waiting for the browser (the
// service's presenter); without one there is no Cancel.
class OnboardingSignInStep : public OnboardingPage {
    Q_OBJECT
public:
    OnboardingSignInStep(OnboardingFlow& flow, AccountModel& account,
                         std::optional<QString> snapshotFailure = std::nullopt,
                         std::function<void()> cancelSignIn = {}, QWidget* parent = nullptr);
    ~OnboardingSignInStep() override;

    static constexpr double advanceDelay = 1.2;

    // Starts a sign-in; ignored while one runs and in snapshots.
    void signIn(SignInMethod method);

    bool isSignedIn() const { return state_.isSignedIn(); }
    std::optional<SignInMethod> signingIn() const { return signingIn_; }
    const std::optional<QString>& failure() const { return failure_; }
    int shakes() const;
    QString title() const;
    // The sign-in card's status line, or the signed-in card's first line.
    QString statusLine() const;
    bool isCancelShown() const;
    AccountSignInButtons* signInButtons() const { return buttons_; }
    PaintedButton* cancelButton() const { return cancel_; }

protected:
    void appeared() override;

private:
    static QCoro::Task<> run(QPointer<OnboardingSignInStep> self, QPointer<OnboardingFlow> flow,
                             AccountModel* account, SignInMethod method);
    void stateChanged(const AccountState& state);
    void updateActions();
    void showAccount(bool animated);
    void showStatus(bool animated);
    void finishSignIn(std::optional<QString> failure);
    QWidget* makeSignInCard();
    QWidget* makeSignedInCard();

    AccountModel* account_;
    std::function<void()> cancelSignIn_;
    AccountState state_;
    bool created_;
    std::optional<SignInMethod> signingIn_;
    std::optional<QString> failure_;
    std::optional<bool> shownSignedIn_;

    QWidget* hero_;
    OnboardingStepHeaderView* header_;
    OnboardingSwapView* cards_;
    QWidget* signInCard_ = nullptr;
    AccountSignInButtons* buttons_ = nullptr;
    OnboardingSwapView* status_ = nullptr;
    PaintedButton* cancel_ = nullptr;
};

} // namespace corvelle
