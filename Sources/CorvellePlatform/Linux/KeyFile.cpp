/*
 * Wraps GLib's key file parser and turns its C results into Qt values, with GLib's allocations
 * freed on every path. parse() is the only way to obtain a KeyFile, so the readers can rely on a
 * loaded file. The two line helpers do no parsing of their own: they build a tiny file around one
 * line and ask the same parser.
 */
#include "CorvellePlatform/Linux/KeyFile.h"

#include <glib.h>

namespace corvelle {

namespace {

struct Text {
    gchar* text;
    ~Text() { g_free(text); }
};

// Takes ownership of the string; null is how GLib reports a failed read, and becomes nothing.
std::optional<QString> owned(gchar* text) {
    const Text held{text};
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

std::optional<KeyFile> KeyFile::parse(const QByteArray& bytes) {
    // Copies of a KeyFile share this one parsed file, and the last of them releases it.
    std::shared_ptr<GKeyFile> file(g_key_file_new(), g_key_file_unref);
    if (!g_key_file_load_from_data(file.get(), bytes.constData(), gsize(bytes.size()),
                                   G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    return KeyFile(std::move(file));
}

QString KeyFile::startGroup() const {
    return owned(g_key_file_get_start_group(file_.get())).value_or(QString());
}

QStringList KeyFile::keys(const QString& group) const {
    gsize count = 0;
    // An unknown group yields null, which skips the loop and which g_strfreev() accepts, so the
    // result is an empty list.
    gchar** keys = g_key_file_get_keys(file_.get(), group.toUtf8().constData(), &count, nullptr);
    QStringList result;
    for (gsize i = 0; keys && i < count; ++i)
        result << QString::fromUtf8(keys[i]);
    g_strfreev(keys);
    return result;
}

std::optional<QString> KeyFile::string(const QString& group, const QString& key) const {
    return owned(
        g_key_file_get_string(file_.get(), group.toUtf8().constData(), key.toUtf8().constData(), nullptr));
}

std::optional<bool> KeyFile::boolean(const QString& group, const QString& key) const {
    // The error is what tells a stored false from a missing or malformed value, as GLib returns
    // FALSE for both.
    GError* error = nullptr;
    const gboolean value =
        g_key_file_get_boolean(file_.get(), group.toUtf8().constData(), key.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

// "[Desktop Entry]" gives "Desktop Entry", while "Name=x" stops at the first check.
std::optional<QString> KeyFile::groupOfLine(QByteArrayView line) {
    // Only a line that is a group to GLib parses alone.
    if (!line.trimmed().startsWith('['))
        return std::nullopt;
    QByteArray text(line.data(), line.size());
    text += '\n';
    const auto file = parse(text);
    if (!file)
        return std::nullopt;
    const QString group = file->startGroup();
    return group.isEmpty() ? std::nullopt : std::optional<QString>(group);
}

bool KeyFile::lineSetsKey(QByteArrayView line, const QString& key) {
    const QByteArray name = key.toUtf8();
    // Cheap first: a line that does not hold the key's text cannot set it.
    if (!line.contains(QByteArrayView(name)))
        return false;
    // A key is valid only inside a group, so the line gets a made-up one. The parser then rejects
    // near matches: for the key Name, both "#Name=x" and "Name[de]=x" contain the text but do not
    // set it.
    QByteArray text = "[g]\n";
    text.append(line.data(), line.size());
    text += '\n';
    const auto file = parse(text);
    return file && g_key_file_has_key(file->file_.get(), "g", name.constData(), nullptr);
}

} // namespace corvelle
