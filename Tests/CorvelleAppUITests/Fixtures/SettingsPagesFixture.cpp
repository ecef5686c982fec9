// The AI Agents and Account pages in two windows on a real X display, for the accessibility test:
// the agents page over the sample tool states and messages, the account page signed out.
//
// Prints "ready <pid>" once both windows are shown, then "review <mode>" whenever the review mode
// changes. Commands, one a line, each answered by one line:
//   focused    the accessible name of the widget with the keyboard focus -> focused <name>
//   quit
#include "../AgentsSamplesForTests.h"
#include "CommandInput.h"
#include "CorvelleAppUI/MainWindow/MainWindowAccountSection.h"
#include "CorvelleAppUI/MainWindow/MainWindowAgentsSection.h"
#include "CorvelleAppUI/MainWindow/ScriptedAgentToolControl.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/AgentReview/AgentToolsReports.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleUIKit/Environment.h"

#include <QAccessible>
#include <QApplication>
#include <QVBoxLayout>
#include <unistd.h>

using namespace corvelle;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ScriptedPlatform platform;
    platform.install();
    AppSettings& settings = AppSettings::shared();
    QObject::connect(&settings, &AppSettings::agentReviewModeChanged, [](AgentReviewMode mode) {
        answer(QStringLiteral("review %1").arg(QString::fromLatin1(rawValue(mode).data())));
    });

    const auto log = testing::sampleLog(QDateTime::currentDateTimeUtc());
    AgentToolsReports reports;
    QWidget agents;
    agents.setWindowTitle("AI Agents");
    (new QVBoxLayout(&agents))
        ->addWidget(new MainWindowAgentsSection(
            std::make_shared<ScriptedAgentToolControl>(testing::sampleToolStates()), *log, reports));
    agents.resize(700, 900);

    AccountModel account(nullptr, AccountState::signedOut(), false, [](const QUrl&) {});
    QWidget accountWindow;
    accountWindow.setWindowTitle("Account");
    (new QVBoxLayout(&accountWindow))->addWidget(new MainWindowAccountSection(account));
    accountWindow.resize(700, 700);
    accountWindow.show();
    agents.show();
    agents.activateWindow();

    CommandInput input([&](const QStringList& words) {
        if (words[0] == "quit") {
            QApplication::quit();
        } else if (words[0] == "focused") {
            QWidget* focused = QApplication::focusWidget();
            QAccessibleInterface* accessible =
                focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            answer("focused " + (accessible ? accessible->text(QAccessible::Name) : QString()));
        }
    });
    answer(QStringLiteral("ready %1").arg(::getpid()));
    return app.exec();
}
