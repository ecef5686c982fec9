/*
 * Drives a fixture process through one-line commands on its input and one-line answers on its
 * output. Each wait for an answer runs this process's event loop, because the fixture may need
 * clipboard data served from here before it can reply.
 */
#include "Support/ClipboardApp.h"

#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include <QStringList>

namespace corvelle::testing {

using namespace std::chrono_literals;

namespace {
std::optional<std::string> answerOf(ChildProcess& process) {
    std::optional<std::string> line;
    // The short 10 ms read hands control back to waitUntil() between tries, so events get
    // processed.
    waitUntil([&] { return (line = process.readLine(10ms)).has_value(); });
    if (line)
        line = line->substr(0, line->find('\n'));
    return line;
}
} // namespace

ClipboardApp::ClipboardApp() : process_(buildDir() / "fixtures/ClipboardFixture", {}) {
    const auto ready = process_.readLine();
    ready_ = ready && ready->starts_with("ready ");
}

ClipboardApp::~ClipboardApp() {
    process_.write("quit\n");
}

std::string ClipboardApp::ask(const std::string& command) {
    process_.write(command + "\n");
    return answerOf(process_).value_or("");
}

void ClipboardApp::setClipboard(const ClipboardTypes& types) {
    std::string command = "set";
    // Hex keeps spaces and newlines in the data from splitting the command: "hi" goes out as 6869.
    for (const auto& [type, data] : types)
        command += " " + type.toStdString() + "=" + data.toHex().toStdString();
    ask(command);
}

ClipboardTypes ClipboardApp::read() {
    ChildProcess reader(buildDir() / "fixtures/ClipboardFixture", {"--get"});
    const QStringList words =
        QString::fromStdString(answerOf(reader).value_or("")).trimmed().split(' ', Qt::SkipEmptyParts);
    ClipboardTypes types;
    // Word 0 is the answer's leading word, so pairs start at 1.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const auto at = words[i].indexOf('=');
        types.append({words[i].left(at), QByteArray::fromHex(words[i].mid(at + 1).toLatin1())});
    }
    return types;
}

} // namespace corvelle::testing
