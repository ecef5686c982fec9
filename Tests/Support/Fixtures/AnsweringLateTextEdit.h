#pragma once

// A plain text edit whose application answers an editing call over accessibility late, as a
// busy application does: once armed, the next deletion or insertion waits until a line arrives
// on standard input, well after the caller's messaging time-out, and is then carried out or
// refused. Everything else answers at once.

#include "TextInterfaceDefaults.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextEdit>
#include <optional>
#include <unistd.h>

class AnsweringLateTextEdit : public QTextEdit {
public:
    using QTextEdit::QTextEdit;

    enum class Call { deletion, insertion };
    struct Held {
        Call call;
        bool carriedOut;
    };
    void hold(Held held) { held_ = held; }

    // Whether the call is to be carried out; a held call first waits for its release.
    bool answer(Call call) {
        if (!held_ || held_->call != call)
            return true;
        const bool carriedOut = held_->carriedOut;
        held_.reset();
        // The whole application waits, as one that is busy: the release comes on standard input.
        for (char c = 0; c != '\n';)
            if (::read(STDIN_FILENO, &c, 1) != 1)
                break;
        return carriedOut;
    }

private:
    std::optional<Held> held_;
};

class AnsweringLateAccessible : public EditorAccessible<AnsweringLateTextEdit> {
public:
    using EditorAccessible::EditorAccessible;

    static QAccessibleInterface* factory(const QString&, QObject* object) {
        if (auto* edit = dynamic_cast<AnsweringLateTextEdit*>(object))
            return new AnsweringLateAccessible(edit);
        return nullptr;
    }

    void deleteText(int start, int end) override {
        if (editor()->answer(AnsweringLateTextEdit::Call::deletion))
            replaceText(start, end, QString());
    }
    void insertText(int offset, const QString& text) override {
        if (editor()->answer(AnsweringLateTextEdit::Call::insertion))
            replaceText(offset, offset, text);
    }
};
