/*
 * Reads small desktop files at a bounded cost, replaces files through symbolic links, and turns
 * program paths into Exec arguments and back. Failures come back as values: a SmallFile kind with
 * its reason, false, or an empty optional. The path checks in execArgument() run before any
 * quoting, and execProgram() undoes only the quoting layer, not the string escaping that
 * execArgument() adds on top.
 */
#include "CorvellePlatform/Linux/DesktopFiles.h"

#include "CorvellePlatform/Linux/KeyFile.h"
#include "CorvellePlatform/WriteFileAtomically.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvelle::DesktopFiles {

namespace {
SmallFile unreadable(const QString& reason) {
    return SmallFile{SmallFile::Kind::unreadable, {}, reason};
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a chain of symbolic links ends at, whether it exists or not.
QString linkTarget(const QString& path) {
    QString target = path;
    // The bound ends a cycle of links; the path reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        // Each hop is resolved separately, so a last link that points at nothing still yields the
        // path to create.
        target = info.symLinkTarget();
    }
    return target;
}
} // namespace

SmallFile readSmallFile(const QString& path, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Looked at before opening: opening a device can have effects of its own.
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? SmallFile{} : unreadable(systemError(errno));
    if (!S_ISREG(info.st_mode))
        return unreadable(QStringLiteral("not a regular file"));
    // O_NONBLOCK keeps a named pipe put here since the check from stalling the open, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return errno == ENOENT ? SmallFile{} : unreadable(systemError(errno));
    SmallFile file;
    // Looked at again: the path may have been swapped meanwhile.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        file = unreadable(QStringLiteral("not a regular file"));
    } else if (info.st_size > limit) {
        file = unreadable(QStringLiteral("larger than %1 bytes").arg(limit));
    } else if (info.st_size == 0) {
        // Empty, or a kernel file (/proc/kmsg) that only looks regular: reading it could wait or
        // take messages away from the system log.
        file.kind = SmallFile::Kind::read;
    } else {
        file.kind = SmallFile::Kind::read;
        // The spare byte lets the end of the file show without growing the buffer: for 100 bytes
        // the first read can fill 100 of 101, and the next has room to return 0.
        file.bytes.resize(qsizetype(info.st_size) + 1);
        qsizetype length = 0;
        for (;;) {
            // A full buffer means the file has grown since its size was taken. Growth stops at one
            // byte past the limit, which is enough to prove the excess: with limit 10 and size 4,
            // the buffer goes from 5 to 11, and filling that refuses the file.
            if (length == file.bytes.size()) {
                if (length > limit) {
                    file = unreadable(QStringLiteral("larger than %1 bytes").arg(limit));
                    break;
                }
                file.bytes.resize(std::min<qsizetype>(length * 2 + 1, limit + 1));
            }
            const ssize_t count =
                ::read(descriptor, file.bytes.data() + length, size_t(file.bytes.size() - length));
            // A signal interrupted the read before it delivered anything, so it is simply
            // repeated.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                // Assigning the whole result also drops the bytes read so far, so a caller never
                // sees a partial file as read.
                file = unreadable(systemError(errno));
                break;
            }
            if (count == 0) {
                file.bytes.truncate(length);
                break;
            }
            length += count;
        }
    }
    ::close(descriptor);
    return file;
}

bool replaceFile(const QString& path, const QByteArray& bytes, mode_t newMode) {
    // Everything below uses the resolved target, so the link itself stays in place.
    const QString target = linkTarget(path);
    mode_t mode = newMode;
    struct stat info {};
    // The mask drops the file type and keeps the permissions with the set-user, set-group and
    // sticky bits.
    if (::stat(QFile::encodeName(target).constData(), &info) == 0)
        mode = info.st_mode & 07777;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    return writeFileAtomically(target, bytes, mode);
}

std::optional<QString> execArgument(const QString& program, QString* whyNot) {
    // Callers may pass no whyNot, so the reason is stored only where there is a place for it.
    auto refuse = [whyNot](const QString& reason) -> std::optional<QString> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    if (!QDir::isAbsolutePath(program))
        return refuse(QStringLiteral("the path is not absolute"));
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control)
            return refuse(QStringLiteral("the path holds a control character"));
        if (c == u'%')
            return refuse(QStringLiteral("the path holds a \"%\", which GIO cannot start a program from"));
    }
    // Bytes that are not UTF-8 came in as replacement characters, and no such file exists.
    if (program.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(program))
        return refuse(QStringLiteral("the path is not valid UTF-8"));
    if (!needsQuotes(program))
        return program;
    // Inside the quotes ", `, $ and \ take a backslash; then every backslash is doubled again
    // because the value is a desktop-entry string.
    QString quoted;
    // A "$" comes out as two backslashes and "$", a backslash as four. Reading the entry string
    // halves them, and unquoting then removes the last one.
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QStringLiteral("\\\\");
        quoted += c == u'\\' ? QStringLiteral("\\\\") : QString(c);
    }
    return u'"' + quoted + u'"';
}

bool needsQuotes(const QString& program) {
    static const QString reserved = QStringLiteral("\"'\\><~|&;$*?#()`[]");
    for (const QChar c : program)
        if (c.isSpace() || reserved.contains(c))
            return true;
    return false;
}

std::optional<QString> entryValue(const QByteArray& contents, const QString& key) {
    const auto file = KeyFile::parse(contents);
    if (!file)
        return std::nullopt;
    return file->string(QStringLiteral("Desktop Entry"), key);
}

// Expects a value whose string escapes are already resolved, since only one level of backslashes
// is removed here. A blank value gives an empty program.
QString execProgram(const QString& exec) {
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && exec[i].isSpace())
        ++i;
    if (i < exec.size() && exec[i] == u'"') {
        for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the argument: "/opt/a\$b" gives /opt/a$b. Without a closing quote, the rest of the
            // value is taken.
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            program += exec[i];
        }
        return program;
    }
    // Unquoted, the program ends at the first white space, so /usr/bin/tool %u gives
    // /usr/bin/tool.
    for (; i < exec.size() && !exec[i].isSpace(); ++i)
        program += exec[i];
    return program;
}

} // namespace corvelle::DesktopFiles
