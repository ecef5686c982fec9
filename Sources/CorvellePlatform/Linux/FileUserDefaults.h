#pragma once

#include "CorvellePlatform/UserDefaults.h"

#include <QByteArray>
#include <functional>
#include <memory>

class QObject;

namespace corvelle {

// A domain kept in "<folder>/<domain>.json", read once at creation. A missing, unreadable or
// malformed file gives an empty domain and stays untouched until the next change replaces it; an
// entry that cannot be decoded is left out.
//
// Saving: all changes made in one turn of the event loop become one write, made at the end of
// that turn on a writer thread of the domain's own, so the main thread never waits for the disk;
// when the writer is still busy, only the newest state is written next. The file is replaced
// atomically (through a symbolic link to the file it points to). Nothing set is lost on the way
// out: flush() writes what is pending and waits for it, and runs by itself when the application
// is about to quit, when the domain is destroyed and when the process exits through exit().
// Without an application object there is no turn to wait for and each change is handed to the
// writer at once.
//
// File form: one JSON object of the stored keys. Booleans, integers, doubles (always written with
// a fraction or exponent), strings, lists and objects are plain JSON; the other values are
// one-key objects: {"$data": base64}, {"$date": "2026-01-31T08:00:00.000Z"},
// {"$double": "nan" | "inf" | "-inf"}, and a dictionary whose only key starts with "$" is
// wrapped as {"$dict": {...}}.
class FileUserDefaults final : public UserDefaults {
public:
    // Puts the bytes in place at the path; false on failure. Called on the writer thread, or on
    // the thread that flushes.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& bytes)>;

    // `writer` is for tests that watch the writes; by default the file is replaced atomically,
    // readable by the user only, its folder created when missing.
    FileUserDefaults(const QString& folder, const QString& domain, FileWriter writer = {});
    ~FileUserDefaults() override;

    QString filePath() const { return path_; }

    void flush() override;

    // The user's config folder for the application: $XDG_CONFIG_HOME/Corvelle, else ~/.config/Corvelle.
    static QString defaultFolder();

    // The JSON text of a domain, and the domain of a JSON text (nothing when it is not an object).
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& json);

protected:
    void persist(const QVariantMap& stored) override;

private:
    class Writer;

    QString path_;
    std::shared_ptr<Writer> writer_;
    // Lives on the domain's thread: the end-of-turn save and the quit hook run through it.
    std::unique_ptr<QObject> context_;
    bool saveScheduled_ = false;
};

} // namespace corvelle
