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
// space, and clamped to a screen that exists), else centred. Onboarding is 860 × 600, fixed, and
// moves when dragged by its background. Showing a window shows it (normal again when it was
// minimised), raises and activates it. Ctrl+Q in either window asks to quit.
//
// Where the desktop shows no tray icon, the windows are Corvelle's only door: the main window
// offers Quit, it follows onboarding when onboarding goes, and closing it while onboarding is not
// on screen asks to quit, so no invisible Corvelle is left behind. Main thread only.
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

    // Whether the desktop's tray look-up found no host: nothing shows Corvelle's icon.
    static bool withoutTray();

    QWidget* mainWindow() const { return mainWindow_; }
    QWidget* onboardingWindow() const { return onboardingWindow_; }

    // A saved frame moved inside the visible frame of the screen it mostly lies on (shrunk to fit
    // there); none when it lies on no screen that exists.
    static std::optional<QRectF> clampedFrame(const QRectF& frame);

signals:
    // Ctrl+Q in a window, the main window's Quit, or its last window closed without a tray.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeMainWindow();
    QWidget* makeOnboardingWindow();
    QWidget* makeWindow(const WindowContents::Make& make, std::function<void()> action);
    // After a window closed, once the close is done: without a tray, onboarding gone leads to the
    // main window, and the main window gone (with nothing else on screen) to the end.
    void windowClosed(bool wasOnboarding);
    // Onboarding's drag by its background; true when the event was the drag's.
    bool moveByBackground(QWidget* window, QEvent* event);
    void present(QWidget* window);
    void saveMainFrame();
    void restoreMainFrame(QWidget* window);
    void replayOnboarding();
    void finishOnboarding();

    WindowContents contents_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> onboardingWindow_;
    // Where a press on onboarding's background was, until it turns into a move or is released.
    std::optional<QPointF> dragFrom_;
};

} // namespace corvelle
