#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace corvelle::DesktopFiles {

// Reading the small files of the desktop (desktop entries, mimeapps.list, icons) safely: only a
// regular file, opened without blocking (a named pipe never stalls the reader) and at most
// `limit` bytes (a link to /dev/zero or a huge file is refused, not read). A file of size zero is
// read as empty without reading it (kernel files such as /proc/kmsg say zero).
struct SmallFile {
    enum class Kind { missing, read, unreadable };
    Kind kind = Kind::missing;
    QByteArray bytes;
    // Why it is unreadable, for the log.
    QString reason;
};
constexpr qint64 defaultLimit = 4 * 1024 * 1024;
SmallFile readSmallFile(const QString& path, qint64 limit = defaultLimit);

// Replaces the file atomically, through a symbolic link to the file it points at (a dangling
// link's target is created, its folder too); an existing file keeps its permission bits, a new
// one gets `newMode`. False on failure.
bool replaceFile(const QString& path, const QByteArray& bytes, mode_t newMode);

// The program as the first argument of an Exec line: as it is where no character of it needs
// quotes (every opener runs that, xdg-open's generic mode too, which reads no quotes), else quoted
// (GIO and exo-open run that; see needsQuotes()). Nothing (with the reason) when GIO could not
// start it from there: not absolute, a control character, a "%" (GIO checks that the program
// exists before it expands "%%"), or bytes that were not UTF-8.
std::optional<QString> execArgument(const QString& program, QString* whyNot = nullptr);
// Whether the program needs quotes in an Exec line: white space or a character the desktop entry
// format reserves (or one xdg-open's shell would expand).
bool needsQuotes(const QString& program);

// The value of `key` in the [Desktop Entry] group as GLib reads it (KeyFile); nothing when absent,
// or when GLib refuses the file.
std::optional<QString> entryValue(const QByteArray& contents, const QString& key);

// The program an Exec value starts: its first argument, unquoted.
QString execProgram(const QString& exec);

} // namespace corvelle::DesktopFiles
