#pragma once

#include <QString>
#include <QUrl>

namespace corvelle::WebSignIn {

// The sign-in pages of the service and the reading of their callback.

// "sign-in" under the base address, with the one query item code_challenge.
QUrl pageURL(const QUrl& base, const QString& challenge);
// "sign-in/apple" under the base address, with the one query item code_challenge.
QUrl appleURL(const QUrl& base, const QString& challenge);
// The one-time code of corvelle://auth/callback?code=…: the first "code" item, non-empty.
// Anything else throws AccountError::badResponse("the sign-in page returned no code").
QString code(const QUrl& callback);
// Whether the callback ends the sign-in that opened `page`: it has a code (see code()) and the
// page's `state`, or none when the page has none.
bool isCallbackOf(const QUrl& callback, const QUrl& page);

} // namespace corvelle::WebSignIn
