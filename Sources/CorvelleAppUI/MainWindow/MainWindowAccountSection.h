#pragma once

#include "CorvelleAppUI/Support/NextTurnCall.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
#include "CorvelleShared/Account/AccountProfile.h"
#include "CorvelleShared/Account/AccountService.h"
#include "CorvelleShared/Account/AccountState.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>

namespace corvelle {

class AccountModel;
class AccountSignInButtons;
class PaintedButton;
class ThemedLabel;

// The account action running on the Account page.
struct MainWindowAccountActivity {
    enum class Kind { signingIn, deleting };

    Kind kind = Kind::signingIn;
    std::optional<SignInMethod> method; // of signingIn

    static MainWindowAccountActivity signingIn(SignInMethod method) { return {Kind::signingIn, method}; }
    static MainWindowAccountActivity deleting() { return {Kind::deleting, std::nullopt}; }
    bool operator==(const MainWindowAccountActivity&) const = default;
};

// The last failed account action, shown until the next one starts: under the sign-in buttons, or
// under the delete row when it came from deleting the account.
struct MainWindowAccountFailure {
    QString message;
    bool inDeletion = false;

    bool operator==(const MainWindowAccountFailure&) const = default;
};

// A failure in the page's red: a warning symbol beside the wrapping message.
class AccountFailureLabel : public QWidget {
    Q_OBJECT
public:
    explicit AccountFailureLabel(QString message, QWidget* parent = nullptr);
    QString message() const;

private:
    ThemedLabel* label_;
};

// The Account page: the account as the shared model sees it, with sign-in in the browser (and a
// Cancel for a sign-in that waits there), retrying a failed load, signing out and deleting the
// account after a confirmation, and what Corvelle sends and keeps. One sign-in or deletion at a
// time; their failures are shown beside the control that started them, a cancelled sign-in shows
// nothing. Main thread only; the account model must outlive the page.
class MainWindowAccountSection : public SettingsPage {
    Q_OBJECT
public:
    // `failure` is shown from the start (the snapshot renderer's failure scenes).
    explicit MainWindowAccountSection(AccountModel& account,
                                      std::optional<MainWindowAccountFailure> failure = std::nullopt,
                                      QWidget* parent = nullptr);
    ~MainWindowAccountSection() override;

    // What the sign-in buttons do.
    void signIn(SignInMethod method);
    // What the confirmation's "Delete Account" does.
    void deleteAccount();
    // Ends the sign-in that waits in the browser.
    void cancelSignIn();
    // Runs one account action that reports its failure on the page; dropped while another runs.
    void run(MainWindowAccountActivity activity, std::function<QCoro::Task<>()> work);

    // "Deleting the account signs you out and removes it from Corvelle." and, for a team's
    // account, that the seat stays with the team.
    static QString deletionFooter(const AccountAccess& access);

    const std::optional<MainWindowAccountActivity>& activity() const { return activity_; }
    const std::optional<MainWindowAccountFailure>& failure() const { return failure_; }
    bool isConfirmingDeletion() const { return confirmation_ != nullptr; }
    QMessageBox* deletionConfirmation() const { return confirmation_; }

    // The controls of the state shown now; none where the state has no such control.
    AccountSignInButtons* signInButtons() const { return signInButtons_; }
    PaintedButton* cancelButton() const { return cancelButton_; }
    PaintedButton* signOutButton() const { return signOutButton_; }
    PaintedButton* tryAgainButton() const { return tryAgainButton_; }
    PaintedButton* deleteButton() const { return deleteButton_; }
    // The failure label shown now, wherever it is.
    AccountFailureLabel* failureLabel() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void refreshActivity();
    QWidget* signInGroup();
    QWidget* loadingGroup();
    QWidget* unavailableGroup(const QString& message);
    QWidget* profileGroup(const AccountProfile& profile);
    QWidget* deletionGroup(const AccountProfile& profile);
    QWidget* signOutRow();
    QWidget* privacyGroup();
    void confirmDeletion();
    void setActivity(std::optional<MainWindowAccountActivity> activity);
    void setFailure(std::optional<MainWindowAccountFailure> failure);
    static QCoro::Task<> perform(QPointer<MainWindowAccountSection> self, MainWindowAccountActivity activity,
                                 std::function<QCoro::Task<>()> work);

    AccountModel& account_;
    std::optional<MainWindowAccountActivity> activity_;
    std::optional<MainWindowAccountFailure> failure_;
    QPointer<QMessageBox> confirmation_;
    NextTurnCall rebuildCall_{this, [this] { rebuild(); }};

    QWidget* block_ = nullptr;
    AccountSignInButtons* signInButtons_ = nullptr;
    QWidget* waitingRow_ = nullptr;
    PaintedButton* cancelButton_ = nullptr;
    PaintedButton* signOutButton_ = nullptr;
    PaintedButton* tryAgainButton_ = nullptr;
    PaintedButton* deleteButton_ = nullptr;
    QWidget* signInFailure_ = nullptr;
    QWidget* deletionFailure_ = nullptr;
};

} // namespace corvelle
