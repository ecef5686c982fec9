/*
 * Plays an HTTP service on a local port, driven by socket signals. Bytes collect per connection
 * until readFrom() has a whole request, which is recorded, announced and answered from the test's
 * script or else by the built-in service logic. start() then writes the head and either the whole
 * body or nothing yet, in which case pump() sends it a byte at a time, and finish() closes or
 * stalls. The connections_ entry carries the state between these steps, and its answered and
 * finished flags decide which of them may still act.
 */
#include "Support/FakeRewriteService.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace corvelle::testing {

namespace {
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Frames bytes for chunked transfer with their size in hex: 26 bytes are preceded by "1a". Empty
// input would give "0\r\n\r\n", which is the end of a chunked body, so start() skips empty bodies.
QByteArray chunk(QByteArrayView bytes) {
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes.toByteArray() + "\r\n";
}

FakeRewriteService::Reply json(int status, QByteArray body) {
    FakeRewriteService::Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// The S256 challenge of the proof-key exchange: the verifier's SHA-256 in URL-safe base64 without
// padding, 43 characters for the 32 hash bytes.
QString challengeOf(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

FakeRewriteService::FakeRewriteService() : server_(new QTcpServer(this)) {
    server_->listen(QHostAddress::LocalHost, 0);
    // Port 0 above lets the system pick a free port. The number is kept because the server reports
    // 0 once stopListening() has closed it, while baseURL() must go on naming the same address.
    port_ = server_->serverPort();
    connect(server_, &QTcpServer::newConnection, this, &FakeRewriteService::accept);
}

FakeRewriteService::~FakeRewriteService() {
    for (auto& [socket, connection] : connections_) {
        // abort() can emit disconnected at once, and that handler erases from connections_, which
        // would break this loop. Cutting the signals first prevents it.
        socket->disconnect(this);
        socket->abort();
    }
}

QUrl FakeRewriteService::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

quint16 FakeRewriteService::port() const {
    return port_;
}

void FakeRewriteService::stopListening() {
    server_->close();
}

void FakeRewriteService::script(const QByteArray& path, Reply reply) {
    scripts_[path].push_back(std::move(reply));
}

void FakeRewriteService::script(const QByteArray& path, int status, QByteArray body) {
    script(path, json(status, std::move(body)));
}

FakeRewriteService::Reply FakeRewriteService::eventStreamReply(QByteArray body, Ending ending,
                                                               qsizetype sentBytes) {
    Reply reply;
    reply.contentType = "text/event-stream";
    reply.chunked = true;
    reply.body = std::move(body);
    reply.ending = ending;
    reply.sentBytes = sentBytes;
    return reply;
}

QByteArray FakeRewriteService::errorBody(const QByteArray& code, const QByteArray& message) {
    return QByteArray::fromStdString(
        nlohmann::json{{"error", {{"code", code.toStdString()}, {"message", message.toStdString()}}}}.dump());
}

// Two events a and b become "data: a\n\ndata: b\n\n".
QByteArray FakeRewriteService::eventStream(const QList<QByteArray>& events) {
    QByteArray body;
    for (const QByteArray& event : events)
        body += "data: " + event + "\n\n";
    return body;
}

// Scripted answers count too, since readFrom() records a request before choosing its answer. The
// query is not part of the compared path.
int FakeRewriteService::count(const QByteArray& path) const {
    int n = 0;
    for (const Request& request : requests_)
        n += request.path == path;
    return n;
}

void FakeRewriteService::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connections_[socket] = Connection{};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // This signal is the clock of byte-by-byte delivery: each write that leaves asks pump()
        // for the next one.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            auto it = connections_.find(socket);
            if (it == connections_.end())
                return;
            // finish() sets finished before it closes a connection, so an answered but unfinished
            // entry means the client left first. A client that leaves before its request was
            // complete is not counted.
            const bool abandoned = it->second.answered && !it->second.finished;
            connections_.erase(it);
            // Deletion waits for the event loop because the socket is still emitting this signal.
            socket->deleteLater();
            if (abandoned) {
                ++abandonedReplies_;
                emit replyAbandoned();
            }
        });
    }
}

// May run several times for one request, as TCP can split it anywhere. Each call adds to received
// and returns until the head and the announced body are both there. Once answered, further bytes
// are kept but start no second answer.
void FakeRewriteService::readFrom(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    Connection& connection = it->second;
    connection.received += socket->readAll();
    if (connection.answered)
        return;
    const qsizetype headEnd = connection.received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Splitting at the line feed leaves a carriage return on each line, which the trimmed() calls
    // remove.
    const QList<QByteArray> lines = connection.received.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length reads as 0, so the request ends with its head. With the blank line
    // found at offset 100 and a length of 20, 124 bytes are needed, 4 of them for the separator.
    const qsizetype length = request.header("content-length").toLongLong();
    if (connection.received.size() < headEnd + 4 + length)
        return;
    request.body = connection.received.mid(headEnd + 4, length);
    connection.answered = true;
    requests_.append(request);
    // Slots connected directly run before answer() is called, so they can still script the reply
    // to this very request.
    emit requestReceived(request);
    start(socket, answer(request));
}

// Scripted replies go first, each used once. They bypass serviceAnswer(), so no token is checked,
// issued or used up. When the queue is empty, the path falls back to the service's own answer.
FakeRewriteService::Reply FakeRewriteService::answer(const Request& request) {
    auto it = scripts_.find(request.path);
    if (it != scripts_.end() && !it->second.empty()) {
        Reply reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }
    return serviceAnswer(request);
}

// Gives nothing when the header is absent or has another scheme. The 7 skips "Bearer " with its
// space.
std::optional<QByteArray> FakeRewriteService::bearer(const Request& request) const {
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    return authorization.mid(7);
}

// Both tokens are valid from here on because they are in the sets. The expiry is only reported to
// the client and never checked here, so a test ends access with rejectAccessTokens().
QByteArray FakeRewriteService::newSession() {
    const QString session = QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString access = QStringLiteral("access-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    validSessionTokens_.insert(session);
    validAccessTokens_.insert(access);
    issuedSecrets_ << session << access;
    return QByteArray::fromStdString(nlohmann::json{
        {"sessionToken", session.toStdString()},
        {"accessToken", access.toStdString()},
        {"accessTokenExpiresAt", accessTokenExpiresAt.toString(Qt::ISODateWithMs).toStdString()},
        {"accountCreated", accountCreated},
    }
                                         .dump());
}

// Gives no access token, so a client has to refresh before it can call the endpoints that need
// one.
QString FakeRewriteService::grantSession() {
    const QString session = QStringLiteral("session-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    validSessionTokens_.insert(session);
    issuedSecrets_ << session;
    return session;
}

// Reaches only answers that have stalled by design and marks none of them finished, so it can be
// called repeatedly.
void FakeRewriteService::continueStalled(const QByteArray& bytes) {
    for (auto& [socket, connection] : connections_) {
        if (!connection.answered || connection.finished || connection.reply.ending != Ending::stall)
            continue;
        socket->write(connection.reply.chunked ? chunk(bytes) : bytes);
        socket->flush();
    }
}

FakeRewriteService::Reply FakeRewriteService::serviceAnswer(const Request& request) {
    const Reply unauthorized = json(401, errorBody("unauthorized", "Your session ended. Sign in again."));
    const auto token = bearer(request);
    const bool validAccess = token && validAccessTokens_.contains(QString::fromUtf8(*token));

    if (request.path == "/sign-in" || request.path == "/sign-in/apple") {
        const QString challenge =
            QUrlQuery(QString::fromUtf8(request.query)).queryItemValue("code_challenge");
        if (challenge.isEmpty())
            return json(400, errorBody("invalidRequest", "No challenge."));
        // Codes count up from code-1. Each is stored with its challenge for the later exchange to
        // check.
        const QString code = QStringLiteral("code-%1").arg(++counter_);
        codeChallenges_.insert(code, challenge);
        issuedSecrets_ << code;
        Reply reply;
        reply.status = 302;
        reply.contentType = "text/plain";
        reply.headers.append({"Location", "corvelle://auth/callback?code=" + code.toUtf8()});
        return reply;
    }
    if (request.path == "/v1/session/exchange") {
        if (request.hasHeader("authorization"))
            return json(400, errorBody("invalidRequest", "The exchange takes no token."));
        // The last argument turns exceptions off: malformed JSON gives a discarded value, which
        // fails is_object() and gets the 400.
        const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
        if (!body.is_object() || !body.contains("code") || !body.contains("codeVerifier") ||
            !body["code"].is_string() || !body["codeVerifier"].is_string())
            return json(400, errorBody("invalidRequest", "Malformed exchange."));
        const QString code = QString::fromStdString(body["code"].get<std::string>());
        const QString verifier = QString::fromStdString(body["codeVerifier"].get<std::string>());
        if (!codeChallenges_.contains(code))
            return json(400, errorBody("invalidRequest", "This sign-in link expired. Try again."));
        // A code is good for one exchange, and only with the verifier of its challenge.
        const QString challenge = codeChallenges_.take(code);
        // take() has already removed the code, so a wrong verifier uses it up too, and another try
        // with it gets the expired-link answer.
        if (challengeOf(verifier) != challenge)
            return json(400, errorBody("invalidRequest", "This sign-in could not be verified."));
        return json(200, newSession());
    }
    if (request.path == "/v1/session/refresh") {
        // remove() checks and invalidates in one step. A session token used a second time is no
        // longer in the set and gets 401.
        if (!token || !validSessionTokens_.remove(QString::fromUtf8(*token)))
            return unauthorized;
        return json(200, newSession()); // the session token turns over with every refresh
    }
    if (request.path == "/v1/session/sign-out") {
        if (token)
            validSessionTokens_.remove(QString::fromUtf8(*token));
        // The answer is 204 whether or not the token was known.
        return json(204, {});
    }
    if (request.path == "/v1/me") {
        if (!validAccess)
            return unauthorized;
        if (request.method == "DELETE") {
            accountDeleted_ = true;
            return json(204, {});
        }
        return json(200, profileJSON);
    }
    if (request.path == "/v1/rewrite") {
        if (!validAccess)
            return unauthorized;
        Reply reply;
        reply.contentType = "text/event-stream";
        reply.body = rewriteStream;
        reply.chunked = true;
        reply.delivery = rewriteDelivery;
        return reply;
    }
    return json(404, errorBody("notFound", "No such endpoint."));
}

void FakeRewriteService::start(QTcpSocket* socket, Reply reply) {
    Connection& connection = connections_.at(socket);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // The length announced is that of the full body even when sentBytes holds part of it back. A
    // body of 10 with sentBytes 4 announces 10 and sends 4, which lets the client notice the cut.
    head += reply.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                          : "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // Copied out before the next line moves the reply away.
    connection.pending = reply.sentBytes >= 0 ? reply.body.left(reply.sentBytes) : reply.body;
    connection.reply = std::move(reply);
    if (connection.reply.delivery == Delivery::whole) {
        const QByteArray body = std::exchange(connection.pending, {});
        if (!body.isEmpty())
            socket->write(connection.reply.chunked ? chunk(body) : body);
        finish(socket);
    }
    // Byte by byte: pump() sends the next byte each time the last one left.
}

// The first call comes from the head's own bytesWritten signal. In a chunked reply each byte is a
// chunk of its own, so "a" goes out as "1\r\na\r\n". An empty pending means the whole body has
// left.
void FakeRewriteService::pump(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || !it->second.answered || it->second.finished ||
        it->second.reply.delivery != Delivery::byteByByte)
        return;
    Connection& connection = it->second;
    if (connection.pending.isEmpty()) {
        finish(socket);
        return;
    }
    const QByteArray byte = connection.pending.left(1);
    connection.pending.remove(0, 1);
    socket->write(connection.reply.chunked ? chunk(byte) : byte);
}

void FakeRewriteService::finish(QTcpSocket* socket) {
    Connection& connection = connections_.at(socket);
    switch (connection.reply.ending) {
    case Ending::complete:
        if (connection.reply.chunked)
            socket->write("0\r\n\r\n");
        // Set before the disconnect, which may emit disconnected at once. That handler reads the
        // flag and erases the entry, so connection must not be touched afterwards.
        connection.finished = true;
        socket->disconnectFromHost();
        break;
    case Ending::cut:
        // Closed without the rest of the body (and without the chunked body's last chunk).
        connection.finished = true;
        socket->disconnectFromHost();
        break;
    // finished stays false, which lets continueStalled() find the connection and makes the
    // client's departure count as an abandoned reply.
    case Ending::stall:
        break; // silent until the client gives up
    }
}

} // namespace corvelle::testing
