#pragma once

#include <QString>
#include <QUrl>

namespace corvelle::WebSignIn {

// The sign-in pages of the service and the reading of their callback.

// "sign-in" under the base address, with the one query item code_challenge.
QUrl pageURL(const QUrl& base, const QString& challenge);
// "sign-in/apple" under the base address, with the one query item code_challenge.
QUrl appleURL(const QUrl& base, const QString& challenge);
// The one-time code of corvelle://auth/callback?code=…: the first "code" item, non-empty, whatever
// else the query carries. Anything else throws
// AccountError::badResponse("the sign-in page returned no code").
QString code(const QUrl& callback);

} // namespace corvelle::WebSignIn
