#pragma once

#include "CorvelleAppUI/MainWindow/MainWindowRouter.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Settings/SettingsEnvironment.h"
#include "CorvelleAppUI/Settings/SettingsInstalledApps.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsCard.h"
#include "CorvelleAppUI/Support/SettingsPage.h"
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
        scope.set(settingsPageScrolls, false);
        scope.setSnapshot(true);
        scope.set(settingsPermissionsOverride, pinned);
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

// Every piece of `page` fits its column, and every card shows whole in `image` of `window`: no
// ancestor cuts it at the sides, and its right border is drawn where it shows.
inline ::testing::AssertionResult showsWhole(SettingsPage* page, QWidget* window, const QImage& image) {
    QWidget* column = page->body()->layout()->itemAt(0)->widget();
    for (QWidget* piece : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (piece->isVisibleTo(window) && !column->rect().contains(piece->geometry()))
            return ::testing::AssertionFailure()
                   << piece->metaObject()->className() << " is " << piece->width() << " wide in a column of "
                   << column->width() << " at x " << piece->x();
    for (SettingsCard* card : page->findChildren<SettingsCard*>()) {
        if (!card->isVisibleTo(window))
            continue;
        const QRect whole(card->mapTo(window, QPoint()), card->size());
        QRect shown = whole & window->rect();
        for (QWidget* above = card->parentWidget(); above && above != window; above = above->parentWidget())
            shown &= QRect(above->mapTo(window, QPoint()), above->size());
        if (shown.height() < 2 * SettingsCard::cornerRadius + 4)
            continue; // scrolled (almost) out of sight
        if (shown.left() != whole.left() || shown.right() != whole.right())
            return ::testing::AssertionFailure()
                   << "a card at y " << whole.y() << " shows x " << shown.left() << ".." << shown.right()
                   << " of " << whole.left() << ".." << whole.right();
        // A cut card ends in its inside colour; a whole one in its border (which a faded or
        // highlighted card draws in a colour of its own).
        const QColor edge = pixelAt(image, QPointF(whole.x() + whole.width() - 0.25, shown.center().y()));
        const QColor inside = pixelAt(image, QPointF(whole.x() + whole.width() - 4, shown.center().y()));
        if (near(edge, inside, 4))
            return ::testing::AssertionFailure()
                   << "the card at y " << whole.y() << " has no right border: " << edge.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace corvelle::testing
