/*
 * Supplies the functions that build the content of the main window and of the onboarding window.
 * standard() starts from the placeholders and then replaces both makers with the full views, while
 * placeholders() returns the simple widgets built here. The makers can run many times, once for
 * each new window, so they copy what they capture and keep no widget between calls. The
 * placeholder content is a child of the window it is given and is destroyed with it.
 */
#include "CorvelleAppUI/Coordinators/WindowContents.h"

#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/MainWindow/MainWindowView.h"
#include "CorvelleAppUI/Onboarding/OnboardingView.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/AppSettings.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvelle {

namespace {

// The Sign In button starts this and drops the task. QCoro runs a task at once without an await,
// but nobody is left to receive an exception, so it has to end here.
QCoro::Task<> signIn() {
    try {
        co_await AccountModel::shared().signIn(SignInMethod::web);
    } catch (...) {
        // The account state shows the outcome.
    }
}

// Until the settings window exists: where Corvelle stands, and the two things it needs.
QWidget* mainPlaceholder(QWidget* window, std::function<void()>) {
    auto* content = new QWidget(window);
    auto* layout = new QVBoxLayout(content);
    auto* title = new QLabel(AppInfo::name, content);
    QFont font = title->font();
    // Scaled from the default font rather than fixed: a 10 pt default gives a 16 pt title.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    auto* accessibility = new QLabel(content);
    auto* account = new QLabel(content);
    auto* turnOn = new QPushButton(QStringLiteral("Turn On Accessibility"), content);
    auto* signInButton = new QPushButton(QStringLiteral("Sign In"), content);
    auto* quit = new QPushButton(QStringLiteral("Quit Corvelle"), content);
    layout->addWidget(title);
    layout->addWidget(accessibility);
    layout->addWidget(turnOn);
    layout->addWidget(account);
    layout->addWidget(signInButton);
    layout->addStretch();
    layout->addWidget(quit);

    PermissionsManager& permissions = PermissionsManager::shared();
    // Captures by value copy the label and button pointers, which stay usable after this function
    // returns because content owns the widgets.
    const auto showAccessibility = [=](bool granted) {
        accessibility->setText(granted
                                   ? QStringLiteral("Accessibility is on.")
                                   : QStringLiteral("Corvelle needs accessibility to read what you write."));
        turnOn->setVisible(!granted);
    };
    // The first match wins: a profile shows its email, then the signed-out state its own text,
    // then a message if the state has one, and anything else counts as loading.
    const auto showAccount = [=](const AccountState& state) {
        const auto profile = state.profile();
        account->setText(profile ? QStringLiteral("Signed in as %1.").arg(profile->user.email)
                         : state.kind() == AccountState::Kind::signedOut
                             ? QStringLiteral("You are signed out.")
                         : state.message() ? *state.message()
                                           : QStringLiteral("Loading your account…"));
        // Tied to the signed-out state alone, so a state that carries a message shows the text
        // without the button.
        signInButton->setVisible(state.kind() == AccountState::Kind::signedOut);
    };
    // The signals report only changes, so the current values are shown by hand once.
    showAccessibility(permissions.isAccessibilityGranted());
    showAccount(AccountModel::shared().state());
    // With content as the context object, Qt drops the connection when content is destroyed.
    // Without it, these application-wide objects would call into deleted labels.
    QObject::connect(&permissions, &PermissionsManager::isAccessibilityGrantedChanged, content,
                     showAccessibility);
    QObject::connect(&AccountModel::shared(), &AccountModel::stateChanged, content, showAccount);
    QObject::connect(turnOn, &QPushButton::clicked, content,
                     [] { PermissionsManager::shared().requestAccessibility(); });
    QObject::connect(signInButton, &QPushButton::clicked, content, [] { signIn(); });
    QObject::connect(quit, &QPushButton::clicked, content, [] { QCoreApplication::quit(); });
    return content;
}

// Until onboarding exists: a welcome whose one button finishes it.
QWidget* onboardingPlaceholder(QWidget* window, std::function<void()> onFinish) {
    auto* content = new QWidget(window);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("Welcome to %1").arg(AppInfo::name), content));
    layout->addWidget(new QLabel(AppInfo::tagline, content));
    layout->addStretch();
    auto* finish = new QPushButton(QStringLiteral("Finish"), content);
    layout->addWidget(finish);
    QObject::connect(finish, &QPushButton::clicked, content, [onFinish] {
        // Stored before onFinish runs, so whatever that action does already finds onboarding
        // completed.
        AppSettings::shared().setHasCompletedOnboarding(true);
        if (onFinish)
            onFinish();
    });
    return content;
}

} // namespace

WindowContents WindowContents::placeholders() {
    return WindowContents{&mainPlaceholder, &onboardingPlaceholder};
}

// cancelSignIn is copied into the onboarding maker and again into the services at each call,
// because the maker has to work for later windows too.
WindowContents WindowContents::standard(std::function<void()> cancelSignIn) {
    WindowContents contents = placeholders();
    contents.mainWindow = [](QWidget* window, std::function<void()> onReplayOnboarding) -> QWidget* {
        return new MainWindowView(std::move(onReplayOnboarding), window);
    };
    contents.onboarding = [cancelSignIn](QWidget* window, std::function<void()> onFinish) -> QWidget* {
        // Handed over as a function, so the tray is looked up when the view asks and not when the
        // window is built. A platform without a tray object counts as having a tray here, since
        // withoutTray() is false for it.
        const auto hasTray = [] { return !WindowCoordinator::withoutTray(); };
        return new OnboardingView(OnboardingServices::live(cancelSignIn, hasTray), std::move(onFinish),
                                  OnboardingStep::welcome, {}, window);
    };
    return contents;
}

} // namespace corvelle
