// The main window on a real X display, for the accessibility test: its sidebar and the seven
// pages, in a window made as the application makes it, over scripted platform services (accessibility
// granted, signed in, a few installed applications, one application excluded besides the shipped list).
//
// Prints "ready <pid>" once the window is shown, then "section <raw>" whenever the page changes,
// however that happened. Commands, one a line:
//   select <raw>   shows that page (as the tray panel does)
//   focused        the accessible name of the widget with the keyboard focus -> focused <name>
//   quit
#include "CommandInput.h"
#include "CorvelleAppUI/Coordinators/WindowContents.h"
#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"
#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/MainWindow/MainWindowView.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "FocusedName.h"

#include <QAccessible>
#include <QApplication>
#include <QPixmap>
#include <unistd.h>

using namespace corvelle;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ScriptedPlatform platform;
    QPixmap icon(32, 32);
    icon.fill(Qt::darkGray);
    platform.applications().install({"org.gnome.Terminal", "Terminal", QIcon(icon)});
    platform.install();
    AccountModel::setSharedForTesting(
        std::make_unique<AccountModel>(nullptr, AccountState::signedIn(AccountProfile{})));
    AppSettings::shared().setExcludedBundleIdentifiers(AppSettings::defaultExcludedBundleIdentifiers() +
                                                       QStringList{"org.example.Extra"});

    // In a window made as the application makes it.
    WindowContents contents;
    contents.mainWindow = [](QWidget* window, std::function<void()>) -> QWidget* {
        return new MainWindowView([] { answer("replay"); }, window);
    };
    WindowCoordinator windows(contents);
    QObject::connect(
        &MainWindowRouter::shared(), &MainWindowRouter::selectionChanged,
        [](MainWindowSection section) { answer("section " + QString::fromLatin1(rawValue(section))); });
    windows.showMainWindow();

    CommandInput input([&](const QStringList& words) {
        if (words[0] == "quit") {
            QApplication::quit();
        } else if (words[0] == "select" && words.size() == 2) {
            if (auto section = mainWindowSectionFromRawValue(words[1].toStdString()))
                MainWindowRouter::shared().setSelection(*section);
        } else if (words[0] == "focused") {
            answer("focused " + focusedName());
        }
    });
    answer(QStringLiteral("ready %1").arg(::getpid()));
    return app.exec();
}
