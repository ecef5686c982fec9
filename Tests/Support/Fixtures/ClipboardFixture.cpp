// Another application on the desktop, for the clipboard and keyboard tests: a Qt window with a
// line edit that owns or reads the clipboard and notes the key strokes it receives. Driven over
// standard input; data travels as hexadecimal.
//
//   ClipboardFixture --get   prints the clipboard's types and data in order and exits (the
//                            selection protocol's own targets and Qt's decoded image left out):
//                            items <type>=<hex> ...
//                            (a reader of its own each time: a running Qt application may answer
//                            from what it cached before it heard of the latest change)
//
// Otherwise it prints "ready <pid>" once the window is shown. Then one command per line, one
// answer line each:
//   set <type>=<hex> ...   put one item with these types on the clipboard   -> ok
//   focus                  activate the window and focus the line edit       -> ok
//   keys                   the key strokes received since the last "keys"    -> keys <sequence> ...
//   quit
#include "CommandInput.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class Field : public QLineEdit {
public:
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
        if (!modifierOnly)
            keys.append(QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText));
        QLineEdit::keyPressEvent(event);
    }
};

void command(Field& field, const QStringList& words) {
    const QString& verb = words[0];
    if (verb == "quit") {
        QApplication::quit();
    } else if (verb == "set") {
        auto* data = new QMimeData;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const auto at = words[i].indexOf('=');
            data->setData(words[i].left(at), QByteArray::fromHex(words[i].mid(at + 1).toLatin1()));
        }
        QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        answer("ok");
    } else if (verb == "focus") {
        field.window()->activateWindow();
        field.setFocus();
        answer("ok");
    } else if (verb == "keys") {
        answer(("keys " + field.keys.join(' ')).trimmed());
        field.keys.clear();
    } else {
        answer("error unknown command");
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains("--get")) {
        QString line = "items";
        if (const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard))
            for (const QString& type : data->formats())
                if (!QStringList{"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "application/x-qt-image"}
                         .contains(type))
                    line += " " + type + "=" + QString::fromLatin1(data->data(type).toHex());
        answer(line);
        return 0;
    }
    Field field;
    field.setWindowTitle("Clipboard fixture");
    field.resize(320, 40);
    field.show();

    CommandInput input([&](const QStringList& words) { command(field, words); });
    answer(QStringLiteral("ready %1").arg(getpid()));
    return app.exec();
}
