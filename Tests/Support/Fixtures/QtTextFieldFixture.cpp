// A small Qt window with one or more text fields, driven over standard input by desktop tests.
//
//   QtTextFieldFixture --kind text-edit|line-edit|text-only-line-edit|editor-keeping-cursor|
//                             stale-focused-panel|answering-late-text-edit|late-geometry-editor
//                      [--fields N] [--title T]
//
// A text-only line edit offers its text to accessibility but no editable text: a rewrite can
// only be pasted into it. So can an editor keeping its cursor (EditorKeepingCursor.h), whose
// selection over accessibility leaves its cursor where it was. Text edits beside a stale focused
// panel come after a panel that always says it is focused and announces it after each field took
// the focus, as LibreOffice's document panel does. A text edit answering late
// (AnsweringLateTextEdit.h) holds an editing call over accessibility until it is released. An
// editor with late geometry (LateGeometryEditor.h) answers its frame and characters' boxes empty
// for a while.
//
// Prints "ready <pid>" once the window is shown. Then one command per line, one answer line
// each (texts travel as hexadecimal UTF-8, positions are UTF-16 code units):
//   focus <i>              activate the window and focus field i     -> ok
//   set <i> <hex>          replace field i's text, caret at the end   -> ok
//   select <i> <a> <b>     select a..b in field i (caret at b)        -> ok
//   text <i>               field i's text                             -> text <hex>
//   selection <i>          selection start and end (caret)            -> selection <a> <b>
//   geometry <i>           field i's frame in global pixels           -> geometry x y w h
//   caret <i>              the caret's rectangle in global pixels     -> caret x y w h
//   focused                index of the focused field, -1 for none    -> focused <i>
//   hold <i> delete|insert carry-out|refuse
//                          hold the next such call to field i, which
//                          then waits for any line on standard input  -> ok
//   late <i>               make field i's geometry late               -> ok
//   quit
#include "AnsweringLateTextEdit.h"
#include "CommandInput.h"
#include "EditorKeepingCursor.h"
#include "LateGeometryEditor.h"
#include "StaleFocusedPanel.h"
#include "TextOnlyAccessible.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QString fromHex(const QString& hex) {
    return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1()));
}

QString toHex(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex());
}

class Fixture : public QWidget {
public:
    Fixture(const QString& kind, int count, const QString& title) {
        const bool multiLine = kind == "text-edit" || kind == "stale-focused-panel";
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        if (kind == "stale-focused-panel") {
            panel_ = new StaleFocusedPanel(this);
            layout->addWidget(panel_);
        }
        for (int i = 0; i < count; ++i) {
            QWidget* field;
            if (multiLine) {
                auto* edit = new QTextEdit(this);
                edit->setAcceptRichText(false);
                edit->setTabChangesFocus(true);
                field = edit;
            } else if (kind == "text-only-line-edit") {
                field = new TextOnlyLineEdit(this);
            } else if (kind == "editor-keeping-cursor") {
                field = new EditorKeepingCursor(this);
            } else if (kind == "late-geometry-editor") {
                field = new LateGeometryEditor(this);
            } else if (kind == "answering-late-text-edit") {
                auto* edit = new AnsweringLateTextEdit(this);
                edit->setAcceptRichText(false);
                field = edit;
            } else {
                field = new QLineEdit(this);
            }
            field->setObjectName(QStringLiteral("field%1").arg(i));
            field->setAccessibleName(QStringLiteral("field %1").arg(i));
            layout->addWidget(field);
            fields_.push_back(field);
        }
        resize(480, multiLine || kind == "answering-late-text-edit" || kind == "editor-keeping-cursor" ||
                            kind == "late-geometry-editor"
                        ? 140 * count
                        : 50 * count);
    }

    void command(const QStringList& words) {
        const QString& verb = words[0];
        if (verb == "quit") {
            QApplication::quit();
            return;
        }
        if (verb == "focused") {
            int index = -1;
            for (size_t i = 0; i < fields_.size(); ++i)
                if (fields_[i]->hasFocus())
                    index = int(i);
            answer(QStringLiteral("focused %1").arg(index));
            return;
        }
        const int index = words.size() > 1 ? words[1].toInt() : -1;
        if (index < 0 || index >= int(fields_.size())) {
            answer(QStringLiteral("error no field"));
            return;
        }
        QWidget* field = fields_[size_t(index)];
        auto* edit = qobject_cast<QTextEdit*>(field);
        auto* plain = qobject_cast<QPlainTextEdit*>(field);
        auto* line1 = qobject_cast<QLineEdit*>(field);
        if (verb == "focus") {
            raise();
            activateWindow();
            field->setFocus(Qt::OtherFocusReason);
            if (panel_)
                panel_->announceFocus();
            answer("ok");
        } else if (verb == "set") {
            const QString text = words.size() > 2 ? fromHex(words[2]) : QString();
            if (edit) {
                edit->setPlainText(text);
                edit->moveCursor(QTextCursor::End);
            } else if (plain) {
                plain->setPlainText(text);
                plain->moveCursor(QTextCursor::End);
            } else {
                line1->setText(text);
                line1->end(false);
            }
            answer("ok");
        } else if (verb == "select" && words.size() > 3) {
            const int a = words[2].toInt(), b = words[3].toInt();
            if (edit || plain) {
                QTextCursor cursor = edit ? edit->textCursor() : plain->textCursor();
                cursor.setPosition(a);
                cursor.setPosition(b, QTextCursor::KeepAnchor);
                if (edit)
                    edit->setTextCursor(cursor);
                else
                    plain->setTextCursor(cursor);
            } else {
                line1->setSelection(a, b - a);
            }
            answer("ok");
        } else if (verb == "hold" && words.size() > 3 && dynamic_cast<AnsweringLateTextEdit*>(field)) {
            using Call = AnsweringLateTextEdit::Call;
            dynamic_cast<AnsweringLateTextEdit*>(field)->hold(
                {words[2] == "delete" ? Call::deletion : Call::insertion, words[3] == "carry-out"});
            answer("ok");
        } else if (verb == "late" && dynamic_cast<LateGeometryEditor*>(field)) {
            dynamic_cast<LateGeometryEditor*>(field)->makeLate();
            answer("ok");
        } else if (verb == "text") {
            answer("text " + toHex(edit    ? edit->toPlainText()
                                   : plain ? plain->toPlainText()
                                           : line1->text()));
        } else if (verb == "selection") {
            int a, b;
            if (edit || plain) {
                const QTextCursor cursor = edit ? edit->textCursor() : plain->textCursor();
                a = cursor.anchor();
                b = cursor.position();
            } else {
                b = line1->cursorPosition();
                a = line1->hasSelectedText()
                        ? (line1->selectionStart() == b ? line1->selectionEnd() : line1->selectionStart())
                        : b;
            }
            answer(QStringLiteral("selection %1 %2").arg(a).arg(b));
        } else if (verb == "geometry") {
            const QPoint origin = field->mapToGlobal(QPoint(0, 0));
            answer(QStringLiteral("geometry %1 %2 %3 %4")
                       .arg(origin.x())
                       .arg(origin.y())
                       .arg(field->width())
                       .arg(field->height()));
        } else if (verb == "caret") {
            QRect rect = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            if (edit)
                rect.translate(edit->viewport()->mapTo(edit, QPoint(0, 0)));
            else if (plain)
                rect.translate(plain->viewport()->mapTo(plain, QPoint(0, 0)));
            const QPoint origin = field->mapToGlobal(rect.topLeft());
            answer(QStringLiteral("caret %1 %2 %3 %4")
                       .arg(origin.x())
                       .arg(origin.y())
                       .arg(rect.width())
                       .arg(rect.height()));
        } else {
            answer(QStringLiteral("error unknown command"));
        }
    }

private:
    std::vector<QWidget*> fields_;
    StaleFocusedPanel* panel_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    // The accessibility bridge exports the tree only when asked to or when a reader is known.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QString kind = "text-edit", title = "Qt fixture";
    int count = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--kind")
            kind = args[i + 1];
        else if (args[i] == "--fields")
            count = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--title")
            title = args[i + 1];
    }
    QAccessible::installFactory(&TextOnlyAccessible::factory);
    QAccessible::installFactory(&EditorKeepingCursorAccessible::factory);
    QAccessible::installFactory(&StaleFocusedPanelAccessible::factory);
    QAccessible::installFactory(&AnsweringLateAccessible::factory);
    QAccessible::installFactory(&LateGeometryAccessible::factory);
    Fixture window(kind, count, title);
    window.show();

    CommandInput input([&](const QStringList& words) { window.command(words); });
    answer(QStringLiteral("ready %1").arg(::getpid()));
    return app.exec();
}
