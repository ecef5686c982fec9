#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace corvelle {

// One domain of typed user defaults. Values keep their type: booleans (QMetaType::Bool), integers
// (LongLong), doubles (Double), strings (QString), data (QByteArray), dates (QDateTime, UTC,
// millisecond precision), lists (QVariantList) and dictionaries (QVariantMap) of these. Readers
// tell a value of another type apart instead of converting it. Registered defaults answer for keys
// that hold no value of their own and are never persisted. Main thread only.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;

    // Booleans as they are, numbers as "not zero", and strings as the platform the defaults stand
    // in for reads them: "YES" and "true" in any letter case are true, "NO" and "false" false, and
    // any other string is true when it starts (after white space and an optional sign) with a
    // whole number other than zero, so "1" and "-2" are true and "0", "0.5" and "on" false.
    // Anything else (missing, lists, data) is false.
    bool boolean(const QString& key) const;
    // Integers as they are, doubles truncated (saturating), booleans as 0 or 1; anything else is 0.
    qint64 integer(const QString& key) const;
    // Numbers and booleans as a double; anything else is 0.
    double doubleValue(const QString& key) const;
    // Only values of exactly that type; nothing otherwise.
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QVariantMap> dictionary(const QString& key) const;
    // A list whose elements are all strings; nothing for any other value.
    std::optional<QStringList> stringArray(const QString& key) const;

    // Stores a value of one of the types above (other integer and float types, QStringList and
    // QVariantHash are converted to them); an invalid QVariant removes the key. Throws
    // std::invalid_argument for a value of any other type. The value is readable at once; when it
    // reaches storage is the domain's business (see flush). Saving failures are not reported.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Returns once every change made so far is in storage. The application calls it on its way
    // out; a domain with storage also does it when it is destroyed.
    virtual void flush() {}

    // Adds defaults (replacing earlier registrations of the same keys); nothing is written.
    void registerDefaults(const QVariantMap& defaults);

    // The values stored in this domain, without the registered defaults.
    const QVariantMap& storedValues() const { return stored_; }

    // The value in its stored form, or nothing when it is not storable.
    static std::optional<QVariant> normalized(const QVariant& value);

protected:
    explicit UserDefaults(QVariantMap stored = {}) : stored_(std::move(stored)) {}
    // Called after every change with the whole domain.
    virtual void persist(const QVariantMap& stored) = 0;

private:
    QVariantMap stored_;
    QVariantMap registered_;
};

} // namespace corvelle
