#pragma once

// A plain text editor whose geometry comes late, as a web browser's field right after typing:
// once made late, the first question for its frame is answered (-1,-1,-1,-1), and until the frame
// is asked again (by the next read) a character's box asked on its own is answered empty, while
// the extents of a range of characters are real. The toolkit's bridge measures a range as the
// union of its characters' boxes, asked one after another within one turn of the event loop; a
// character asked alone is the first of its turn, so the first box of each turn is the one
// answered empty.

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

class LateGeometryAccessible : public EditorAccessible<LateGeometryEditor> {
public:
    using EditorAccessible::EditorAccessible;

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* editor = dynamic_cast<LateGeometryEditor*>(object))
            return new LateGeometryAccessible(editor);
        return nullptr;
    }

    QRect rect() const override { return editor()->frameAnswer(QAccessibleWidget::rect()); }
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
};
