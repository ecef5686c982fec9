// A text field application for the on-screen tests: one window with a line edit. It prints on
// its standard output "ready <window id> <x> <y> <w> <h>" (the field in root coordinates) once it
// is active with the field focused, then "focus-in", "focus-out", "active 0|1", "text <text>" and
// "pressed <x> <y>" (a mouse button went down there, in root coordinates) as they happen. It
// quits when its standard input closes.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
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
    Watcher(QWidget& window, QLineEdit& edit) : window_(window), edit_(edit) {}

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
        }
        return false;
    }

private:
    QWidget& window_;
    QLineEdit& edit_;
    bool ready_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Field");
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.resize(520, 90);
    window.move(200, 300);
    Watcher watcher(window, *edit);
    window.installEventFilter(&watcher);
    edit->installEventFilter(&watcher);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString& text) { say("text " + text); });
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
