/*
 * Shows the account in a block that is torn down and rebuilt for each account state, above a
 * privacy group that stays. Sign-in and deletion go through run, which lets one in at a time, and
 * perform, which awaits the work, records a failure and clears the activity. setFailure and
 * refreshActivity carry those two values over to the controls the current state has; a null
 * control pointer means it has none. The model's change signal leads to rebuild on a later turn,
 * once the new state can be read. Refreshing and signing out run detached and leave the activity
 * and the failure alone.
 */
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"

#include "CorvelleAppUI/MainWindow/PageViews.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/ActivitySpinner.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsDivider.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/ThemedLabel.h"
#include "CorvelleShared/Account/AccountError.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleUIKit/Environment.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The holder starts without a parent; adding it to a parent's layout hands over ownership. The
// margins are set even when zero, because a new layout would otherwise take the style's own.
QWidget* stack(int spacing, QMargins margins = {}) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return holder;
}

// Taking index 0 until nothing is left empties the layout. A layout item does not own its widget,
// so both are deleted. The widgets die at once, not on a later turn, so pointers kept to them must
// be reset by the caller.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A button's label with the small spinner in front while its action runs.
ButtonLabel busyLabel(const QString& title, bool busy) {
    ButtonLabel label{{}, 6};
    if (busy)
        label.parts.push_back(LabelPart::spinner());
    // The title comes after the spinner because the parts are shown in the order they are added.
    label.parts.push_back(LabelPart::text(title));
    return label;
}

// Never ignored: a sign-in the user cancelled is the only failure the page does not show.
bool isCancellation(std::exception_ptr error) {
    // Rethrowing is how the type inside an exception_ptr is found out. The pointer must not be
    // null, so perform tests that before it calls this.
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& e) {
        return e.kind() == AccountError::Kind::cancelled;
    } catch (...) {
    }
    // Reached for exceptions other than AccountError, which therefore count as failures to show.
    return false;
}

// Starts `work` and lets it run to its end by itself.
void detach(std::function<QCoro::Task<>()> work) {
    // The work is a parameter, not a capture: a coroutine keeps its parameters in its frame, while
    // captures would go with the lambda object at the end of this statement, with the task perhaps
    // still waiting.
    [](std::function<QCoro::Task<>()> run) -> QCoro::Task<> { co_await run(); }(std::move(work));
}

} // namespace

// The symbol is centred in a holder exactly one text line high, and holder and text are both
// aligned to the top. When the message wraps, the symbol therefore stays beside its first line
// instead of drifting to the middle.
AccountFailureLabel::AccountFailureLabel(QString message, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont font = ThemedLabel::systemFont(11.5, QFont::Medium);
    label_ = new ThemedLabel(std::move(message), font, Theme::del(), true, this);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11.5,
                                  Symbols::Weight::medium, Theme::del(), 0, this);
    auto* symbolLine = stack(0);
    symbolLine->layout()->addWidget(symbol);
    static_cast<QVBoxLayout*>(symbolLine->layout())->setAlignment(symbol, Qt::AlignCenter);
    symbolLine->setFixedHeight(QFontMetrics(font).height());
    row->addWidget(symbolLine, 0, Qt::AlignTop);
    row->addWidget(label_, 1, Qt::AlignTop);
}

// The label holds the only copy of the message, so what is read here is what is on screen.
QString AccountFailureLabel::message() const {
    return label_->text();
}

// The block must exist before rebuild, which empties and fills its layout, and it is added before
// the privacy group so that it stands above it. An initial failure waits in failure_ until that
// first rebuild has made a place for it.
MainWindowAccountSection::MainWindowAccountSection(AccountModel& account,
                                                   std::optional<MainWindowAccountFailure> failure,
                                                   QWidget* parent)
    : SettingsPage(QStringLiteral("Account"), QString(), parent), account_(account),
      failure_(std::move(failure)) {
    block_ = stack(22);
    addWidget(block_);
    addWidget(privacyGroup());
    rebuild();
    // The model announces a change before storing it; the page follows once it is stored.
    connect(&account_, &AccountModel::willChange, this, &MainWindowAccountSection::scheduleRebuild);
}

// The guarded pointer becomes null by itself once the box is destroyed, so only a box that still
// exists is scheduled for deletion.
MainWindowAccountSection::~MainWindowAccountSection() {
    if (confirmation_)
        confirmation_->deleteLater();
}

// Depends on the access record alone, so the wording can be had without a page. The second
// sentence brings its own leading space.
QString MainWindowAccountSection::deletionFooter(const AccountAccess& access) {
    QString footer = QStringLiteral("Deleting the account signs you out and removes it from Corvelle.");
    if (access.team)
        footer += QStringLiteral(" Your seat stays with your team.");
    return footer;
}

// The work captures the model, not the page, because the page may be destroyed while the browser
// sign-in is still waiting. The lambda is only called if run accepts the action.
void MainWindowAccountSection::signIn(SignInMethod method) {
    AccountModel* account = &account_;
    run(MainWindowAccountActivity::signingIn(method), [account, method] { return account->signIn(method); });
}

// Asks nothing itself: the question is put by confirmDeletion, and calling this directly starts
// the deletion.
void MainWindowAccountSection::deleteAccount() {
    AccountModel* account = &account_;
    run(MainWindowAccountActivity::deleting(), [account] { return account->deleteAccount(); });
}

// Only passes the wish on to the model. The activity stays set until the awaited sign-in really
// ends and perform clears it, so the page remains busy until then. While idle or deleting, this
// does nothing.
void MainWindowAccountSection::cancelSignIn() {
    if (activity_ && activity_->kind == MainWindowAccountActivity::Kind::signingIn)
        account_.cancelSignIn();
}

void MainWindowAccountSection::run(MainWindowAccountActivity activity, std::function<QCoro::Task<>()> work) {
    if (activity_)
        return;
    // The activity is set before the work starts: a QCoro task runs at once up to its first
    // suspension and may even finish inside perform. Set afterwards, it would overwrite the
    // cleared value and block later actions.
    setActivity(activity);
    setFailure(std::nullopt);
    perform(QPointer<MainWindowAccountSection>(this), activity, std::move(work));
}

// Static, with its arguments held by value, so that the coroutine does not depend on the page
// while it is suspended. The guarded pointer is its only way back to the page.
QCoro::Task<> MainWindowAccountSection::perform(QPointer<MainWindowAccountSection> self,
                                                MainWindowAccountActivity activity,
                                                std::function<QCoro::Task<>()> work) {
    // Kept outside the try so that success and failure go on through the same steps below.
    std::exception_ptr error;
    try {
        co_await work();
    } catch (...) {
        error = std::current_exception();
    }
    // The page was destroyed during the wait, so there is nowhere left to show the result.
    if (!self)
        co_return;
    // The null test comes first because isCancellation cannot take an empty error. The kind of the
    // activity decides under which control the message appears.
    if (error && !isCancellation(error))
        self->setFailure(MainWindowAccountFailure{
            userFacingDescription(error), activity.kind == MainWindowAccountActivity::Kind::deleting});
    // Runs after success, failure and cancellation alike; without it run would turn away further
    // actions.
    self->setActivity(std::nullopt);
}

// Changes to activity_ go through here, so the controls cannot fall behind it.
void MainWindowAccountSection::setActivity(std::optional<MainWindowAccountActivity> activity) {
    activity_ = activity;
    refreshActivity();
}

void MainWindowAccountSection::setFailure(std::optional<MainWindowAccountFailure> failure) {
    // An unchanged failure keeps its label. rebuild has to get past this test, which is why it
    // empties failure_ first.
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    // A state without a failure holder leaves the pointer null. The failure is still remembered in
    // failure_ and appears when a rebuild makes the matching holder.
    for (QWidget* holder : {signInFailure_, deletionFailure_}) {
        if (!holder)
            continue;
        clear(holder->layout());
        // Both sides say whether this is about deletion. With inDeletion true, the sign-in holder
        // gives true == false and stays hidden, while the deletion holder gives true == true and
        // shows the message.
        const bool here = failure_ && failure_->inDeletion == (holder == deletionFailure_);
        if (here)
            holder->layout()->addWidget(new AccountFailureLabel(failure_->message));
        // An empty holder is hidden so that its margins and the spacing around it take no room.
        holder->setVisible(here);
    }
}

// Visibility is asked relative to the page, so the label is found even while the page itself is
// off screen. The cast is needed because isVisibleTo takes a non-const widget.
AccountFailureLabel* MainWindowAccountSection::failureLabel() const {
    for (QWidget* holder : {signInFailure_, deletionFailure_})
        if (holder && holder->isVisibleTo(const_cast<MainWindowAccountSection*>(this)))
            if (auto* label = holder->findChild<AccountFailureLabel*>())
                return label;
    return nullptr;
}

// Derives each control's look from activity_ alone and can be repeated at will. rebuild calls it
// too, because freshly made controls start out idle.
void MainWindowAccountSection::refreshActivity() {
    const bool running = activity_.has_value();
    const bool signingIn = running && activity_->kind == MainWindowAccountActivity::Kind::signingIn;
    // Only the button of the method in use is marked busy; no method means none is.
    if (signInButtons_)
        signInButtons_->setBusy(signingIn ? activity_->method : std::nullopt);
    if (waitingRow_)
        waitingRow_->setVisible(signingIn);
    if (signOutButton_)
        signOutButton_->setEnabled(!running);
    // The button is disabled during a sign-in as well, but its spinner turns only for a deletion.
    if (deleteButton_) {
        const bool deleting = running && activity_->kind == MainWindowAccountActivity::Kind::deleting;
        deleteButton_->setLabel(busyLabel(QStringLiteral("Delete Account…"), deleting));
        deleteButton_->setEnabled(!running);
    }
}

void MainWindowAccountSection::scheduleRebuild() {
    rebuildCall_.schedule();
}

// The order matters: focus is looked up before the old controls are deleted, pointers are reset
// before the new groups set theirs, and failure and activity are applied once the new holders and
// buttons exist.
void MainWindowAccountSection::rebuild() {
    const AccountState& state = account_.state();
    setSubtitle(state.kind() == AccountState::Kind::signedOut ? QStringLiteral("Sign in to get suggestions.")
                                                              : QStringLiteral("Your Corvelle account."));
    // A control of the old state that had the keyboard focus goes with it: the focus moves on to
    // the new state's first control.
    const bool hadFocus = block_->isAncestorOf(QApplication::focusWidget());
    clear(block_->layout());
    // These pointed into the widgets just deleted. The group builders below set only those their
    // state has, and the rest stay null.
    signInButtons_ = nullptr;
    waitingRow_ = nullptr;
    cancelButton_ = signOutButton_ = tryAgainButton_ = deleteButton_ = nullptr;
    signInFailure_ = deletionFailure_ = nullptr;
    switch (state.kind()) {
    case AccountState::Kind::signedOut:
        block_->layout()->addWidget(signInGroup());
        break;
    case AccountState::Kind::loading:
        block_->layout()->addWidget(loadingGroup());
        break;
    case AccountState::Kind::unavailable:
        // A missing message becomes an empty one.
        block_->layout()->addWidget(unavailableGroup(state.message().value_or(QString())));
        break;
    case AccountState::Kind::signedIn:
        // Relies on a signed-in state carrying a profile; it is dereferenced without a test.
        block_->layout()->addWidget(profileGroup(*state.profile()));
        block_->layout()->addWidget(deletionGroup(*state.profile()));
        break;
    }
    // The failure stays what it was; only where it shows follows the state.
    const auto failure = std::exchange(failure_, std::nullopt);
    // failure_ is empty at this point, so a kept failure counts as a change and fills the new
    // holder. With no failure the call returns early, and the holders are already hidden.
    setFailure(failure);
    refreshActivity();
    if (hadFocus) {
        // Runs after refreshActivity, so controls disabled by a running action are passed over.
        // Focus that was outside the block is never pulled in.
        for (auto* control : block_->findChildren<PaintedControl*>()) {
            if (control->isEnabled() && control->focusPolicy() != Qt::NoFocus) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

// Sets the sign-in buttons, the waiting row, its Cancel button and the failure holder. The waiting
// row is not hidden here; refreshActivity does that at the end of rebuild.
QWidget* MainWindowAccountSection::signInGroup() {
    auto* group = new SettingsGroup(QStringLiteral("Sign in"),
                                    QStringLiteral("Corvelle keeps your sign-in in your desktop’s keyring."));
    QWidget* content = stack(12, QMargins(14, 14, 14, 14));
    content->layout()->addWidget(new ThemedLabel(
        QStringLiteral(
            "Continue with Apple, or with an emailed code or Google on Corvelle’s sign-in page. An email "
            "address without an account gets a new one."),
        ThemedLabel::systemFont(12.5), Theme::ink2(), true));
    signInButtons_ = new AccountSignInButtons(
        std::nullopt, [this](SignInMethod method) { signIn(method); }, 32);
    content->layout()->addWidget(signInButtons_);

    // A browser never says that the user gave up, so a sign-in waiting there can be ended here.
    waitingRow_ = new QWidget;
    auto* waiting = new QHBoxLayout(waitingRow_);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    waiting->addWidget(new ThemedLabel(QStringLiteral("Finish signing in with your browser."),
                                       ThemedLabel::systemFont(12), Theme::ink2(), true),
                       1);
    cancelButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Cancel")), BrandLinkButtonStyle());
    cancelButton_->setAction([this] { cancelSignIn(); });
    waiting->addWidget(cancelButton_, 0, Qt::AlignVCenter);
    content->layout()->addWidget(waitingRow_);

    // Stays empty and hidden until setFailure puts a label into it.
    signInFailure_ = stack(0);
    signInFailure_->hide();
    content->layout()->addWidget(signInFailure_);
    group->addWidget(content);
    return group;
}

// Has no controls, so an activity or failure leaves no mark on the page while the account loads.
QWidget* MainWindowAccountSection::loadingGroup() {
    auto* group = new SettingsGroup(QStringLiteral("Account"), std::nullopt);
    group->addWidget(new SettingsRow(QStringLiteral("person.fill"), Theme::accent(),
                                     QStringLiteral("Loading your account…"), std::nullopt,
                                     new ActivitySpinner(ControlSize::small)));
    return group;
}

// Offers signing out next to the retry, so the user can leave an account whose profile cannot be
// loaded.
QWidget* MainWindowAccountSection::unavailableGroup(const QString& message) {
    auto* group = new SettingsGroup(QStringLiteral("Account"), std::nullopt);
    tryAgainButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Try Again")),
                                        BrandSecondaryButtonStyle(BrandButtonSize::regular));
    AccountModel* account = &account_;
    // The model is captured, not the page or the button: the refresh may change the state, and the
    // rebuild that follows deletes this button while the task may still run.
    tryAgainButton_->setAction([account] { detach([account] { return account->refresh(); }); });
    group->addWidget(new SettingsRow(QStringLiteral("exclamationmark.triangle.fill"), Theme::warning(),
                                     QStringLiteral("Can’t load your account"), message, tryAgainButton_));
    group->addWidget(new SettingsDivider(52));
    group->addWidget(signOutRow());
    return group;
}

QWidget* MainWindowAccountSection::profileGroup(const AccountProfile& profile) {
    auto* group = new SettingsGroup(QStringLiteral("Account"), std::nullopt);
    group->addWidget(new SettingsRow(QStringLiteral("person.fill"), Theme::accent(), profile.user.email,
                                     profile.user.name));
    // Read when the group is built, so the note comes and goes only with a rebuild.
    if (account_.createdAccount()) {
        group->addWidget(new SettingsDivider(52));
        group->addWidget(new SettingsRow(
            QStringLiteral("person.badge.plus"), Theme::accent(), QStringLiteral("New account"),
            QStringLiteral("This sign-in created a new account. If you meant to use one "
                           "you already have, sign out and sign in the way you did before.")));
    }
    group->addWidget(new SettingsDivider(52));
    group->addWidget(signOutRow());
    return group;
}

QWidget* MainWindowAccountSection::deletionGroup(const AccountProfile& profile) {
    auto* group = new SettingsGroup(QStringLiteral("Delete account"), deletionFooter(profile.access));
    // Built idle; refreshActivity swaps in the label with the spinner when a deletion is running.
    deleteButton_ = new PaintedButton(busyLabel(QStringLiteral("Delete Account…"), false),
                                      BrandDestructiveButtonStyle(BrandButtonSize::regular));
    deleteButton_->setAction([this] { confirmDeletion(); });
    group->addWidget(new SettingsRow(QStringLiteral("trash.fill"), Theme::del(),
                                     QStringLiteral("Delete your account"),
                                     QStringLiteral("This can’t be undone."), deleteButton_));
    deletionFailure_ = stack(0, QMargins(14, 0, 14, 12));
    deletionFailure_->hide();
    group->addWidget(deletionFailure_);
    return group;
}

// Used both with a loaded profile and with one that failed to load. A rebuild builds at most one
// of the two, so signOutButton_ names the one on screen.
QWidget* MainWindowAccountSection::signOutRow() {
    signOutButton_ = new PaintedButton(ButtonLabel::text(QStringLiteral("Sign Out")),
                                       BrandSecondaryButtonStyle(BrandButtonSize::regular));
    AccountModel* account = &account_;
    signOutButton_->setAction([account] { detach([account] { return account->signOut(); }); });
    return new SettingsRow(
        QStringLiteral("rectangle.portrait.and.arrow.right"), Theme::ink2(), QStringLiteral("Sign out"),
        QStringLiteral("Corvelle stops suggesting until you sign in again."), signOutButton_);
}

// Added once by the constructor, outside the block, so changes of state leave it standing.
QWidget* MainWindowAccountSection::privacyGroup() {
    auto* group = new SettingsGroup(QStringLiteral("Privacy"), std::nullopt);
    group->addWidget(new SettingsRow(
        QStringLiteral("paperplane.fill"), Theme::accent(), QStringLiteral("What's sent"),
        QStringLiteral(
            "To write a suggestion, Corvelle sends its server the text it reviews (your selection, or the "
            "whole field when nothing is selected; for an AI tool, the message it is about to send) and the "
            "app's name. Passwords and keys in the text stay on this computer. The server passes the text "
            "to Corvelle’s AI and keeps none of it. To leave out part of a field, like a quoted thread or a "
            "signature, select only the part you want reviewed.")));
    group->addWidget(new SettingsDivider(52));
    group->addWidget(new SettingsRow(
        QStringLiteral("tray.fill"), Theme::accent(), QStringLiteral("What's stored"),
        QStringLiteral(
            "None of the text you type. Corvelle keeps your settings, simple counts and a fingerprint (not "
            "the text) of its recent rewrites on this computer. The recent AI messages log keeps the last "
            "100 agent messages here until you clear it.")));
    group->addWidget(new SettingsDivider(52));
    group->addWidget(
        new SettingsRow(QStringLiteral("lock.fill"), Theme::good(), QStringLiteral("Your sign-in"),
                        QStringLiteral("Kept in your desktop’s keyring and sent only to Corvelle.")));
    return group;
}

void MainWindowAccountSection::confirmDeletion() {
    // One question at a time, and none while an action runs, since run would drop the deletion
    // anyway.
    if (confirmation_ || activity_)
        return;
    auto* box = new QMessageBox(this);
    // Closing the box deletes it, which clears confirmation_ and lets the question be asked again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete your Corvelle account?"));
    box->setText(QStringLiteral("Delete your Corvelle account?"));
    box->setInformativeText(
        QStringLiteral("Your account is removed and you’re signed out. This can’t be undone."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Pressing Enter straight away cancels; deleting takes a deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    // With the page as context, the connection ends with the page.
    connect(remove, &QPushButton::clicked, this, [this] { deleteAccount(); });
    confirmation_ = box;
    // Opens without blocking, so the page keeps handling events and run checks the activity again
    // on the click.
    box->open();
}

void MainWindowAccountSection::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not reload the profile.
    if (event->spontaneous())
        return;
    // Coming on screen signed in, the profile is loaded afresh; snapshots (which pin the
    // status) start nothing.
    if (!EnvironmentValues::at(this, settingsPermissionsOverride) &&
        account_.state().kind() == AccountState::Kind::signedIn) {
        AccountModel* account = &account_;
        detach([account] { return account->refresh(); });
    }
}

} // namespace corvelle
