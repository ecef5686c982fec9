#pragma once

#include "CorvellePlatform/Clock.h"
#include "CorvellePlatform/TrayIcon.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace corvelle {

// The tray's pop-up window: frameless, 300 points wide, as high as its content asks, opened at the
// tray icon (or at the pointer where the host does not tell where the icon is) and kept on the
// display. It takes the activation when it opens, so the keyboard goes to it (Tab reaches its
// controls); a click outside it (the activation goes elsewhere) or Escape closes it, and so does
// the icon while it is open. Main thread only.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 300;

    // Over the installed platform's screens and monotonic clock.
    MenuBarPanel();
    ~MenuBarPanel() override;

    // The content, owned by the panel from now on; it replaces any earlier one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Opens at the activation's place, or closes when it is open (a second click on the icon).
    void toggle(const TrayActivation& activation);
    void open(const TrayActivation& activation);
    // Closes the panel (the content's dismiss action).
    void dismiss();

signals:
    void opened();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Size for the content, and the place for the last activation.
    void place();

    QPointer<QWidget> content_;
    std::optional<TrayActivation> activation_;
    std::shared_ptr<Clock> clock_;
    std::optional<Clock::TimePoint> deactivatedAt_;
    bool dismissing_ = false;
};

} // namespace corvelle
