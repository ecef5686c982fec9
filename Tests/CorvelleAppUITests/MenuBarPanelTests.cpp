#include "CorvelleAppUI/Tray/MenuBarPanel.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "Support/QtApp.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace corvelle {
namespace {

using namespace std::chrono_literals;

class MenuBarPanelTest : public ::testing::Test, public testing::GuiAppFirst {
protected:
    MenuBarPanelTest() {
        platform.install();
        auto* content = new QWidget;
        content->setFixedHeight(200);
        panel = std::make_unique<MenuBarPanel>();
        panel->setContent(content);
        QObject::connect(panel.get(), &MenuBarPanel::closed, [this] { ++closings; });
    }
    ~MenuBarPanelTest() override {
        panel.reset();
        Platform::reset();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(panel.get(), &event);
    }

    ScriptedPlatform platform;
    std::unique_ptr<MenuBarPanel> panel;
    int closings = 0;
};

TEST_F(MenuBarPanelTest, OpensAtThePointerBelowTheBarAndClosesOnEscape) {
    // The scripted display: 1440 × 900 with a 25-point bar at its top.
    panel->open({std::nullopt, QPoint(700, 10)});
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(550, 25, 300, 200));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));

    press(Qt::Key_A);
    EXPECT_TRUE(panel->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(closings, 1);

    // A click elsewhere takes its activation away.
    panel->open({std::nullopt, QPoint(700, 10)});
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(panel.get(), &deactivate);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(closings, 2);
}

TEST_F(MenuBarPanelTest, TheIconTogglesItAndTheClickThatClosedItDoesNotReopenIt) {
    const TrayActivation click{QRect(1400, 2, 22, 22), QPoint(1410, 12)};
    panel->toggle(click);
    ASSERT_TRUE(panel->isVisible());
    // Hanging from the icon, kept on the display.
    EXPECT_EQ(panel->geometry(), QRect(1140, 28, 300, 200));
    panel->toggle(click);
    EXPECT_FALSE(panel->isVisible());

    // A click outside closes it; when that click was on the icon, its activation follows at once.
    panel->open(click);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(panel.get(), &deactivate);
    platform.clock().advance(100ms);
    panel->toggle(click);
    EXPECT_FALSE(panel->isVisible());
    platform.clock().advance(300ms);
    panel->toggle(click);
    EXPECT_TRUE(panel->isVisible());
    // Closed with Escape, it opens again at once.
    press(Qt::Key_Escape);
    panel->toggle(click);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MenuBarPanelTest, KeepsItsAnchorWhenTheContentChangesHeight) {
    // A tray at the bottom of the display: the panel opens upwards and its bottom stays put.
    platform.screens().setScreens({{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}});
    panel->open({QRect(700, 874, 22, 22), QPoint(711, 885)});
    EXPECT_EQ(panel->geometry(), QRect(560, 670, 300, 200));
    panel->content()->setFixedHeight(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), QRect(560, 570, 300, 300));
}

} // namespace
} // namespace corvelle
