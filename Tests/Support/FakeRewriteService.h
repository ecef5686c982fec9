#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <deque>
#include <map>

class QTcpServer;
class QTcpSocket;

namespace corvelle::testing {

// The rewrite service, small and real: HTTP/1.1 on 127.0.0.1 at a port of its own, speaking the
// service's contract (sign-in pages, the code exchange with its proof-key check, refresh,
// sign-out, profile, account deletion and rewrite event streams), with failures the test scripts.
// Every answer closes its connection. Runs on the thread that made it, inside the test's event
// loop.
class FakeRewriteService : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name); }
    };

    // How a body goes out.
    enum class Delivery { whole, byteByByte };
    // How an answer ends: as it should, with the connection closed in the middle, or never (the
    // connection stays open, silent).
    enum class Ending { complete, cut, stall };

    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // Chunked transfer, the way the event streams go out.
        bool chunked = false;
        Delivery delivery = Delivery::whole;
        Ending ending = Ending::complete;
        // For cut and stall: how many bytes of the body go out first (all when negative).
        qsizetype sentBytes = -1;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    FakeRewriteService();
    ~FakeRewriteService() override;

    QUrl baseURL() const;
    quint16 port() const;
    // Refuses every new connection from now on (as a service that went away).
    void stopListening();

    // The next request for `path` gets `reply` instead of the service's own answer; several are
    // used in the order given.
    void script(const QByteArray& path, Reply reply);
    // The same for an answer of that status and body.
    void script(const QByteArray& path, int status, QByteArray body);
    // A 200 event-stream answer that ends as `ending` says after `sentBytes` of its body.
    static Reply eventStreamReply(QByteArray body, Ending ending, qsizetype sentBytes = -1);
    // An error body as the service writes it.
    static QByteArray errorBody(const QByteArray& code, const QByteArray& message);
    // An event-stream body: one "data:" event per JSON text, each ended by a blank line.
    static QByteArray eventStream(const QList<QByteArray>& events);

    // What successful rewrite requests are answered with, and how it goes out.
    QByteArray rewriteStream;
    Delivery rewriteDelivery = Delivery::whole;
    // What the exchange says about the account.
    bool accountCreated = false;
    // The expiry the service gives every new access token.
    QDateTime accessTokenExpiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    QByteArray profileJSON =
        R"({"access":{"team":{"name":"Field Team","role":"admin"}},"user":{"email":"ada@example.com","id":"u1","name":"Ada"}})";

    // A session token the service takes, as if a sign-in had just happened.
    QString grantSession();
    // Sends more of the body on every stalled answer (a chunk on a chunked one).
    void continueStalled(const QByteArray& bytes);
    // The service stops accepting every access token it gave so far (they expired on its side).
    void rejectAccessTokens() { validAccessTokens_.clear(); }
    // The service stops accepting the session token.
    void rejectSessionToken() { validSessionTokens_.clear(); }
    bool accountDeleted() const { return accountDeleted_; }
    // Every token and code the service handed out, for checking where they must not appear.
    QStringList issuedSecrets() const { return issuedSecrets_; }

    const QList<Request>& requests() const { return requests_; }
    int count(const QByteArray& path) const;
    // Answers the client closed before the service finished them.
    int abandonedReplies() const { return abandonedReplies_; }
    // Answers under way (started, not yet finished or abandoned).
    int openReplies() const { return int(connections_.size()); }

signals:
    void requestReceived(const corvelle::testing::FakeRewriteService::Request& request);
    void replyAbandoned();

private:
    struct Connection {
        QByteArray received;
        bool answered = false;
        bool finished = false;
        QByteArray pending; // body bytes still to send
        Reply reply;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    Reply answer(const Request& request);
    Reply serviceAnswer(const Request& request);
    void start(QTcpSocket* socket, Reply reply);
    void pump(QTcpSocket* socket);
    void finish(QTcpSocket* socket);
    QByteArray newSession();
    std::optional<QByteArray> bearer(const Request& request) const;

    QTcpServer* server_;
    quint16 port_ = 0;
    std::map<QTcpSocket*, Connection> connections_;
    std::map<QByteArray, std::deque<Reply>> scripts_;
    QList<Request> requests_;
    QMap<QString, QString> codeChallenges_; // code → challenge
    QSet<QString> validSessionTokens_;
    QSet<QString> validAccessTokens_;
    QStringList issuedSecrets_;
    int counter_ = 0;
    bool accountDeleted_ = false;
    int abandonedReplies_ = 0;
};

} // namespace corvelle::testing
