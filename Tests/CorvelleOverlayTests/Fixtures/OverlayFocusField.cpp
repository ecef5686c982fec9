// A text field application for the on-screen tests: one window with a line edit, or with
// `--editor` an editor of three lines whose middle line is full of descenders and whose caret
// stands at the end of the short last line, never blinking. It prints on its standard output
// "ready <window id> <x> <y> <w> <h>" (the field in root coordinates) once it is active with the
// field focused (the editor then "caret <x> <y> <w> <h> <line start x>", in root coordinates
// too), then "focus-in", "focus-out", "active 0|1", "text <text>" and "pressed <x> <y>" (a mouse
// button went down there, in root coordinates) as they happen. It quits when its standard input
// closes.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Watcher : public QObject {
public:
    Watcher(QWidget& window, QWidget& edit, QPlainTextEdit* editor)
        : window_(window), edit_(edit), editor_(editor) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == &edit_ && event->type() == QEvent::FocusIn)
            say("focus-in");
        if (object == &edit_ && event->type() == QEvent::FocusOut)
            say("focus-out");
        if ((object == &window_ || object == &edit_) && event->type() == QEvent::MouseButtonPress) {
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
            say(QStringLiteral("pressed %1 %2").arg(qRound(at.x())).arg(qRound(at.y())));
        }
        if (object == &window_ &&
            (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
            say(QStringLiteral("active %1").arg(event->type() == QEvent::WindowActivate ? 1 : 0));
        if (!ready_ && window_.isActiveWindow() && edit_.hasFocus()) {
            ready_ = true;
            const QPoint at = edit_.mapToGlobal(QPoint(0, 0));
            say(QStringLiteral("ready %1 %2 %3 %4 %5")
                    .arg(window_.winId())
                    .arg(at.x())
                    .arg(at.y())
                    .arg(edit_.width())
                    .arg(edit_.height()));
            if (editor_) {
                const QRect caret = editor_->cursorRect();
                QTextCursor start = editor_->textCursor();
                start.movePosition(QTextCursor::StartOfBlock);
                const QPoint origin = editor_->viewport()->mapToGlobal(QPoint(0, 0));
                say(QStringLiteral("caret %1 %2 %3 %4 %5")
                        .arg(origin.x() + caret.x())
                        .arg(origin.y() + caret.y())
                        .arg(caret.width())
                        .arg(caret.height())
                        .arg(origin.x() + editor_->cursorRect(start).x()));
            }
        }
        return false;
    }

private:
    QWidget& window_;
    QWidget& edit_;
    QPlainTextEdit* editor_;
    bool ready_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool isEditor = argc > 1 && QByteArrayView(argv[1]) == "--editor";
    // A caret that blinks would change the screen by itself.
    if (isEditor)
        QApplication::setCursorFlashTime(0);
    QWidget window;
    window.setWindowTitle("Field");
    auto* layout = new QVBoxLayout(&window);
    QWidget* edit = nullptr;
    QPlainTextEdit* editor = nullptr;
    if (isEditor) {
        editor = new QPlainTextEdit(&window);
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setPlainText(
            QStringLiteral("Hello team, a quick note on the plan before the weekly sync.\n") +
            QStringLiteral("gjpqy ").repeated(40) + QStringLiteral("\nThanks"));
        editor->moveCursor(QTextCursor::End);
        QObject::connect(editor, &QPlainTextEdit::textChanged,
                         [editor] { say("text " + editor->toPlainText()); });
        edit = editor;
        window.resize(900, 240);
        window.move(60, 200);
    } else {
        auto* line = new QLineEdit(&window);
        QObject::connect(line, &QLineEdit::textChanged, [](const QString& text) { say("text " + text); });
        edit = line;
        window.resize(520, 90);
        window.move(200, 300);
    }
    layout->addWidget(edit);
    Watcher watcher(window, *edit, editor);
    window.installEventFilter(&watcher);
    edit->installEventFilter(&watcher);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    window.show();
    edit->setFocus();
    window.activateWindow();
    return app.exec();
}
