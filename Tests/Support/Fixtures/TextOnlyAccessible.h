/*
 * Answers accessibility text queries straight from a QLineEdit: text, selection and caret calls go
 * to the widget, and nothing is stored between calls. Qt asks the factory when an object is first
 * queried, and the marker subclass is what makes it choose this interface over Qt's own. The
 * factory has to be installed before that query, since Qt caches the interface it gets.
 */
#pragma once

// The accessibility of a line edit that can be read and selected but not edited through
// accessibility: it offers the text interface and not the editable-text one, as some
// applications' fields do. Text written into it has to be pasted.

#include "TextInterfaceDefaults.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

class TextOnlyLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

class TextOnlyAccessible : public QAccessibleWidget, public TextInterfaceDefaults {
public:
    explicit TextOnlyAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        // The subclass has no Q_OBJECT, so its meta-object still says QLineEdit; the C++ type is
        // what tells it apart.
        if (auto* edit = dynamic_cast<TextOnlyLineEdit*>(object))
            return new TextOnlyAccessible(edit);
        return nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast moves the pointer to the text base; the caller gets a void* and could not
        // adjust it afterwards.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(type);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    // Accessibility gives an end offset, QLineEdit takes a length: 3 to 7 becomes setSelection(3,
    // 4).
    void addSelection(int start, int end) override { edit()->setSelection(start, end - start); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override { edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return edit()->text().mid(start, end - start); }
    int characterCount() const override { return int(edit()->text().size()); }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};
