#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace corvelle {

// One event of a text/event-stream body.
struct ServerSentEvent {
    std::optional<QString> event; // the last "event" field; none when the event had none
    QString data;                 // the "data" fields joined with line feeds

    bool operator==(const ServerSentEvent&) const = default;
};

// Cuts the bytes of an event-stream body into lines and lines into events, fed with whatever
// chunks arrive: a line or a character split between chunks is joined before it is decoded.
// LF, CR and CR LF each end one line; ill-formed UTF-8 decodes to U+FFFD. One parser per body,
// used by one reader at a time.
//
// A line, and the data of one event, may hold at most maximumSize bytes; a body that needs more
// makes consume() and finish() throw Overflow, after which the parser must not be used again.
class ServerSentEventParser {
public:
    static constexpr std::size_t maximumSize = 1048576;

    struct Overflow : std::length_error {
        using std::length_error::length_error;
    };

    // One byte of the body; the event that a blank line ending here dispatches.
    std::optional<ServerSentEvent> consume(char byte);
    // Consumes bytes from the front of `bytes` up to and including the first one that dispatches
    // an event, and returns that event; consumes everything and returns none when no byte does.
    // Bytes after a dispatched event stay in `bytes` for the next call.
    std::optional<ServerSentEvent> consume(QByteArrayView& bytes);
    // Applies one complete line (without its terminator).
    std::optional<ServerSentEvent> process(const QString& line);
    // The body ended: applies an unterminated last line and returns the event still being
    // assembled, if it has data. The parser is empty afterwards.
    std::optional<ServerSentEvent> finish();

private:
    std::optional<ServerSentEvent> endLine();
    std::optional<ServerSentEvent> apply(const QString& line, qsizetype lineBytes);
    // The collected event, if it has data; forgets the collected name and data either way.
    std::optional<ServerSentEvent> dispatch();
    void append(const char* bytes, qsizetype count);

    QByteArray pendingBytes_;
    bool afterCarriageReturn_ = false;
    std::optional<QString> eventName_;
    QStringList dataLines_;
    qsizetype dataSize_ = 0; // bytes the data of the event being assembled takes, joined
};

} // namespace corvelle
