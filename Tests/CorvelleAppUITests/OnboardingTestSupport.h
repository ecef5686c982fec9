#pragma once

#include "CorvelleAppUI/Onboarding/OnboardingView.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvelleAppUI/Support/AgentToolControlling.h"
#include "CorvelleShared/Account/AccountModel.h"
#include "CorvelleShared/Settings/AppSettings.h"
#include "KitTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <functional>

namespace corvelle::testing {

// Onboarding views in off-screen windows over the scripted platform and its manual clock, with
// fresh shared stores.
class OnboardingTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        AppSettings::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(nullptr);
        PermissionsManager::setSharedForTesting(nullptr);
    }
    void TearDown() override {
        views_.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KitTest::TearDown();
        PermissionsManager::setSharedForTesting(nullptr);
        AccountModel::setSharedForTesting(nullptr);
        AppSettings::setSharedForTesting(nullptr);
    }

    // The onboarding content in its own off-screen window of 860 × 600, shown.
    OnboardingView* show(std::function<void()> onFinish = {}, OnboardingStep step = OnboardingStep::welcome,
                         OnboardingView::PageOverride pageOverride = {},
                         const std::function<void(EnvironmentScope&)>& configure = {},
                         Appearance appearance = Appearance::light) {
        auto* view = new OnboardingView(
            {&AccountModel::shared(), cancelSignIn, hasTray, agentControl},
            onFinish ? std::move(onFinish) : [] {}, step, std::move(pageOverride));
        QWidget* w = window(view, appearance);
        if (configure)
            configure(EnvironmentScope::on(w));
        WidgetSnapshot::sizeToFit(w, 860);
        views_.push_back(view);
        return view;
    }

    // Return as the keyboard sends it: to the focused widget, else to the view's window.
    static void pressReturn(QWidget* view) {
        QWidget* target = QApplication::focusWidget();
        if (!target || !view->isAncestorOf(target))
            target = view->window();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }

    // Long enough for every transition and reveal to end.
    void settle() {
        advance(3);
        QCoreApplication::sendPostedEvents();
    }

    // What the sign-in page's Cancel does.
    std::function<void()> cancelSignIn;
    std::function<bool()> hasTray;
    // The switch the connect-agents page uses; none leaves that step a plain page.
    std::shared_ptr<AgentToolControlling> agentControl;

private:
    std::vector<OnboardingView*> views_;
};

} // namespace corvelle::testing
