#pragma once

// A plain text edit whose application answers an editing call over accessibility late, as a
// busy application does: once armed, the next deletion or insertion waits until a line arrives
// on standard input, well after the caller's messaging time-out, and is then carried out or
// refused. Everything else answers at once.

#include "TextInterfaceDefaults.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextEdit>
#include <optional>
#include <unistd.h>

class AnsweringLateTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

    enum class Call { deletion, insertion };
    struct Held {
        Call call;
        bool carriedOut;
    };
    void hold(Held held) { held_ = held; }

    // Whether the call is to be carried out; a held call first waits for its release.
    bool answer(Call call) {
        if (!held_ || held_->call != call)
            return true;
        const bool carriedOut = held_->carriedOut;
        held_.reset();
        // The whole application waits, as one that is busy: the release comes on standard input.
        for (char c = 0; c != '\n';)
            if (::read(STDIN_FILENO, &c, 1) != 1)
                break;
        return carriedOut;
    }

private:
    std::optional<Held> held_;
};

class AnsweringLateAccessible : public QAccessibleWidget,
                                public TextInterfaceDefaults,
                                public QAccessibleEditableTextInterface {
public:
    explicit AnsweringLateAccessible(AnsweringLateTextEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* edit = dynamic_cast<AnsweringLateTextEdit*>(object))
            return new AnsweringLateAccessible(edit);
        return nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Value ? edit()->toPlainText() : QAccessibleWidget::text(type);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && edit()->textCursor().hasSelection()) {
            *start = edit()->textCursor().selectionStart();
            *end = edit()->textCursor().selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(position);
        edit()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override { return edit()->toPlainText().mid(start, end - start); }
    int characterCount() const override { return int(edit()->toPlainText().size()); }

    void deleteText(int start, int end) override {
        if (edit()->answer(AnsweringLateTextEdit::Call::deletion))
            replaceText(start, end, QString());
    }
    void insertText(int offset, const QString& text) override {
        if (edit()->answer(AnsweringLateTextEdit::Call::insertion))
            replaceText(offset, offset, text);
    }
    void replaceText(int start, int end, const QString& text) override {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    AnsweringLateTextEdit* edit() const { return static_cast<AnsweringLateTextEdit*>(widget()); }
};
