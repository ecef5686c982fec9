#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace corvelle {

// The log of text access: reading ("capture") and writing back ("apply"), under the
// application identifier. Arguments are never redacted: they carry no text of the user's.
namespace CorvelleLog {
const QLoggingCategory& capture();
const QLoggingCategory& apply();
} // namespace CorvelleLog

namespace LogChunks {
// Joins texts with "," into lines of at most maxLength characters; a longer text stands alone.
QStringList lines(const QStringList& texts, qsizetype maxLength);
} // namespace LogChunks

} // namespace corvelle
