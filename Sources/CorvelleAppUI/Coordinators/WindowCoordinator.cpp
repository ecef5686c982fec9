/*
 * Builds the main and onboarding windows when they are first needed, brings them to the front, and
 * decides what follows when one closes. Both windows come from makeWindow(), which installs this
 * object as their event filter; through it the main window's frame is saved, the onboarding window
 * can be dragged by its background, and a close leads to windowClosed(). Frames are stored in the
 * platform layer's coordinates and converted with toNative() and fromNative() where they meet Qt
 * geometry.
 */
#include "CorvelleAppUI/Coordinators/WindowCoordinator.h"

#include "CorvelleAppUI/MainWindow/MainWindowView.h"
#include "CorvelleAppUI/Permissions/PermissionsManager.h"
#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Settings/AppInfo.h"
#include "CorvelleShared/Settings/UsageStats.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace corvelle {

namespace {
// Centres in the visible part of the main screen, converted first because Qt geometry is native.
// With no main screen the rectangle stays at the origin.
QRect centred(QSize size) {
    const ScreenGeometry& screens = *Platform::current().screens;
    const auto main = screens.mainScreen();
    if (!main)
        return QRect(QPoint(0, 0), size);
    const QRectF native = screens.toNative(main->visibleFrame);
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(native.center().toPoint());
    return rect;
}
} // namespace

WindowCoordinator::WindowCoordinator(WindowContents contents, QObject* parent)
    : QObject(parent), contents_(std::move(contents)) {}

WindowCoordinator::~WindowCoordinator() {
    // The windows have no parent, so nothing else deletes them with the coordinator. Deleting a
    // null pointer does nothing.
    delete mainWindow_;
    delete onboardingWindow_;
}

void WindowCoordinator::showMainWindow() {
    if (!mainWindow_)
        mainWindow_ = makeMainWindow();
    present(mainWindow_);
}

// True only when a tray object exists and reports no host; a missing tray object gives false.
bool WindowCoordinator::withoutTray() {
    const std::shared_ptr<TrayIcon>& tray = Platform::current().tray;
    return tray && tray->host() == TrayHost::none;
}

void WindowCoordinator::showOnboarding() {
    if (!onboardingWindow_)
        onboardingWindow_ = makeOnboardingWindow();
    present(onboardingWindow_);
}

void WindowCoordinator::present(QWidget* window) {
    // A minimised window is shown normal first; raising and activating leave it an icon.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    // Showing comes first, since raising and activating act on a window that is on screen.
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* WindowCoordinator::makeWindow(const WindowContents::Make& make, std::function<void()> action) {
    auto* window = new QWidget(nullptr, Qt::Window);
    // Closing destroys the window and its content, so a later show needs a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // An empty maker leaves a bare window, which still has the shortcut and the event filter.
    if (make)
        layout->addWidget(make(window, std::move(action)));
    // Owned by the window and active only while that window has the focus, so each window carries
    // its own Ctrl+Q.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &WindowCoordinator::quitRequested);
    window->installEventFilter(this);
    return window;
}

QWidget* WindowCoordinator::makeMainWindow() {
    // The window's content keeps the action, so it checks a guarded pointer, which turns null once
    // the coordinator is destroyed.
    QPointer<WindowCoordinator> self(this);
    QWidget* window = makeWindow(contents_.mainWindow, [self] {
        if (self)
            self->replayOnboarding();
    });
    // The view gets a quit action only when no tray can offer one. Other content, such as the
    // placeholder, is not a MainWindowView, so the search returns null and is skipped.
    if (withoutTray())
        if (auto* view = window->findChild<MainWindowView*>(QString(), Qt::FindDirectChildrenOnly))
            view->setQuitAction([self] {
                if (self)
                    emit self->quitRequested();
            });
    window->setWindowTitle(AppInfo::name);
    window->setMinimumSize(mainWindowMinimumSize);
    // Must come before restoreMainFrame(), which centres the window at its current size when no
    // saved frame can be used.
    window->resize(mainWindowSize);
    restoreMainFrame(window);
    return window;
}

QWidget* WindowCoordinator::makeOnboardingWindow() {
    QPointer<WindowCoordinator> self(this);
    QWidget* window = makeWindow(contents_.onboarding, [self] {
        if (self)
            self->finishOnboarding();
    });
    window->setWindowTitle(AppInfo::name);
    // Titled and closable, neither resized nor maximised.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(onboardingSize);
    // Its position is not saved, so every new onboarding window starts centred.
    window->setGeometry(centred(onboardingSize));
    return window;
}

// Returns true when the event was used, and eventFilter() then keeps it from the window. dragFrom_
// holds the press position between the calls and is empty when no drag is pending.
bool WindowCoordinator::moveByBackground(QWidget* window, QEvent* event) {
    // Presses and drags reach the window itself only where no control took them: its background.
    // The move starts once the pointer has travelled, with the button still down; started at the
    // press, a quick click would leave the window manager waiting for a release that came before.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        dragFrom_ = press->globalPosition();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(event);
        if (!dragFrom_ || !(move->buttons() & Qt::LeftButton))
            return false;
        // The distance is the sum of both axes. With a start distance of 10, a travel of (4, 5)
        // gives 9 and waits, while (6, 4) gives 10 and starts the move.
        if ((move->globalPosition() - *dragFrom_).manhattanLength() < QApplication::startDragDistance())
            return true;
        // Cleared before the move starts, so further mouse moves cannot start a second one.
        dragFrom_.reset();
        if (window->windowHandle())
            window->windowHandle()->startSystemMove();
        return true;
    }
    // A press that never travelled far enough is forgotten here.
    case QEvent::MouseButtonRelease:
        dragFrom_.reset();
        return false;
    default:
        return false;
    }
}

void WindowCoordinator::windowClosed(bool wasOnboarding) {
    // Without a tray the main window, with its Quit, is the way back after onboarding. Closing the
    // main window ends nothing: Corvelle goes on reviewing, and a second start brings it back.
    if (!withoutTray() || !wasOnboarding)
        return;
    const auto shown = [](const QPointer<QWidget>& window) { return window && window->isVisible(); };
    // This runs queued, after finishOnboarding() may already have shown the main window; then
    // there is nothing left to do.
    if (!shown(mainWindow_) && !shown(onboardingWindow_))
        showMainWindow();
}

void WindowCoordinator::replayOnboarding() {
    UsageStats::shared().resetTips();
    // An onboarding window that is still open is only brought to the front.
    showOnboarding();
}

void WindowCoordinator::finishOnboarding() {
    if (onboardingWindow_)
        onboardingWindow_->close();
    // The answer of this read arrives later; the value published so far is what counts now.
    PermissionsManager::shared().refresh();
    // When everything is ready no window opens here, though without a tray windowClosed() still
    // brings up the main one.
    if (!PermissionsManager::shared().isReady())
        showMainWindow();
}

// Fits a frame into the screen it overlaps most. On a visible area of 1920 by 1040 at the origin,
// a 900 by 700 frame at (1500, 100) moves to (1020, 100), since 1920 - 900 = 1020.
std::optional<QRectF> WindowCoordinator::clampedFrame(const QRectF& frame) {
    // Rejects a width or height of zero or less, which is also what a stored dictionary without
    // those keys yields.
    if (!frame.isValid())
        return std::nullopt;
    std::optional<ScreenArea> best;
    double bestArea = 0;
    for (const ScreenArea& screen : Platform::current().screens->screens()) {
        const QRectF overlap = frame.intersected(screen.visibleFrame);
        const double area = overlap.isValid() ? overlap.width() * overlap.height() : 0;
        // Strictly greater than a start of 0: a frame that touches no screen finds none, and on a
        // tie the earlier screen stays.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    if (!best)
        return std::nullopt;
    const QRectF visible = best->visibleFrame;
    // The size is cut down first. A frame larger than the screen would otherwise put the upper
    // limit below the lower one, which std::clamp does not allow.
    QRectF clamped(frame.topLeft(), frame.size().boundedTo(visible.size()));
    clamped.moveLeft(std::clamp(clamped.left(), visible.left(), visible.right() - clamped.width()));
    clamped.moveTop(std::clamp(clamped.top(), visible.top(), visible.bottom() - clamped.height()));
    return clamped;
}

void WindowCoordinator::restoreMainFrame(QWidget* window) {
    const ScreenGeometry& screens = *Platform::current().screens;
    const auto saved = Platform::current().defaults->dictionary(frameKey());
    if (saved) {
        const QRectF frame(saved->value("x").toDouble(), saved->value("y").toDouble(),
                           saved->value("width").toDouble(), saved->value("height").toDouble());
        if (const auto clamped = clampedFrame(frame)) {
            window->setGeometry(screens.toNative(*clamped).toRect());
            return;
        }
    }
    window->setGeometry(centred(window->size()));
}

void WindowCoordinator::saveMainFrame() {
    if (!mainWindow_)
        return;
    // geometry() leaves out the title bar and borders, and setGeometry() does the same on restore,
    // so the window does not creep with each save.
    const QRectF frame = Platform::current().screens->fromNative(QRectF(mainWindow_->geometry()));
    Platform::current().defaults->set(frameKey(), QVariantMap{{"x", frame.x()},
                                                              {"y", frame.y()},
                                                              {"width", frame.width()},
                                                              {"height", frame.height()}});
}

bool WindowCoordinator::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && (watched == mainWindow_ || watched == onboardingWindow_)) {
        // Looked at once the close is done. A quit closes every window too; its event loop has
        // normally ended before the look, so a quit does not reopen the main window.
        QMetaObject::invokeMethod(
            this, [this, wasOnboarding = watched == onboardingWindow_] { windowClosed(wasOnboarding); },
            Qt::QueuedConnection);
    }
    // Only the onboarding window moves by its background. A close event is not used there and goes
    // on to the window.
    if (watched == onboardingWindow_ && moveByBackground(static_cast<QWidget*>(watched), event))
        return true;
    if (watched == mainWindow_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // A hidden window's geometry is not stored, so placing a window before it is shown
            // does not overwrite the saved frame.
            if (mainWindow_->isVisible())
                saveMainFrame();
            break;
        case QEvent::Close:
            // Saved while the window still exists, because the close goes on to delete it.
            saveMainFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvelle
