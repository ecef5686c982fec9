/*
 * Builds the address of a sign-in page from a base address and a challenge and, when the browser
 * comes back, takes the one-time code out of the callback or throws.
 */
#include "CorvelleEngine/API/WebSignIn.h"

#include "CorvelleEngine/API/APITransport.h"
#include "CorvelleShared/Account/AccountError.h"

#include <QUrlQuery>
#include <optional>

namespace corvelle::WebSignIn {

namespace {
std::optional<QString> firstItem(const QUrl& url, const QString& name) {
    // Values come back with percent-escapes decoded: a%2Fb is returned as a/b.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value;
    return std::nullopt;
}

QUrl page(const QUrl& base, const QString& path, const QString& challenge) {
    QUrl url = APITransport::url(base, path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    // setQuery replaces a query the address already has, which keeps code_challenge the only item.
    url.setQuery(query);
    return url;
}
} // namespace

QUrl pageURL(const QUrl& base, const QString& challenge) {
    return page(base, QStringLiteral("/sign-in"), challenge);
}

QUrl appleURL(const QUrl& base, const QString& challenge) {
    return page(base, QStringLiteral("/sign-in/apple"), challenge);
}

QString code(const QUrl& callback) {
    if (callback.scheme() == u"corvelle" && callback.host() == u"auth" && callback.path() == u"/callback") {
        // Only the first code item counts: ?code=&code=abc throws, although the second one has a
        // value.
        if (auto value = firstItem(callback, QStringLiteral("code")); value && !value->isEmpty())
            return *value;
    }
    throw AccountError::badResponse(QStringLiteral("the sign-in page returned no code"));
}

} // namespace corvelle::WebSignIn
