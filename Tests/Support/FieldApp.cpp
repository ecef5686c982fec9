/*
 * Starts a fixture program with a text field and steers it through its standard input and output.
 * The constructor turns the kind into a program and its options, then waits for a "ready" line.
 * After that most methods go through ask, which writes one command line and reads one answer line,
 * and they turn a missing or unexpected answer into false or an empty optional. Freezing stops the
 * process by signal, and ask refuses to send until it is thawed.
 */
#include "Support/FieldApp.h"

#include "Support/TempDir.h"

#include <QStringList>
#include <csignal>

namespace corvelle::testing {

std::string FieldApp::name(Kind kind) {
    switch (kind) {
    case Kind::qtTextEdit:
        return "QtTextEdit";
    case Kind::qtLineEdit:
        return "QtLineEdit";
    case Kind::gtkTextView:
        return "GtkTextView";
    case Kind::qtTextOnlyLineEdit:
        return "QtTextOnlyLineEdit";
    case Kind::gtk4TextView:
        return "Gtk4TextView";
    case Kind::qtEditorKeepingCursor:
        return "QtEditorKeepingCursor";
    case Kind::qtBesideStaleFocusedPanel:
        return "QtBesideStaleFocusedPanel";
    case Kind::qtTextEditAnsweringLate:
        return "QtTextEditAnsweringLate";
    case Kind::qtLateGeometryEditor:
        return "QtLateGeometryEditor";
    case Kind::gtk4TextViewInWideWindow:
        return "Gtk4TextViewInWideWindow";
    case Kind::gtk4TextViewInDeepWindow:
        return "Gtk4TextViewInDeepWindow";
    }
    // Reached only by a value outside the enumeration, as each named kind returns above.
    return "?";
}

FieldApp::FieldApp(const PrivateDesktop& desktop, Kind kind, int fields, const QString& title) {
    std::vector<std::string> arguments;
    std::string program;
    if (kind == Kind::gtkTextView) {
        program = "GtkTextViewFixture";
    } else if (kind == Kind::gtk4TextView) {
        program = "Gtk4TextViewFixture";
    } else if (kind == Kind::gtk4TextViewInWideWindow) {
        program = "Gtk4TextViewFixture";
        arguments = {"--toolbar", "300"};
    } else if (kind == Kind::gtk4TextViewInDeepWindow) {
        program = "Gtk4TextViewFixture";
        arguments = {"--nesting", "100"};
    } else {
        program = "QtTextFieldFixture";
        // The last arm stands for qtTextOnlyLineEdit. A new Qt kind needs an arm of its own here,
        // or it starts as a text-only line edit.
        arguments = {"--kind", kind == Kind::qtTextEdit                  ? "text-edit"
                               : kind == Kind::qtLineEdit                ? "line-edit"
                               : kind == Kind::qtEditorKeepingCursor     ? "editor-keeping-cursor"
                               : kind == Kind::qtBesideStaleFocusedPanel ? "stale-focused-panel"
                               : kind == Kind::qtTextEditAnsweringLate   ? "answering-late-text-edit"
                               : kind == Kind::qtLateGeometryEditor      ? "late-geometry-editor"
                                                                         : "text-only-line-edit"};
    }
    // The GTK 4 program is not given a field count, so `fields` has no effect for its kinds.
    if (program != "Gtk4TextViewFixture")
        arguments.insert(arguments.end(), {"--fields", std::to_string(fields)});
    arguments.insert(arguments.end(), {"--title", title.toStdString()});
    auto environment = desktop.environment();
    // Qt otherwise turns its accessibility bridge on only when the desktop reports that assistive
    // technology is in use.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    // Fixed fonts and sizes, so rectangles do not depend on the machine's settings.
    environment["QT_SCALE_FACTOR"] = "1";
    environment["GDK_SCALE"] = "1";
    try {
        // If this throws, process_ stays null, and later commands fail at once instead of waiting
        // for an answer.
        process_ = std::make_unique<ChildProcess>(buildDir() / "fixtures" / program, arguments, environment);
    } catch (const std::exception& error) {
        failure_ = error.what();
        return;
    }
    const auto line = process_->readLine(std::chrono::seconds(60));
    if (!line || line->rfind("ready ", 0) != 0)
        failure_ = program + " did not start: " + process_->errorOutput();
}

FieldApp::~FieldApp() {
    quit();
}

// Can be called more than once: process_ is null after the first time, so the destructor's call
// then does nothing. A frozen program is thawed first, because a stopped process cannot read the
// command to quit.
void FieldApp::quit() {
    if (frozen_)
        thaw();
    if (process_) {
        process_->write("quit\n");
        process_->closeInput();
        process_->wait(std::chrono::seconds(10));
        process_.reset();
    }
}

// Answers carry no number and are matched to commands by order alone, so each command sent here
// must produce exactly one line. A frozen program is refused up front, which saves the 30 second
// wait.
std::optional<QString> FieldApp::ask(const QString& command) {
    if (!process_ || frozen_)
        return std::nullopt;
    if (!process_->write((command + "\n").toStdString()))
        return std::nullopt;
    const auto line = process_->readLine(std::chrono::seconds(30));
    if (!line)
        return std::nullopt;
    return QString::fromStdString(*line).trimmed();
}

// No answer compares unequal to "ok", so a dead or frozen program gives false, as a refusal does.
bool FieldApp::focus(int field) {
    return ask(QStringLiteral("focus %1").arg(field)) == QStringLiteral("ok");
}

bool FieldApp::setText(int field, const QString& text) {
    // The text travels as the hexadecimal of its UTF-8 bytes, so spaces and line breaks cannot
    // split the command: "a b" is sent as 612062.
    return ask(QStringLiteral("set %1 %2").arg(field).arg(QString::fromLatin1(text.toUtf8().toHex()))) ==
           QStringLiteral("ok");
}

bool FieldApp::select(int field, qsizetype start, qsizetype end) {
    return ask(QStringLiteral("select %1 %2 %3").arg(field).arg(start).arg(end)) == QStringLiteral("ok");
}

std::optional<QString> FieldApp::text(int field) {
    const auto answer = ask(QStringLiteral("text %1").arg(field));
    if (!answer || !answer->startsWith(QLatin1String("text")))
        return std::nullopt;
    // Skips "text " and decodes the rest, so "text 6869" gives "hi". For an empty field the answer
    // is trimmed to "text" alone, which is why the check above leaves out the space; the result is
    // then an empty string, not a missing one.
    return QString::fromUtf8(QByteArray::fromHex(answer->mid(5).toLatin1()));
}

std::optional<std::pair<qsizetype, qsizetype>> FieldApp::selection(int field) {
    const auto answer = ask(QStringLiteral("selection %1").arg(field));
    if (!answer)
        return std::nullopt;
    const QStringList words = answer->split(' ');
    if (words.size() != 3 || words[0] != QLatin1String("selection"))
        return std::nullopt;
    return std::make_pair(qsizetype(words[1].toLongLong()), qsizetype(words[2].toLongLong()));
}

std::optional<QRect> FieldApp::rect(const QString& command) {
    const auto answer = ask(command);
    if (!answer)
        return std::nullopt;
    const QStringList words = answer->split(' ');
    if (words.size() != 5)
        return std::nullopt;
    // The words after the first are x, y, width and height: "caret 10 20 1 16" gives a box 1 wide
    // and 16 high at (10, 20).
    return QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
}

std::optional<QRect> FieldApp::geometry(int field) {
    return rect(QStringLiteral("geometry %1").arg(field));
}

std::optional<QRect> FieldApp::caret(int field) {
    return rect(QStringLiteral("caret %1").arg(field));
}

std::optional<int> FieldApp::focused() {
    const auto answer = ask(QStringLiteral("focused"));
    if (!answer || !answer->startsWith(QLatin1String("focused ")))
        return std::nullopt;
    return answer->mid(8).toInt();
}

bool FieldApp::churn(int count) {
    return ask(QStringLiteral("churn %1").arg(count)) == QStringLiteral("ok");
}

// The "ok" only says that the hold is armed; the application stops later, when the matching
// editing call arrives.
bool FieldApp::holdEditingCall(int field, EditingCall call, bool carriedOut) {
    return ask(QStringLiteral("hold %1 %2 %3")
                   .arg(field)
                   .arg(call == EditingCall::deletion ? "delete" : "insert")
                   .arg(carriedOut ? "carry-out" : "refuse")) == QStringLiteral("ok");
}

bool FieldApp::makeGeometryLate(int field) {
    return ask(QStringLiteral("late %1").arg(field)) == QStringLiteral("ok");
}

// Written directly, without ask, because no answer line is read for it.
// AnsweringLateTextEdit::answer takes whatever comes up to the next newline as the release, so
// another command sent while a call is held would release it and be swallowed.
void FieldApp::releaseHeldCall() {
    if (process_)
        process_->write("release\n");
}

void FieldApp::freeze() {
    if (process_ && !frozen_) {
        ::kill(process_->pid(), SIGSTOP);
        // Remembered so that ask and quit know the process is stopped, and a second freeze sends
        // no further signal.
        frozen_ = true;
    }
}

void FieldApp::thaw() {
    if (process_ && frozen_) {
        ::kill(process_->pid(), SIGCONT);
        frozen_ = false;
    }
}

} // namespace corvelle::testing
