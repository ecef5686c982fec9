#include "CorvelleAppUI/Tray/MenuBarPanel.h"

#include "CorvellePlatform/Platform.h"
#include "CorvelleShared/Theme/Theme.h"
#include "CorvelleUIKit/Environment.h"
#include "CorvelleUIKit/ViewAccessibility.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

namespace corvelle {

namespace {

// A click on the icon closes an open panel before the icon hears of it (the click takes the
// activation away first); an activation this soon after is that same click.
constexpr auto reopenGuard = std::chrono::milliseconds(300);

} // namespace

MenuBarPanel::MenuBarPanel()
    // Not a Qt pop-up: Qt leaves pop-ups out of what assistive technologies see. A frameless tool
    // window above the others that closes when it loses the activation acts the same.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      clock_(Platform::current().monotonic) {
    // Assistive technologies see the panel as a window named after the product.
    ViewAccessibility::presentAsWindow(this);
    setObjectName(QStringLiteral("MenuBarPanel"));
    setAccessibleName(QStringLiteral("Corvelle"));
    setFixedWidth(width);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::setContent(QWidget* content) {
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

void MenuBarPanel::toggle(const TrayActivation& activation) {
    if (isVisible()) {
        dismiss();
        return;
    }
    if (deactivatedAt_ && clock_->now() - *deactivatedAt_ < reopenGuard)
        return;
    open(activation);
}

void MenuBarPanel::open(const TrayActivation& activation) {
    activation_ = activation;
    place();
    show();
    raise();
    activateWindow();
    // The panel itself takes the keyboard: no control shows a focus ring until Tab reaches it.
    setFocus(Qt::OtherFocusReason);
}

void MenuBarPanel::dismiss() {
    dismissing_ = true;
    close();
    dismissing_ = false;
}

void MenuBarPanel::place() {
    QLayout* box = layout();
    box->activate();
    resize(width, box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height());
    if (!activation_)
        return;
    move(trayPopupPosition(size(), *activation_, *Platform::current().screens));
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuBarPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit opened();
}

void MenuBarPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit closed();
}

bool MenuBarPanel::event(QEvent* event) {
    // A click anywhere else takes the activation away: the panel goes, as a pop-up does.
    // Closing it hands the activation back, which is no click elsewhere.
    if (event->type() == QEvent::WindowDeactivate && isVisible() && !dismissing_) {
        deactivatedAt_ = clock_->now();
        dismiss();
        return true;
    }
    // The content grew or shrank (a warning came or went): keep the panel on its anchor.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        const bool handled = QWidget::event(event);
        place();
        return handled;
    }
    return QWidget::event(event);
}

void MenuBarPanel::paintEvent(QPaintEvent*) {
    // The panel's paper with a hairline edge; without a compositor there are no shadows or
    // rounded translucent corners to draw.
    const Appearance appearance = EnvironmentValues::at(this).appearance;
    QPainter painter(this);
    painter.fillRect(rect(), Theme::paper().resolved(appearance));
    painter.setPen(Theme::cardRule().resolved(appearance));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace corvelle
