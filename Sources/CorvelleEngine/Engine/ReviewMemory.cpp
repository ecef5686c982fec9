/*
 * Reduces texts to hashed keys and looks these up among the dismissed and written ones; a lookup
 * that hits also refreshes the entry.
 */
#include "CorvelleEngine/Engine/ReviewMemory.h"

#include "CorvelleEngine/Text/TextNormalizer.h"

#include <QCryptographicHash>

namespace corvelle {

ReviewMemory::ReviewMemory(const QStringList& writtenFingerprints) {
    // Older keys beyond the capacity are skipped: with 60 stored, loading starts at index 10 and
    // keeps the last 50.
    const qsizetype first = std::max<qsizetype>(writtenFingerprints.size() - writtenCapacity, 0);
    for (qsizetype i = first; i < writtenFingerprints.size(); ++i)
        written.insert(writtenFingerprints[i]);
}

QString ReviewMemory::textKey(QStringView text) {
    const QByteArray digest =
        QCryptographicHash::hash(TextNormalizer::lettersAndDigits(text).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

bool ReviewMemory::isDismissedOrWritten(QStringView text) {
    const QString key = textKey(text);
    return dismissed.contains(key) || written.contains(key);
}

bool ReviewMemory::isWritten(QStringView text) {
    return written.contains(textKey(text));
}

} // namespace corvelle
