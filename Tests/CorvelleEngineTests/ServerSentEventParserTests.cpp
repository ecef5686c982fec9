/*
 * Checks how ServerSentEventParser cuts a byte stream into events. Helpers feed the same body
 * either byte by byte or in pieces through the two consume overloads and then call finish, so a
 * test can compare the event lists and show that framing does not depend on where the input is
 * split. Other tests cover where consume stops inside a chunk and how the size limit ends in an
 * exception.
 */
#include "CorvelleEngine/API/ServerSentEvents.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

namespace corvelle {
namespace {

using Events = std::vector<ServerSentEvent>;

// Feeds the body one byte at a time, then ends it.
Events byteByByte(QByteArrayView body) {
    ServerSentEventParser parser;
    Events events;
    for (char byte : body)
        if (auto event = parser.consume(byte))
            events.push_back(*event);
    if (auto event = parser.finish())
        events.push_back(*event);
    return events;
}

// Feeds the body in pieces cut at the given offsets, then ends it.
Events inPieces(QByteArrayView body, std::vector<qsizetype> cuts) {
    ServerSentEventParser parser;
    Events events;
    qsizetype from = 0;
    // The end of the body is the last cut, so an empty list of cuts feeds the body in one piece.
    // Cuts must be ascending and within the body, since each piece runs from the previous cut.
    cuts.push_back(body.size());
    for (qsizetype cut : cuts) {
        QByteArrayView piece = body.sliced(from, cut - from);
        // consume moves the view past the bytes it used and returns at the first complete event,
        // so it is called until it returns nothing; by then the piece must be empty.
        while (auto event = parser.consume(piece))
            events.push_back(*event);
        EXPECT_TRUE(piece.isEmpty());
        from = cut;
    }
    if (auto event = parser.finish())
        events.push_back(*event);
    return events;
}

ServerSentEvent data(QString text, std::optional<QString> name = std::nullopt) {
    return ServerSentEvent{std::move(name), std::move(text)};
}

struct Case {
    const char* name;
    QByteArray body;
    Events expected;
};

// Rows without a final blank line, such as "mixed terminators", get their last event from finish.
// In "CR CR ends two lines" the first CR ends the data line and the second is the blank line that
// dispatches "a".
TEST(ServerSentEventParser, FramingRules) {
    const Case cases[] = {
        {"two data lines", "data: a\ndata: b\n\n", {data("a\nb")}},
        {"CR LF", "data: a\r\ndata: b\r\n\r\n", {data("a\nb")}},
        {"bare CR", "data: a\rdata: b\r\r", {data("a\nb")}},
        {"mixed terminators", "data: a\r\ndata: b\r\n", {data("a\nb")}},
        {"CR CR ends two lines", "data: a\r\rdata: b\n\n", {data("a"), data("b")}},
        {"blank line without data dispatches nothing and forgets the name",
         ": only a comment\n\nevent: lost\n\ndata: x\n\n",
         {data("x")}},
        {"two spaces keep one", "data:  two\n\n", {data(" two")}},
        {"no space after the colon", "data:x\n\n", {data("x")}},
        {"a bare data line appends an empty entry", "data\ndata: b\n\n", {data("\nb")}},
        {"comment between data lines", "data: a\n: note\ndata: b\n\n", {data("a\nb")}},
        {"second event name wins", "event: one\nevent: two\ndata: x\n\n", {data("x", "two")}},
        {"empty event name is a name", "event:\ndata: x\n\n", {data("x", "")}},
        {"unknown fields are ignored", "id: 7\nretry: 10\nfoo: bar\ndata: x\n\n", {data("x")}},
        {"case-sensitive field names", "Data: x\nDATA: y\n\n", {}},
        {"body ends without the blank line", "data: a\ndata: b\n", {data("a\nb")}},
        {"body ends inside a data line", "data: a\ndata: par", {data("a\npar")}},
        {"trailing event line without data is dropped", "data: a\n\nevent: tail\n", {data("a")}},
        {"a byte-order mark makes the first field unknown",
         "\xEF\xBB\xBF"
         "data: a\n\ndata: b\n\n",
         {data("b")}},
        {"invalid byte becomes U+FFFD", "data: a\xFFz\n\n", {data(QStringLiteral(u"a\uFFFDz"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(byteByByte(c.body), c.expected);
        EXPECT_EQ(inPieces(c.body, {}), c.expected);
    }
}

TEST(ServerSentEventParser, AnySplitGivesTheSameEvents) {
    // A realistic stream with multi-byte characters, CR LF pairs and comments.
    QByteArray body = ": hello\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        body += "event: update\r\ndata: {\"type\":\"update\",\"revised\":\"Grüße ⟦1⟧ " +
                QByteArray::number(i) + " 😀\"}\r\n\r\n";
    body += "data: {\"type\":\"done\"}\n\n";
    const Events whole = inPieces(body, {});
    // 40 updates from the loop plus the closing "done" event; the leading comment and its blank
    // line give none.
    ASSERT_EQ(whole.size(), 41u);
    EXPECT_EQ(whole[3].data, QStringLiteral(u"{\"type\":\"update\",\"revised\":\"Grüße ⟦1⟧ 3 😀\"}"));
    EXPECT_EQ(byteByByte(body), whole);
    // The fixed seed makes the cuts the same on every run. Pieces of 1 to 29 bytes can end inside
    // a multi-byte character or between CR and LF.
    QRandomGenerator random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<qsizetype> cuts;
        for (qsizetype at = random.bounded(1, 30); at < body.size(); at += random.bounded(1, 30))
            cuts.push_back(at);
        ASSERT_EQ(inPieces(body, cuts), whole) << "round " << round;
    }
}

TEST(ServerSentEventParser, ChunkConsumptionStopsAtEachEvent) {
    ServerSentEventParser parser;
    const QByteArray body = "data: 1\n\ndata: 2\n\ntail";
    QByteArrayView rest(body);
    EXPECT_EQ(parser.consume(rest), data("1"));
    EXPECT_EQ(rest, QByteArrayView("data: 2\n\ntail"));
    EXPECT_EQ(parser.consume(rest), data("2"));
    EXPECT_EQ(parser.consume(rest), std::nullopt);
    // The unfinished "tail" line is taken into the parser, so the view is empty though no event
    // came.
    EXPECT_TRUE(rest.isEmpty());
}

TEST(ServerSentEventParser, ALineOrAnEventOverOneMebibyteFails) {
    const qsizetype limit = qsizetype(ServerSentEventParser::maximumSize);
    {
        SCOPED_TRACE("a line at the limit passes, one byte more fails");
        ServerSentEventParser parser;
        // "data:" is 5 bytes, so the line is exactly limit bytes long, with no line end yet.
        const QByteArray line = "data:" + QByteArray(limit - 5, 'x');
        QByteArrayView view(line);
        EXPECT_NO_THROW(parser.consume(view));
        EXPECT_THROW(parser.consume('x'), ServerSentEventParser::Overflow);
    }
    {
        SCOPED_TRACE("short lines adding up to more than the limit in one event");
        ServerSentEventParser parser;
        const QByteArray line = "data: " + QByteArray(1023, 'y') + "\n"; // 1024 bytes of data each, joined
        bool failed = false;
        for (int i = 0; i < 1100 && !failed; ++i) {
            QByteArrayView view(line);
            try {
                while (parser.consume(view)) {
                }
            } catch (const ServerSentEventParser::Overflow& overflow) {
                failed = true;
                EXPECT_STREQ(overflow.what(), "a stream event longer than 1 MiB");
                EXPECT_EQ(i, 1024) << "fails on the line that takes the event past 1 MiB";
            }
        }
        EXPECT_TRUE(failed);
    }
    {
        SCOPED_TRACE("many events of moderate size never add up");
        ServerSentEventParser parser;
        const QByteArray event = "data: " + QByteArray(100000, 'z') + "\n\n";
        // 30 events of 100000 bytes are about 3 MB in all, so this passes only if the size count
        // starts again after each event.
        for (int i = 0; i < 30; ++i) {
            QByteArrayView view(event);
            ASSERT_TRUE(parser.consume(view).has_value());
        }
    }
}

} // namespace
} // namespace corvelle
