/*
 * Makes the random verifier and derives its challenge, passing both through one base64url encoder
 * so that they hold only URL-safe characters.
 */
#include "CorvelleEngine/API/PKCE.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace corvelle::PKCE {

namespace {
QString base64URL(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
} // namespace

QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(QRandomGenerator::system()->generate64() & 0xff);
    return bytes;
}

QString makeVerifier() {
    // 48 is a multiple of 3, so the encoding ends on a whole group: 48 / 3 * 4 = 64.
    return base64URL(randomBytes(48));
}

QString challenge(const QString& verifier) {
    return base64URL(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace corvelle::PKCE
