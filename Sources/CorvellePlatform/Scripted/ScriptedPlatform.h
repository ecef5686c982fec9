#pragma once

#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/Platform.h"
#include "CorvellePlatform/Scripted/ManualClock.h"
#include "CorvellePlatform/Scripted/ScriptedAccessibility.h"
#include "CorvellePlatform/Scripted/ScriptedAccessibilityTrust.h"
#include "CorvellePlatform/Scripted/ScriptedAppearance.h"
#include "CorvellePlatform/Scripted/ScriptedClipboard.h"
#include "CorvellePlatform/Scripted/ScriptedDesktopOpener.h"
#include "CorvellePlatform/Scripted/ScriptedDesktopWindows.h"
#include "CorvellePlatform/Scripted/ScriptedGlobalHotKeys.h"
#include "CorvellePlatform/Scripted/ScriptedInstalledApplications.h"
#include "CorvellePlatform/Scripted/ScriptedKeyboard.h"
#include "CorvellePlatform/Scripted/ScriptedLoginItems.h"
#include "CorvellePlatform/Scripted/ScriptedSchemeHandlerRegistry.h"
#include "CorvellePlatform/Scripted/ScriptedScreenGeometry.h"
#include "CorvellePlatform/Scripted/ScriptedSecretStore.h"
#include "CorvellePlatform/Scripted/ScriptedSingleInstance.h"
#include "CorvellePlatform/Scripted/ScriptedTrayIcon.h"
#include "CorvellePlatform/Scripted/ScriptedUserNotifications.h"
#include "CorvellePlatform/Scripted/ScriptedWebAuthentication.h"

#include <memory>

namespace corvelle {

// Deterministic stand-ins for every platform service, for tests. The production interface is
// services(); the rest is the control interface a test drives them with: it advances time, puts
// values in place and reads what the code under test did.
class ScriptedPlatform {
public:
    ScriptedPlatform();

    // The services to install (Platform::install) or to hand to the code under test.
    Platform services() const;
    // Installs services() as the process's platform.
    void install() const { Platform::install(services()); }

    // Both of the platform's clocks: time only moves when the test advances it.
    ManualClock& clock() { return *clock_; }
    MemoryUserDefaults& defaults() { return *defaults_; }
    ScriptedSecretStore& secrets() { return *secrets_; }
    ScriptedScreenGeometry& screens() { return *screens_; }
    ScriptedAppearance& appearance() { return *appearance_; }
    ScriptedDesktopWindows& windows() { return *windows_; }
    // Hand-overs delivered to singleInstance() reach webAuthentication() as callbacks.
    ScriptedWebAuthentication& webAuthentication() { return *webAuthentication_; }
    ScriptedSingleInstance& singleInstance() { return *singleInstance_; }
    ScriptedSchemeHandlerRegistry& schemeHandlers() { return *schemeHandlers_; }
    ScriptedAccessibility& accessibility() { return *accessibility_; }
    // Trusted by default, answering at once.
    ScriptedAccessibilityTrust& trust() { return *trust_; }
    ScriptedKeyboard& keyboard() { return *keyboard_; }
    ScriptedClipboard& clipboard() { return *clipboard_; }
    ScriptedGlobalHotKeys& hotKeys() { return *hotKeys_; }
    ScriptedTrayIcon& tray() { return *tray_; }
    ScriptedLoginItems& loginItems() { return *loginItems_; }
    ScriptedUserNotifications& notifications() { return *notifications_; }
    ScriptedInstalledApplications& applications() { return *applications_; }
    ScriptedDesktopOpener& opener() { return *opener_; }

private:
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MemoryUserDefaults> defaults_;
    std::shared_ptr<ScriptedSecretStore> secrets_;
    std::shared_ptr<ScriptedScreenGeometry> screens_;
    std::shared_ptr<ScriptedAppearance> appearance_;
    std::shared_ptr<ScriptedDesktopWindows> windows_ = std::make_shared<ScriptedDesktopWindows>();
    std::shared_ptr<ScriptedWebAuthentication> webAuthentication_;
    std::shared_ptr<ScriptedSingleInstance> singleInstance_;
    std::shared_ptr<ScriptedSchemeHandlerRegistry> schemeHandlers_;
    std::shared_ptr<ScriptedAccessibility> accessibility_;
    std::shared_ptr<ScriptedAccessibilityTrust> trust_;
    std::shared_ptr<ScriptedKeyboard> keyboard_;
    std::shared_ptr<ScriptedClipboard> clipboard_;
    std::shared_ptr<ScriptedGlobalHotKeys> hotKeys_;
    std::shared_ptr<ScriptedTrayIcon> tray_;
    std::shared_ptr<ScriptedLoginItems> loginItems_;
    std::shared_ptr<ScriptedUserNotifications> notifications_;
    std::shared_ptr<ScriptedInstalledApplications> applications_ =
        std::make_shared<ScriptedInstalledApplications>();
    std::shared_ptr<ScriptedDesktopOpener> opener_ = std::make_shared<ScriptedDesktopOpener>();
};

} // namespace corvelle
