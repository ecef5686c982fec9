#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace corvelle {

// Replaces the file at path with bytes so that a reader sees either the old or the new content:
// a temporary file beside it, created with `mode`, written, flushed to disk and renamed over the
// path. The folder must exist. Returns false (and leaves the old file in place) on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode);

} // namespace corvelle
