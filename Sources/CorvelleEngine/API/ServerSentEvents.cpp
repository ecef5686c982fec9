/*
 * Assembles events from raw body bytes. Bytes gather in pendingBytes_ until a line ends; endLine()
 * then decodes the whole line, and apply() records its field or, for an empty line, lets
 * dispatch() hand out the event. afterCarriageReturn_ remembers a CR across calls, so that a LF
 * arriving in the next chunk does not count as a second, blank line. Once the body ends, finish()
 * has to be called to get an event that no blank line closed.
 */
#include "CorvelleEngine/API/ServerSentEvents.h"

#include <QStringDecoder>

namespace corvelle {

std::optional<ServerSentEvent> ServerSentEventParser::consume(char byte) {
    if (byte == '\n') {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            return std::nullopt;
        }
        return endLine();
    }
    afterCarriageReturn_ = byte == '\r';
    if (byte == '\r')
        return endLine();
    append(&byte, 1);
    return std::nullopt;
}

std::optional<ServerSentEvent> ServerSentEventParser::consume(QByteArrayView& bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (afterCarriageReturn_ && *p == '\n') {
            afterCarriageReturn_ = false;
            ++p;
            continue;
        }
        afterCarriageReturn_ = false;
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        append(p, q - p);
        // No line end is left in the chunk: the partial line waits in pendingBytes_.
        if (q == end)
            break;
        // Set before the possible return below, which may leave the LF of a CR LF pair to the next
        // call.
        afterCarriageReturn_ = *q == '\r';
        p = q + 1;
        if (auto event = endLine()) {
            bytes = QByteArrayView(p, end - p);
            return event;
        }
    }
    bytes = QByteArrayView();
    return std::nullopt;
}

void ServerSentEventParser::append(const char* bytes, qsizetype count) {
    if (count == 0)
        return;
    // Checked before appending, so the buffer never grows past the limit; exactly maximumSize
    // bytes still pass.
    if (pendingBytes_.size() + count > qsizetype(maximumSize))
        throw Overflow("a stream line longer than 1 MiB");
    pendingBytes_.append(bytes, count);
}

std::optional<ServerSentEvent> ServerSentEventParser::endLine() {
    const qsizetype lineBytes = pendingBytes_.size();
    // A byte-order mark stays a character: QString::fromUtf8 would drop one at the start.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString line = decoder.decode(pendingBytes_);
    pendingBytes_.resize(0); // keeps the storage for the next line
    return apply(line, lineBytes);
}

std::optional<ServerSentEvent> ServerSentEventParser::process(const QString& line) {
    return apply(line, line.toUtf8().size());
}

std::optional<ServerSentEvent> ServerSentEventParser::apply(const QString& line, qsizetype lineBytes) {
    if (line.isEmpty())
        return dispatch();
    if (line.front() == u':')
        return std::nullopt;
    const qsizetype colon = line.indexOf(u':');
    const QStringView name = colon < 0 ? QStringView(line) : QStringView(line).left(colon);
    // A line without a colon is a field name with an empty value. Only one space after the colon
    // is dropped, so two spaces before x leave one in the value.
    qsizetype valueStart = colon < 0 ? line.size() : colon + 1;
    if (valueStart < line.size() && line.at(valueStart) == u' ')
        ++valueStart;
    const QStringView value = QStringView(line).mid(valueStart);
    // Fields with other names change nothing.
    if (name == u"event") {
        eventName_ = value.toString();
    } else if (name == u"data") {
        // Everything before the value is ASCII, so its UTF-16 index is its byte offset.
        dataSize_ += lineBytes - valueStart + (dataLines_.isEmpty() ? 0 : 1);
        // The size includes the joining line feeds: data lines of 2 and 3 bytes take 2 + 1 + 3 =
        // 6.
        if (dataSize_ > qsizetype(maximumSize))
            throw Overflow("a stream event longer than 1 MiB");
        dataLines_.append(value.toString());
    }
    return std::nullopt;
}

std::optional<ServerSentEvent> ServerSentEventParser::finish() {
    if (!pendingBytes_.isEmpty())
        endLine(); // a non-empty line never dispatches: this only records its field
    afterCarriageReturn_ = false;
    return dispatch();
}

std::optional<ServerSentEvent> ServerSentEventParser::dispatch() {
    std::optional<ServerSentEvent> event;
    // The test is on the number of data lines, not their text: one empty data field still makes an
    // event, while a name alone makes none.
    if (!dataLines_.isEmpty())
        event = ServerSentEvent{std::move(eventName_), dataLines_.join(u'\n')};
    // Needed even after the move above, since a moved-from optional still holds a value.
    eventName_.reset();
    dataLines_.clear();
    dataSize_ = 0;
    return event;
}

} // namespace corvelle
