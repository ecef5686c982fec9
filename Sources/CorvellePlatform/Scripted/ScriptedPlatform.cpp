/*
 * Builds one set of scripted services and hands them out as a Platform. The constructor creates
 * the objects and links two of them to others: accessibility uses the clock, and addresses
 * arriving at the single instance go to web authentication. services() fills a new Platform with
 * the same shared objects at each call, so what a test changes through the accessors reaches the
 * code under test.
 */
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"

namespace corvelle {

// Members are initialized in the order of their declaration, so clock_ must stay declared before
// accessibility_, which takes its pointer.
ScriptedPlatform::ScriptedPlatform()
    : clock_(std::make_shared<ManualClock>()), defaults_(std::make_shared<MemoryUserDefaults>()),
      secrets_(std::make_shared<ScriptedSecretStore>()), screens_(std::make_shared<ScriptedScreenGeometry>()),
      appearance_(std::make_shared<ScriptedAppearance>()),
      webAuthentication_(std::make_shared<ScriptedWebAuthentication>()),
      singleInstance_(std::make_shared<ScriptedSingleInstance>()),
      schemeHandlers_(std::make_shared<ScriptedSchemeHandlerRegistry>()),
      accessibility_(std::make_shared<ScriptedAccessibility>(clock_.get())),
      trust_(std::make_shared<ScriptedAccessibilityTrust>()), keyboard_(std::make_shared<ScriptedKeyboard>()),
      clipboard_(std::make_shared<ScriptedClipboard>()), hotKeys_(std::make_shared<ScriptedGlobalHotKeys>()),
      tray_(std::make_shared<ScriptedTrayIcon>()), loginItems_(std::make_shared<ScriptedLoginItems>()),
      notifications_(std::make_shared<ScriptedUserNotifications>()) {
    // The weak pointer keeps this callback from owning webAuthentication_; once that object is
    // gone, the address is not taken.
    singleInstance_->setAddressTaker([web = std::weak_ptr(webAuthentication_)](const QUrl& url) {
        const auto taker = web.lock();
        return taker && taker->receive(url);
    });
}

Platform ScriptedPlatform::services() const {
    Platform platform;
    platform.defaults = defaults_;
    platform.secrets = secrets_;
    platform.monotonic = clock_;
    platform.boottime = clock_;
    // The real UTC date: advancing the manual clock does not move it.
    platform.currentDate = &QDateTime::currentDateTimeUtc;
    platform.hotKeys = hotKeys_;
    // A fixed calendar, so week boundaries do not depend on the machine's locale and zone.
    platform.calendar = Calendar{};
    platform.screens = screens_;
    platform.appearance = appearance_;
    platform.windows = windows_;
    platform.webAuthentication = webAuthentication_;
    platform.singleInstance = singleInstance_;
    platform.schemeHandlers = schemeHandlers_;
    platform.accessibility = accessibility_;
    platform.trust = trust_;
    platform.keyboard = keyboard_;
    platform.clipboard = clipboard_;
    platform.tray = tray_;
    platform.loginItems = loginItems_;
    platform.notifications = notifications_;
    platform.applications = applications_;
    platform.opener = opener_;
    return platform;
}

} // namespace corvelle
