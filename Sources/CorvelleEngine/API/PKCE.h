#pragma once

#include <QByteArray>
#include <QString>

namespace corvelle::PKCE {

// The proof-key pair of the authorization-code flow (RFC 7636, method S256).

// `count` bytes from the system's cryptographically secure source.
QByteArray randomBytes(int count);
// The base64url text (no padding) of 48 random bytes: 64 characters.
QString makeVerifier();
// The base64url text (no padding) of the SHA-256 of the verifier's UTF-8: 43 characters.
QString challenge(const QString& verifier);

} // namespace corvelle::PKCE
