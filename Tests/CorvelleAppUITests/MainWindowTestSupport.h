#pragma once

#include "CorvelleAppUI/MenuBar/MainWindowRouter.h"
#include "CorvelleAppUI/MenuBar/SettingsInstalledApps.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "CorvelleShared/Settings/AppUpdates.h"
#include "CorvelleShared/Settings/UsageStats.h"
#include "KitTestSupport.h"

#include <QCoreApplication>
#include <QLocale>
#include <memory>

namespace corvelle::testing {

// Main-window pages over stores of their own, the scripted platform and fresh shared stores.
class MainWindowTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        resetShared();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        settings = std::make_unique<AppSettings>(platform.defaults());
        stats = std::make_unique<UsageStats>(platform.defaults(), Calendar{});
    }
    void TearDown() override {
        KitTest::TearDown();
        resetShared();
        QLocale::setDefault(QLocale::c());
    }
    static void resetShared() {
        resetViewStores();
        SettingsInstalledApps::resetCacheForTesting();
    }

    // `content` in a window of that appearance, laid out at its natural height for `width`, as the
    // snapshot renderer lays pages out, with the status pinned to `pinned`.
    QWidget* settled(QWidget* content, Appearance appearance = Appearance::light, int width = 644,
                     SettingsPermissionsState pinned = {true, std::nullopt}) {
        QWidget* w = window(content, appearance);
        EnvironmentScope& scope = EnvironmentScope::on(w);
        scope.setSettingsPageScrolls(false);
        scope.setSnapshot(true);
        scope.setSettingsPermissionsOverride(pinned);
        WidgetSnapshot::sizeToFit(w, width);
        // Views follow the new environment in the next turn, as the renderer lets them.
        settle();
        WidgetSnapshot::sizeToFit(w, width);
        return w;
    }

    // Lets queued refreshes (the stores announce before they store) run.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    // The control of that accessible name below `root`, if any.
    template <class Control = PaintedControl> static Control* control(QWidget* root, const QString& name) {
        for (auto* candidate : root->findChildren<Control*>())
            if (candidate->isVisibleTo(root) &&
                (candidate->accessibleName() == name || candidate->accessibleText() == name))
                return candidate;
        return nullptr;
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<UsageStats> stats;
};

} // namespace corvelle::testing
