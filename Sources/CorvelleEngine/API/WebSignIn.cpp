#include "CorvelleEngine/API/WebSignIn.h"

#include "CorvelleEngine/API/APITransport.h"
#include "CorvelleShared/Account/AccountError.h"

#include <QUrlQuery>
#include <optional>

namespace corvelle::WebSignIn {

namespace {
std::optional<QString> firstItem(const QUrl& url, const QString& name) {
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (key == name)
            return value;
    return std::nullopt;
}

QUrl page(const QUrl& base, const QString& path, const QString& challenge) {
    QUrl url = APITransport::url(base, path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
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

namespace {
std::optional<QString> codeOf(const QUrl& callback) {
    if (callback.scheme() != u"corvelle" || callback.host() != u"auth" || callback.path() != u"/callback")
        return std::nullopt;
    auto value = firstItem(callback, QStringLiteral("code"));
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}
} // namespace

QString code(const QUrl& callback) {
    if (auto value = codeOf(callback))
        return *value;
    throw AccountError::badResponse(QStringLiteral("the sign-in page returned no code"));
}

bool isCallbackOf(const QUrl& callback, const QUrl& page) {
    const QString state = QStringLiteral("state");
    return codeOf(callback) && firstItem(callback, state) == firstItem(page, state);
}

} // namespace corvelle::WebSignIn
