#pragma once

#include "CorvellePlatform/GuardedApplication.h"
#include "Support/PrivateDesktop.h"
#include "Support/QtApp.h"
#include "Support/SuiteEnd.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace corvelle::testing {

// The test process's own Qt application on a private desktop's X server, for the tests that
// need it there: the clipboard is served by this process, and key strokes and the keyboard focus
// are real. A suite registers it once (registerDesktopApp) and all its tests then run on that
// desktop; at the end the application goes before the desktop does.
class DesktopApp : public ::testing::Environment {
public:
    explicit DesktopApp(bool accessibility) : accessibility_(accessibility) {}

    void SetUp() override {
        keepLeakSuppressions();
        desktop_ = std::make_unique<PrivateDesktop>(PrivateDesktop::Options{.accessibility = accessibility_});
        atSuiteEnd([this] { desktop_.reset(); });
        if (!desktop_->isReady())
            return;
        desktop_->applyEnvironment();
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "corvelle-desktop-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<GuardedApplication>(argc, argv);
    }
    // The desktop itself stays up until the suite ends: connections to its X server that outlive
    // the tests (the platform layer's own) are never cut under them.
    void TearDown() override { app_.reset(); }

    // Tests begin with: if (const auto why = desktopApp->skipReason(); !why.empty()) GTEST_SKIP() << why;
    // and ASSERT_TRUE(desktopApp->failure().empty()).
    std::string skipReason() const { return desktop_ ? desktop_->skipReason() : std::string(); }
    std::string failure() const { return desktop_ ? desktop_->failure() : std::string("no desktop"); }
    const PrivateDesktop& desktop() const { return *desktop_; }

private:
    bool accessibility_;
    std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<GuardedApplication> app_;
};

inline DesktopApp* registerDesktopApp(bool accessibility) {
    return static_cast<DesktopApp*>(::testing::AddGlobalTestEnvironment(new DesktopApp(accessibility)));
}

} // namespace corvelle::testing
