#pragma once

#include "Support/ChildProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>
#include <utility>

namespace corvelle::testing {

// Polls a condition on real processes until it holds or the limit passes, running this
// process's events meanwhile (another application may be asking it for the clipboard's data).
bool pumpUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = ChildProcess::safetyNet);

// The types of one clipboard item with their data, in order.
using ClipboardTypes = QList<std::pair<QString, QByteArray>>;

// Another application on the test's X display (Fixtures/ClipboardFixture): it owns the clipboard
// when told to, takes the keyboard focus and notes the key strokes it receives. While it waits for
// an answer, this process's events run: the other application may be asking it for the
// clipboard's data.
class ClipboardApp {
public:
    ClipboardApp();
    ~ClipboardApp();

    std::int32_t pid() const { return process_.pid(); }
    bool isReady() const { return ready_; }

    // One answer line per command.
    std::string ask(const std::string& command);
    void setClipboard(const ClipboardTypes& types);
    bool focus() { return ask("focus") == "ok"; }
    // "keys" followed by the key strokes received since the last call.
    std::string keys() { return ask("keys"); }

    // The clipboard as a fresh reader of another application sees it now.
    static ClipboardTypes read();

private:
    ChildProcess process_;
    bool ready_ = false;
};

} // namespace corvelle::testing
