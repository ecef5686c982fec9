#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

typedef struct _GKeyFile GKeyFile;

namespace corvelle {

// A desktop-format key file (desktop entries, mimeapps.list, index.theme) read by GLib's own
// reader, so that what we see is what GIO and the desktop see: the groups, the keys, the values
// with their escapes undone, translations kept. It parses bytes already read (safely) by the
// caller; it never opens a file.
class KeyFile {
public:
    // Nothing when GLib refuses the text (GIO then ignores the whole file).
    static std::optional<KeyFile> parse(const QByteArray& bytes);

    // The first group, empty when there is none.
    QString startGroup() const;
    // Every key of the group (translations as "Name[de]"), in the file's order.
    QStringList keys(const QString& group) const;
    // The value as a string; nothing when missing, not UTF-8 or holding an escape GLib refuses.
    std::optional<QString> string(const QString& group, const QString& key) const;
    // The value as GLib reads a boolean; nothing when missing or not one.
    std::optional<bool> boolean(const QString& group, const QString& key) const;

    // What one line of a key file is to GLib, for rewriting a file line by line: the name of the
    // group it opens, or nothing when it opens none.
    static std::optional<QString> groupOfLine(QByteArrayView line);
    // Whether the line, inside a group, sets exactly this key.
    static bool lineSetsKey(QByteArrayView line, const QString& key);

private:
    explicit KeyFile(std::shared_ptr<GKeyFile> file) : file_(std::move(file)) {}
    std::shared_ptr<GKeyFile> file_;
};

} // namespace corvelle
