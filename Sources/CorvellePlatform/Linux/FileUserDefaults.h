#pragma once

#include "CorvellePlatform/UserDefaults.h"

namespace corvelle {

// A domain kept in "<folder>/<domain>.json", read once at creation and rewritten atomically after
// every change. A missing, unreadable or malformed file gives an empty domain and stays untouched
// until the next change replaces it; an entry that cannot be decoded is left out.
//
// File form: one JSON object of the stored keys. Booleans, integers, doubles (always written with
// a fraction or exponent), strings, lists and objects are plain JSON; the other values are
// one-key objects: {"$data": base64}, {"$date": "2026-01-31T08:00:00.000Z"},
// {"$double": "nan" | "inf" | "-inf"}, and a dictionary whose only key starts with "$" is
// wrapped as {"$dict": {...}}.
class FileUserDefaults final : public UserDefaults {
public:
    FileUserDefaults(const QString& folder, const QString& domain);

    QString filePath() const { return path_; }

    // The user's config folder for the application: $XDG_CONFIG_HOME/Corvelle, else ~/.config/Corvelle.
    static QString defaultFolder();

    // The JSON text of a domain, and the domain of a JSON text (nothing when it is not an object).
    static QByteArray encode(const QVariantMap& values);
    static std::optional<QVariantMap> decode(const QByteArray& json);

protected:
    void persist(const QVariantMap& stored) override;

private:
    QString folder_;
    QString path_;
};

} // namespace corvelle
