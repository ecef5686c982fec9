#pragma once

#include "CorvelleAppUI/Coordinators/WindowContents.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <optional>

namespace corvelle {

// The application's two ordinary windows, the main (settings) window and onboarding: each made
// on demand with fresh content, kept while open and forgotten when closed. The main window opens
// where it was last left (its frame is kept in the defaults under "CorvelleMainWindow", in screen
// space, and clamped to a screen that exists), else centred. Showing a window shows, raises and
// activates it. Main thread only.
class WindowCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr QSize mainWindowSize{900, 620};
    static constexpr QSize mainWindowMinimumSize{860, 600};
    static constexpr QSize onboardingSize{860, 600};
    static QString frameKey() { return QStringLiteral("CorvelleMainWindow"); }

    explicit WindowCoordinator(WindowContents contents = WindowContents::standard(),
                               QObject* parent = nullptr);
    ~WindowCoordinator() override;

    void showMainWindow();
    void showOnboarding();
    // Shows the main window, or once an onboarding on screen has gone: without a tray the main
    // window must come, yet a first start still begins with onboarding alone.
    void showMainWindowAfterOnboarding();

    QWidget* mainWindow() const { return mainWindow_; }
    QWidget* onboardingWindow() const { return onboardingWindow_; }

    // A saved frame moved inside the visible frame of the screen it mostly lies on (shrunk to fit
    // there); none when it lies on no screen that exists.
    static std::optional<QRectF> clampedFrame(const QRectF& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeMainWindow();
    QWidget* makeOnboardingWindow();
    void present(QWidget* window);
    void saveMainFrame();
    void restoreMainFrame(QWidget* window);
    void replayOnboarding();
    void finishOnboarding();

    WindowContents contents_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> onboardingWindow_;
};

} // namespace corvelle
