/*
 * Supplies the accessible object that a text editor fixture derives from, so that it overrides
 * only the answers that differ. Assistive clients reach the text and editing interfaces through
 * interface_cast, and their calls end at the widget's own text cursor and plain text. No copy of
 * the text or selection is kept here, so each read reflects the editor's current state. Selection
 * changes set a cursor back on the editor, while edits go through a cursor copy straight into the
 * document.
 */
#pragma once

// What the fixtures' own text interfaces answer alike: no character geometry, no attributes.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>

class TextInterfaceDefaults : public QAccessibleTextInterface {
public:
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The run reported is empty, starting and ending at the offset asked for.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

// The accessible of a fixture's text editor (a QTextEdit or a QPlainTextEdit): editable text,
// read and written through the editor's cursor, as the toolkit's own bridge does. A fixture
// overrides what its application answers differently.
template <class Editor>
class EditorAccessible : public QAccessibleWidget,
                         public TextInterfaceDefaults,
                         public QAccessibleEditableTextInterface {
public:
    explicit EditorAccessible(Editor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

    // Each interface is a separate base with its own address, so the cast must come before the
    // conversion to void*; returning plain this would hand the caller the wrong subobject.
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
        return type == QAccessible::Value ? editor()->toPlainText() : QAccessibleWidget::text(type);
    }

    // An index other than 0, or a bare caret, gives 0 and 0. The bounds come in ascending order
    // whichever end holds the caret.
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
    // Setting the caret where it already stands drops the anchor, which collapses the selection
    // without moving the caret.
    void removeSelection(int) override { setCursorPosition(cursorPosition()); }
    // The start becomes the anchor and the end the caret: 5 and 2 put the caret at 2, and
    // selection() then reports 2 and 5.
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

    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Inserting over a selection replaces it, so "abcdef" with 1, 3 and "X" becomes "aXdef". An
    // empty text only deletes, and equal bounds only insert.
    void replaceText(int start, int end, const QString& text) override {
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

protected:
    // The cast holds because the constructor accepts nothing but an Editor.
    Editor* editor() const { return static_cast<Editor*>(widget()); }
};
