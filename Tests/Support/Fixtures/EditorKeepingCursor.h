#pragma once

// A text editor as KDE's text editor component behaves over accessibility: its view is editable
// but offers no editable-text interface, so text can only be pasted into it, and a selection made
// over accessibility is only a highlight: the editor's cursor stays where it was. A paste replaces
// that selection and leaves the cursor where it stood in the text. Its characters' boxes have no
// height: each is the character's top left and its width.

#include "TextInterfaceDefaults.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <optional>
#include <utility>

class EditorKeepingCursor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The selection made over accessibility, apart from the cursor.
    std::optional<std::pair<int, int>> highlight() const { return highlight_; }
    void setHighlight(int start, int end) {
        highlight_ = std::make_pair(std::min(start, end), std::max(start, end));
        QTextEdit::ExtraSelection shown;
        shown.cursor = textCursor();
        shown.cursor.setPosition(highlight_->first);
        shown.cursor.setPosition(highlight_->second, QTextCursor::KeepAnchor);
        shown.format.setBackground(palette().highlight());
        setExtraSelections({shown});
    }
    void clearHighlight() {
        highlight_.reset();
        setExtraSelections({});
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Paste) && highlight_) {
            const QString pasted = QGuiApplication::clipboard()->text();
            const auto [start, end] = *highlight_;
            int position = textCursor().position();
            QTextCursor replacing = textCursor();
            replacing.setPosition(start);
            replacing.setPosition(end, QTextCursor::KeepAnchor);
            replacing.insertText(pasted);
            // The cursor keeps its place in the text around the replaced range.
            if (position >= end)
                position += int(pasted.size()) - (end - start);
            else if (position > start)
                position = start;
            QTextCursor cursor = textCursor();
            cursor.setPosition(position);
            setTextCursor(cursor);
            clearHighlight();
            return;
        }
        // A key that types or moves ends the highlight; a modifier alone does not.
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift && event->key() != Qt::Key_Alt &&
            event->key() != Qt::Key_Meta)
            clearHighlight();
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::optional<std::pair<int, int>> highlight_;
};

class EditorKeepingCursorAccessible : public QAccessibleWidget, public TextInterfaceDefaults {
public:
    explicit EditorKeepingCursorAccessible(EditorKeepingCursor* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* editor = dynamic_cast<EditorKeepingCursor*>(object))
            return new EditorKeepingCursorAccessible(editor);
        return nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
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

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && editor()->highlight()) {
            *start = editor()->highlight()->first;
            *end = editor()->highlight()->second;
        }
    }
    int selectionCount() const override { return editor()->highlight() ? 1 : 0; }
    void addSelection(int start, int end) override { editor()->setHighlight(start, end); }
    void removeSelection(int) override { editor()->clearHighlight(); }
    void setSelection(int, int start, int end) override { editor()->setHighlight(start, end); }
    int cursorPosition() const override { return editor()->textCursor().position(); }
    void setCursorPosition(int position) override {
        editor()->clearHighlight();
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        return editor()->toPlainText().mid(start, end - start);
    }
    int characterCount() const override { return int(editor()->toPlainText().size()); }
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount())
            return {};
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(offset);
        const QRect here = editor()->cursorRect(cursor);
        cursor.setPosition(offset + 1);
        const QRect next = editor()->cursorRect(cursor);
        // The distance to the next character's top left: nothing downwards on one line.
        const int width = next.y() == here.y() ? next.x() - here.x() : 0;
        return QRect(editor()->viewport()->mapToGlobal(here.topLeft()), QSize(width, 0));
    }

private:
    EditorKeepingCursor* editor() const { return static_cast<EditorKeepingCursor*>(widget()); }
};
