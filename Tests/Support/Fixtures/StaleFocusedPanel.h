#pragma once

// A panel that says it has the focus whichever widget has it, and announces so after the field
// took it: the shape LibreOffice's document panel shows beside the focused paragraph.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>

class StaleFocusedPanel : public QFrame {
public:
    explicit StaleFocusedPanel(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::StyledPanel);
        setMinimumHeight(20);
        setAccessibleName(QStringLiteral("document panel"));
    }
    void announceFocus() {
        QAccessibleEvent event(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
};

class StaleFocusedPanelAccessible : public QAccessibleWidget {
public:
    explicit StaleFocusedPanelAccessible(QWidget* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* panel = dynamic_cast<StaleFocusedPanel*>(object))
            return new StaleFocusedPanelAccessible(panel);
        return nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = true;
        state.focused = true;
        return state;
    }
};
