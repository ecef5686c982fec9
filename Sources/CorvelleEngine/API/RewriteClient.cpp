/*
 * Carries one rewrite request from the caller's text to the end of its stream. rewrite() returns
 * the stream without awaiting run(), which calls streamInto() and turns what that throws into the
 * stream's failure. streamInto() posts the protected text, cuts the answer's chunks into events
 * and passes them to deliver(), with one parser and one reader holding the state of that request.
 * The rewriteError() overloads map service failures to RewriteError; the stream reader uses the
 * second one for error events.
 */
#include "CorvelleEngine/API/RewriteClient.h"

#include "CorvelleEngine/API/RewriteStreamReader.h"
#include "CorvelleEngine/API/ServerSentEvents.h"

namespace corvelle {

namespace {

// Decodes one event and delivers its update; true when that update completes the rewrite.
bool deliver(const ServerSentEvent& event, RewriteStreamReader& reader, const RewriteFeed& feed) {
    const auto decoded = RewriteEvent::decode(event);
    if (!decoded)
        return false; // a type this client does not know
    RewriteUpdate update = reader.read(*decoded);
    // Read before the update is moved into the feed.
    const bool complete = update.isComplete;
    feed.yield(std::move(update));
    return complete;
}

QCoro::Task<> streamInto(std::shared_ptr<APIClient> api, RewriteRequest request, RewriteFeed feed,
                         CancellationToken token) {
    ProtectedText protectedText = ProtectedText::protectSecrets(request.text.toStdString());
    // A copy of the caller's kinds; secrets joins it only when protection replaced something, and
    // inserting a kind already present changes nothing.
    std::set<PlaceholderKind> kinds = request.placeholders;
    if (!protectedText.tokens.empty())
        kinds.insert(PlaceholderKind::secrets);
    const QByteArray body = APIJSON::encode(RewriteBody(
        request.kind, QString::fromStdString(protectedText.text), request.appName, kinds, request.source));
    const QString path = QStringLiteral("/v1/rewrite");
    const std::unique_ptr<APIByteStream> answer = co_await api->stream(path, body, token);
    ServerSentEventParser parser;
    // Moved only now, because the body above was built from its text; the reader needs the tokens
    // to put the secrets back.
    RewriteStreamReader reader(std::move(protectedText));
    // Each update goes out as soon as its event is complete; after the completing one the rest
    // of the body is not read (destroying the answer aborts it).
    for (;;) {
        const std::optional<QByteArray> chunk = co_await answer->read();
        if (!chunk)
            break;
        QByteArrayView rest(*chunk);
        // A chunk may hold several events or none: consume() shortens rest past each event it
        // returns, and an unfinished event stays in the parser for the next chunk.
        while (const auto event = parser.consume(rest))
            if (deliver(*event, reader, feed))
                co_return;
    }
    // Checked before finish(), so that a cancelled request neither delivers a leftover event nor
    // is reported as a reply that ended early.
    if (token.isCancelled())
        throw RequestCancelled();
    if (const auto event = parser.finish(); event && deliver(*event, reader, feed))
        co_return;
    throw RewriteError::badResponse(QStringLiteral("the reply ended early"));
}

// The parameters are taken by value because the coroutine can outlive the rewrite() call that
// starts it.
QCoro::Task<> run(std::shared_ptr<APIClient> api, RewriteRequest request, RewriteFeed feed,
                  CancellationToken token) {
    try {
        co_await streamInto(std::move(api), std::move(request), feed, token);
        feed.finish();
    } catch (const RequestCancelled&) {
        // The consumer stopped listening; it hears nothing more.
    } catch (const RewriteError& error) {
        feed.fail(error);
    } catch (const APIFailure& failure) {
        feed.fail(RewriteClient::rewriteError(failure));
    } catch (const ServerSentEventParser::Overflow& overflow) {
        feed.fail(RewriteError::badResponse(QString::fromUtf8(overflow.what())));
    } catch (const std::exception& other) {
        // This handler has to stay last: Overflow derives from std::exception and would otherwise
        // be reported as a network error.
        feed.fail(RewriteError::network(QString::fromUtf8(other.what())));
    }
}

} // namespace

RewriteClient::RewriteClient(std::shared_ptr<APIClient> api) : api_(std::move(api)) {}

std::unique_ptr<RewriteStream> RewriteClient::rewrite(const RewriteRequest& request) {
    auto stream = std::make_unique<RewriteStream>();
    const RewriteFeed feed = stream->feed();
    CancellationToken token;
    // Registered before run() is called, because the coroutine starts at once and runs up to its
    // first suspension.
    feed.onCancel([token] { token.cancel(); });
    // Not awaited: the work runs on its own and ends the stream exactly once.
    run(api_, request, feed, token);
    return stream;
}

RewriteError RewriteClient::rewriteError(const APIFailure& failure) {
    switch (failure.kind()) {
    case APIFailure::Kind::api:
        return rewriteError(failure.code(), failure.message());
    case APIFailure::Kind::network:
        return RewriteError::network(failure.message());
    case APIFailure::Kind::badResponse:
        return RewriteError::badResponse(failure.message());
    case APIFailure::Kind::signedOut:
        return RewriteError::signedOut();
    }
    return RewriteError::badResponse(failure.message());
}

RewriteError RewriteClient::rewriteError(APIErrorCode code, const QString& message) {
    switch (code) {
    case APIErrorCode::tooLong:
        return RewriteError::tooLong();
    case APIErrorCode::unauthorized:
        return RewriteError::signedOut();
    case APIErrorCode::rateLimited:
        return RewriteError::rateLimited();
    case APIErrorCode::busy:
        return RewriteError::overloaded();
    case APIErrorCode::refused:
        return RewriteError::refused();
    case APIErrorCode::upgradeRequired:
        return RewriteError::upgradeRequired();
    // These codes have no RewriteError of their own and keep the service's message, which the
    // cases above drop.
    case APIErrorCode::invalidRequest:
    case APIErrorCode::badResponse:
    case APIErrorCode::notFound:
    case APIErrorCode::internal:
        break;
    }
    return RewriteError::badResponse(message);
}

} // namespace corvelle
