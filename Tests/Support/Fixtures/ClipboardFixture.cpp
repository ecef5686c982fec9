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

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QStringList>
#include <QWindow>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Qt claims and asks for the clipboard with the time of the last X event it handled: the X server
// refuses a claim older than the current owner's, and an owner refuses a request older than its
// claim. A property change on a window of its own brings Qt the server's current time first, as a
// user's key stroke would.
class FreshTime : public QAbstractNativeEventFilter {
public:
    void bring(WId window) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            return;
        xcb_connection_t* connection = x11->connection();
        const char name[] = "_CORVELLE_FIXTURE_TIME";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (!reply)
            return;
        atom_ = reply->atom;
        free(reply);
        seen_ = false;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atom_, XCB_ATOM_CARDINAL,
                            8, 0, nullptr);
        xcb_flush(connection);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!seen_ && elapsed.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == atom_)
            seen_ = true;
        return false;
    }

private:
    xcb_atom_t atom_ = XCB_NONE;
    bool seen_ = false;
};

FreshTime& freshTime() {
    static FreshTime filter;
    return filter;
}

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
        freshTime().bring(field.winId());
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
    app.installNativeEventFilter(&freshTime());
    if (QCoreApplication::arguments().contains("--get")) {
        QWindow unseen;
        unseen.create();
        freshTime().bring(unseen.winId());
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
