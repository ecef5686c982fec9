// A window of the kit's painted controls on a real X display, for the accessibility test, and
// beside it a panel drawn by an overlay root view.
//
// Prints "ready <pid>" once the window is shown. Then prints "acted <name>" whenever a button
// acts and "toggled <0|1>" whenever the switch flips, however that happened. Commands, one a
// line, each answered by one line:
//   focused    the accessible name of the widget with the keyboard focus -> focused <name>
//   settle     the strip's changes are all kept: its Undo goes -> settled
//   quit
#include "CommandInput.h"
#include "CorvelleAppUI/Support/AccountSignInButtons.h"
#include "CorvelleAppUI/Support/BrandButtonStyle.h"
#include "CorvelleAppUI/Support/MenuBarRowButtonStyle.h"
#include "CorvelleAppUI/Support/PaintedButton.h"
#include "CorvelleAppUI/Support/SettingsGroup.h"
#include "CorvelleAppUI/Support/SettingsKeyCaps.h"
#include "CorvelleAppUI/Support/SettingsRow.h"
#include "CorvelleAppUI/Support/SettingsStatusPill.h"
#include "CorvelleAppUI/Support/ShortcutKeys.h"
#include "CorvelleAppUI/Support/ToggleSwitch.h"
#include "CorvelleOverlay/AnimatedRootView.h"
#include "CorvellePlatform/Scripted/ScriptedPlatform.h"
#include "CorvelleUIKit/PaintedView.h"
#include "FocusedName.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>
#include <unistd.h>

using namespace corvelle;

namespace {

PaintedButton* reporting(PaintedButton* button) {
    QObject::connect(button, &PaintedControl::triggered,
                     [button] { answer("acted " + button->accessibleText()); });
    return button;
}

// A painted view with a child widget and parts it paints itself: assistive technologies list the
// child, then the parts. Undo is there while changes are left.
class ChangesStrip : public PaintedView {
public:
    ChangesStrip() {
        setAccessibleName("Changes");
        setFixedSize(300, 36);
        auto* keep = reporting(new PaintedButton(ButtonLabel::text("Keep"), BrandLinkButtonStyle()));
        keep->setParent(this);
        keep->move(220, 4);
    }
    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QList<AccessiblePart> accessibleParts() const override {
        QList<AccessiblePart> parts;
        if (changes_ > 0)
            parts << AccessiblePart::button(1, "Undo", "Takes the change back", QRectF(0, 0, 80, 36), true,
                                            [] { answer("acted Undo"); });
        parts << AccessiblePart::label(2, summary(), QRectF(90, 0, 120, 36));
        return parts;
    }
    void settle() {
        changes_ = 0;
        update();
        announcePartsChange();
    }

protected:
    void paint(QPainter& painter, Clock::TimePoint) override {
        painter.drawText(QRectF(0, 0, 210, 36), Qt::AlignVCenter,
                         (changes_ > 0 ? QStringLiteral("Undo    ") : QString()) + summary());
    }

private:
    QString summary() const { return changes_ > 0 ? QStringLiteral("%1 changes").arg(changes_) : "No changes"; }

    int changes_ = 3;
};

// A panel's root view with one painted button.
class AcceptPanel : public AnimatedRootView {
public:
    explicit AcceptPanel(Clock& clock) : AnimatedRootView(clock, nullptr) {
        setAccessibleName("Suggestion");
        resize(160, 48);
    }
    void paintAt(QPainter& painter, Clock::TimePoint) override { painter.fillRect(rect(), Qt::white); }
    bool isAnimating(Clock::TimePoint) const override { return false; }
    QRegion inputRegion(QSize size) const override { return QRect(QPoint(), size); }
    QRegion drawnRegion(QSize size, Clock::TimePoint) const override { return QRect(QPoint(), size); }
    QList<AccessiblePart> accessibleParts() const override {
        return {AccessiblePart::button(1, "Accept", {}, QRectF(0, 0, 160, 48), true,
                                       [] { answer("acted Accept"); })};
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ScriptedPlatform platform;
    platform.install();

    QWidget window;
    window.setWindowTitle("Kit controls");
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* toggle = new ToggleSwitch("Corvelle", ControlSize::small);
    toggle->setOn(true);
    toggle->setToolTip("Pause Corvelle");
    QObject::connect(toggle, &ToggleSwitch::toggled,
                     [](bool on) { answer(QStringLiteral("toggled %1").arg(on)); });
    column->addWidget(toggle);
    column->addWidget(
        reporting(new PaintedButton(ButtonLabel::symbolAndText("wand.and.sparkles", "Polish now"),
                                    BrandPrimaryButtonStyle(BrandButtonSize::large))));

    auto* group =
        new SettingsGroup(QString("Suggestions"), std::nullopt,
                          reporting(new PaintedButton(ButtonLabel::text("Clear"), BrandLinkButtonStyle())));
    group->addWidget(new SettingsRow(QString("hand.raised.fill"), Theme::accent(), "Accessibility",
                                     QString("Lets Corvelle read."),
                                     new SettingsStatusPill("Allowed", Theme::good(), QString("checkmark"))));
    group->addWidget(new SettingsRow(std::nullopt, Theme::accent(), "Review now", std::nullopt,
                                     new SettingsKeyCaps(ShortcutKeys::split(u"Ctrl+Alt+P"), false)));
    group->addWidget(new SettingsRow(
        QString("sparkles"), Theme::accent(), "Welcome tour", std::nullopt,
        reporting(new PaintedButton(ButtonLabel::text("Replay Onboarding"), BrandSecondaryButtonStyle()))));
    column->addWidget(group);
    auto* signIn = new AccountSignInButtons(std::nullopt, {}, 32);
    reporting(signIn->appleButton());
    reporting(signIn->webButton());
    column->addWidget(signIn);
    column->addWidget(reporting(new PaintedButton(
        ButtonLabel{{LabelPart::symbol("power", 12).withWidth(16), LabelPart::text("Quit Corvelle"),
                     LabelPart::spacer(8),
                     LabelPart::shortcut("Ctrl+Q", 12).withForeground(ForegroundStyle::tertiary())},
                    8},
        MenuBarRowButtonStyle())));
    auto* strip = new ChangesStrip;
    column->addWidget(strip);

    // Shown first and never active, so the keys keep going to the window.
    AcceptPanel panel(platform.clock());
    panel.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.move(500, 0);
    panel.show();

    window.resize(460, 480);
    window.show();
    window.activateWindow();

    CommandInput input([&](const QStringList& words) {
        if (words[0] == "quit") {
            QApplication::quit();
        } else if (words[0] == "focused") {
            answer("focused " + focusedName());
        } else if (words[0] == "settle") {
            strip->settle();
            answer("settled");
        }
    });
    answer(QStringLiteral("ready %1").arg(::getpid()));
    return app.exec();
}
