#include "CorvellePlatform/ApplicationIdentity.h"
#include "CorvellePlatform/Linux/A11yStatusTrust.h"
#include "CorvellePlatform/Linux/AtspiAccessibility.h"
#include "CorvellePlatform/Linux/DesktopAppearance.h"
#include "CorvellePlatform/Linux/DesktopApplications.h"
#include "CorvellePlatform/Linux/DesktopEntrySchemeRegistry.h"
#include "CorvellePlatform/Linux/DesktopIcons.h"
#include "CorvellePlatform/Linux/DesktopWebAuthentication.h"
#include "CorvellePlatform/Linux/FileUserDefaults.h"
#include "CorvellePlatform/Linux/FreedesktopNotifications.h"
#include "CorvellePlatform/Linux/FreedesktopOpener.h"
#include "CorvellePlatform/Linux/LocalSocketSingleInstance.h"
#include "CorvellePlatform/Linux/QtClipboard.h"
#include "CorvellePlatform/Linux/QtKeychainSecretStore.h"
#include "CorvellePlatform/Linux/QtScreenGeometry.h"
#include "CorvellePlatform/Linux/QtTrayIcon.h"
#include "CorvellePlatform/Linux/SystemClock.h"
#include "CorvellePlatform/Linux/X11DesktopWindows.h"
#include "CorvellePlatform/Linux/X11GlobalHotKeys.h"
#include "CorvellePlatform/Linux/X11Keyboard.h"
#include "CorvellePlatform/Linux/XdgAutostart.h"
#include "CorvellePlatform/Platform.h"

#include <QThreadPool>
#include <glib.h>

namespace corvelle {

Platform Platform::system() {
    // A worker thread that ends after a while without work wakes once to end, some time after
    // each burst of work (a window drawn, the start's reads): kept asleep, it wakes only for work.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    g_thread_pool_set_max_idle_time(0);
    DesktopIcons::keepQtLookupsOutOfIconFolders();
    Platform platform;
    // First: it asks the session bus where its icon goes, and the answer travels while the
    // others are made.
    platform.tray = std::make_shared<QtTrayIcon>();
    platform.defaults = std::make_shared<FileUserDefaults>(FileUserDefaults::defaultFolder(), "Corvelle");
    platform.secrets = std::make_shared<QtKeychainSecretStore>();
    platform.monotonic = std::make_shared<SystemClock>(CLOCK_MONOTONIC);
    platform.boottime = std::make_shared<SystemClock>(CLOCK_BOOTTIME);
    platform.currentDate = &QDateTime::currentDateTimeUtc;
    platform.calendar = Calendar::current();
    platform.screens = std::make_shared<QtScreenGeometry>();
    platform.appearance = std::make_shared<DesktopAppearance>();
    platform.windows = std::make_shared<X11DesktopWindows>();
    auto singleInstance = std::make_shared<LocalSocketSingleInstance>(
        LocalSocketSingleInstance::defaultFolder(), platform.monotonic);
    auto webAuthentication = std::make_shared<DesktopWebAuthentication>();
    singleInstance->setAddressTaker([web = std::weak_ptr(webAuthentication)](const QUrl& url) {
        const auto taker = web.lock();
        return taker && taker->receive(url);
    });
    platform.singleInstance = std::move(singleInstance);
    platform.webAuthentication = std::move(webAuthentication);
    platform.schemeHandlers = std::make_shared<DesktopEntrySchemeRegistry>();
    platform.accessibility = std::make_shared<AtspiAccessibility>();
    platform.trust = std::make_shared<A11yStatusTrust>();
    platform.keyboard = std::make_shared<X11Keyboard>();
    platform.clipboard = std::make_shared<QtClipboard>();
    platform.hotKeys = std::make_shared<X11GlobalHotKeys>();
    platform.loginItems = std::make_shared<XdgAutostart>(DesktopInstallation::current());
    platform.notifications = std::make_shared<FreedesktopNotifications>();
    platform.applications = std::make_shared<DesktopApplications>();
    // The installed entries are read in the background from the start: the first look at the
    // frontmost application then finds them.
    ApplicationIdentity::loadedEntries();
    platform.opener = std::make_shared<FreedesktopOpener>();
    return platform;
}

} // namespace corvelle
