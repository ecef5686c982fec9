#pragma once

// A plain text editor whose geometry comes late, as a web browser's field right after typing:
// once made late, the first question for its frame is answered (-1,-1,-1,-1), and until the frame
// is asked again (by the next read) a character's box asked on its own is answered empty, while
// the extents of a range of characters are real. The toolkit's bridge measures a range as the union of its characters' boxes, asked one
// after another within one turn of the event loop; a character asked alone is the first of its
// turn, so the first box of each turn is the one answered empty.

#include "TextInterfaceDefaults.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPlainTextEdit>
#include <QTextBlock>

class LateGeometryEditor : public QPlainTextEdit {
public:
    explicit LateGeometryEditor(QWidget* parent) : QPlainTextEdit(parent) {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
                         [this] { firstOfTurn_ = true; });
    }

    void makeLate() { frameLate_ = charactersLate_ = true; }

    // The frame as the bridge is told it: (-1,-1,-1,-1) the first time while late; the second
    // time ends the lateness of the characters.
    QRect frameAnswer(const QRect& real) {
        if (frameLate_) {
            frameLate_ = false;
            return QRect(-1, -1, -1, -1);
        }
        charactersLate_ = false;
        return real;
    }
    // Whether this character box is answered empty.
    bool characterAnswerIsEmpty() {
        const bool empty = charactersLate_ && firstOfTurn_;
        firstOfTurn_ = false;
        return empty;
    }

private:
    bool frameLate_ = false;
    bool charactersLate_ = false;
    bool firstOfTurn_ = true;
};

class LateGeometryAccessible : public QAccessibleWidget,
                               public TextInterfaceDefaults,
                               public QAccessibleEditableTextInterface {
public:
    explicit LateGeometryAccessible(LateGeometryEditor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* editor = dynamic_cast<LateGeometryEditor*>(object))
            return new LateGeometryAccessible(editor);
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
    QRect rect() const override { return editor()->frameAnswer(QAccessibleWidget::rect()); }
    QString text(QAccessible::Text type) const override {
        return type == QAccessible::Value ? editor()->toPlainText() : QAccessibleWidget::text(type);
    }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = editor()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return editor()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return editor()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override { return editor()->toPlainText().mid(start, end - start); }
    int characterCount() const override { return int(editor()->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        if (editor()->characterAnswerIsEmpty() || offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(offset);
        const QRect here = editor()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect next = editor()->cursorRect(cursor);
        const int width = next.y() == here.y() ? next.x() - here.x() : 0;
        return QRect(editor()->viewport()->mapToGlobal(here.topLeft()), QSize(width, here.height()));
    }

    void deleteText(int start, int end) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    void insertText(int offset, const QString& text) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(offset);
        cursor.insertText(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

private:
    LateGeometryEditor* editor() const { return static_cast<LateGeometryEditor*>(widget()); }
};
