#pragma once

#include "CorvellePlatform/Linux/AtspiAccessibility.h"
#include "CorvellePlatform/Linux/SystemClock.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/FieldApp.h"
#include "Support/PrivateDesktop.h"
#include "Support/QtApp.h"

#include <gtest/gtest.h>

namespace corvelle::testing {

// Tests against real applications: the process's private desktop, the real accessibility
// service and screens, and the system clock; everything else scripted.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop_ = &PrivateDesktop::shared();
        if (!desktop_->skipReason().empty())
            GTEST_SKIP() << desktop_->skipReason();
        ASSERT_TRUE(desktop_->failure().empty()) << desktop_->failure();
        desktop_->applyEnvironment();
        ensureGuiApp();
        Platform services = scripted_.services();
        services.accessibility = accessibility();
        // The private X server's one screen (this process draws off-screen, so Qt does not
        // know it).
        scripted_.screens().setScreens({ScreenArea{QRectF(0, 0, 1280, 1024), QRectF(0, 0, 1280, 1024)}});
        services.screens = scripted_.services().screens;
        services.monotonic = std::make_shared<SystemClock>(CLOCK_MONOTONIC);
        Platform::install(services);
    }
    void TearDown() override { Platform::reset(); }

    // One service for the process: the accessibility library binds to one bus.
    static std::shared_ptr<AtspiAccessibility> accessibility() {
        static auto service = std::make_shared<AtspiAccessibility>();
        return service;
    }

    PrivateDesktop& desktop() { return *desktop_; }

    // Height of the primary screen, for turning the applications' top-left pixels into the
    // bottom-left screen space the reader hands on.
    double screenHeight() const { return Platform::current().screens->screens().value(0).frame.height(); }
    QRectF toScreenSpace(const QRect& pixels) const {
        return QRectF(pixels.x(), screenHeight() - pixels.y() - pixels.height(), pixels.width(),
                      pixels.height());
    }

private:
    PrivateDesktop* desktop_ = nullptr;
    ScriptedPlatform scripted_;
};

} // namespace corvelle::testing
