#pragma once

#include "Support/ChildProcess.h"
#include "Support/PrivateDesktop.h"

#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace corvelle::testing {

// One of the field applications (Fixtures/QtTextFieldFixture, Fixtures/GtkTextViewFixture,
// Fixtures/Gtk4TextViewFixture)
// running on a private desktop, driven over its standard input. Positions are UTF-16 code
// units; rectangles are the toolkit's own global pixels, to check what accessibility reports.
class FieldApp {
public:
    // A text-only line edit offers its text to accessibility but no editable text; so does an
    // editor keeping its cursor, whose selection over accessibility leaves its cursor in place
    // (as KDE's text editor does, whose characters also have no height). A GTK 4 text view has the
    // focus from its start (one field only). Text edits beside a stale focused panel come after a
    // panel that always says it is focused and announces so after each field took the focus.
    // A Qt text edit answering late holds an editing call over accessibility (holdEditingCall).
    // A GTK 4 text view in a wide window comes after a toolbar of a few hundred labels; one in a
    // deep window lies a hundred containers down.
    // A Qt editor with late geometry answers its frame and its characters' boxes empty for a
    // while (makeGeometryLate), as a web browser's field does right after typing.
    enum class Kind {
        qtTextEdit,
        qtLineEdit,
        gtkTextView,
        qtTextOnlyLineEdit,
        gtk4TextView,
        qtEditorKeepingCursor,
        qtBesideStaleFocusedPanel,
        qtTextEditAnsweringLate,
        qtLateGeometryEditor,
        gtk4TextViewInWideWindow,
        gtk4TextViewInDeepWindow
    };
    static std::string name(Kind kind);

    FieldApp(const PrivateDesktop& desktop, Kind kind, int fields = 1, const QString& title = "Field app");
    ~FieldApp();

    // Empty when the program started and said it is ready.
    const std::string& failure() const { return failure_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }

    bool focus(int field);
    bool setText(int field, const QString& text);
    bool select(int field, qsizetype start, qsizetype end);
    std::optional<QString> text(int field);
    std::optional<std::pair<qsizetype, qsizetype>> selection(int field);
    std::optional<QRect> geometry(int field);
    std::optional<QRect> caret(int field);
    std::optional<int> focused();
    // GTK only: `count` text fields take the focus one after another and are destroyed at once.
    bool churn(int count);

    // A text edit answering late only: the next deletion or insertion over accessibility in the
    // field waits, with the whole application, until releaseHeldCall(); then it is carried out
    // or refused.
    enum class EditingCall { deletion, insertion };
    bool holdEditingCall(int field, EditingCall call, bool carriedOut);
    void releaseHeldCall();

    // An editor with late geometry only: until its frame was asked once, the frame answers
    // (-1,-1,-1,-1) and a character's box asked on its own answers empty, while the extents of a
    // range of characters are real.
    bool makeGeometryLate(int field);

    // Ends the program, as when the user quits it.
    void quit();
    // Stops the program (SIGSTOP) or lets it go on (SIGCONT).
    void freeze();
    void thaw();

private:
    std::optional<QString> ask(const QString& command);
    std::optional<QRect> rect(const QString& command);

    std::unique_ptr<ChildProcess> process_;
    std::string failure_;
    bool frozen_ = false;
};

// Test parameters print as the kind's name.
inline void PrintTo(FieldApp::Kind kind, std::ostream* out) {
    *out << FieldApp::name(kind);
}

} // namespace corvelle::testing
