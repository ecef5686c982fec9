/*
 * Keeps one domain of typed values in two maps: the stored values and, beneath them, the
 * registered defaults. Values being set or registered first pass through normalized(), which
 * reduces them to a few stored types, so the readers can compare exact types. Reads go through
 * object(), which picks the map, and then either demand one type or apply a small fixed
 * conversion. A change to the stored map is handed whole to persist(), which the derived class
 * supplies.
 */
#include "CorvellePlatform/UserDefaults.h"

#include <QVariantHash>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvelle {

namespace {
// The value when it holds exactly that type; no conversion.
template <class T> std::optional<T> exactly(const QVariant& value, int type) {
    // QVariant::value() converts where it can, so without this check the number 5 would read as
    // the string "5".
    if (value.typeId() != type)
        return std::nullopt;
    return value.value<T>();
}

// "YES"/"true" and "NO"/"false" in any case, else a leading whole number other than zero.
bool stringIsTrue(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
        ++i;
    // Zeros are skipped and the first other character decides: "007" is true at the 7, while "0.5"
    // stops at the point and "no" at the n, both false. No number is built, so a long run of
    // digits cannot overflow.
    for (; i < trimmed.size() && trimmed[i] >= u'0' && trimmed[i] <= u'9'; ++i)
        if (trimmed[i] != u'0')
            return true;
    return false;
}

bool isNumber(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Bool;
}
} // namespace

// Recursive: one unstorable element, an invalid QVariant included, refuses the whole container.
// The constructor does not call this, so a derived class must pass in values already in stored
// form.
std::optional<QVariant> UserDefaults::normalized(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Above the signed maximum the cast would turn the number negative: 9223372036854775807 is
        // kept, 9223372036854775808 refused.
        const auto unsignedValue = value.toULongLong();
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(static_cast<qint64>(unsignedValue));
    }
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDateTime: {
        const auto date = value.toDateTime();
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const auto& string : value.toStringList())
            list.append(string);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const auto& element : value.toList()) {
            auto stored = normalized(element);
            if (!stored)
                return std::nullopt;
            list.append(*stored);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() converts a hash as well, so dictionary() reads both kinds back.
        const auto source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            auto stored = normalized(it.value());
            if (!stored)
                return std::nullopt;
            map.insert(it.key(), *stored);
        }
        return map;
    }
    default:
        return std::nullopt;
    }
}

// Presence of the key decides, not the type: a stored number hides a registered string, and
// string() then finds nothing.
QVariant UserDefaults::object(const QString& key) const {
    if (auto it = stored_.find(key); it != stored_.end())
        return it.value();
    return registered_.value(key);
}

bool UserDefaults::boolean(const QString& key) const {
    const auto value = object(key);
    if (value.typeId() == QMetaType::QString)
        return stringIsTrue(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong() != 0;
    // 0.5 is true here although integer() truncates it to 0; NaN is true as well, since it
    // compares unequal to zero.
    if (value.typeId() == QMetaType::Double)
        return value.toDouble() != 0.0;
    return false;
}

qint64 UserDefaults::integer(const QString& key) const {
    const auto value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double: {
        const double number = value.toDouble();
        // NaN fails both range checks below and would reach the cast, which is undefined for it.
        if (std::isnan(number))
            return 0;
        // As a double this literal rounds to 2^63, one past the largest qint64, so the comparison
        // must include equality. Between the limits the cast drops the fraction: 2.9 gives 2 and
        // -2.9 gives -2.
        if (number >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (number <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(number);
    }
    default:
        return 0;
    }
}

double UserDefaults::doubleValue(const QString& key) const {
    const auto value = object(key);
    if (!isNumber(value))
        return 0;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return value.toDouble();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    return exactly<QString>(object(key), QMetaType::QString);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    return exactly<QByteArray>(object(key), QMetaType::QByteArray);
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
    return exactly<QDateTime>(object(key), QMetaType::QDateTime);
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const {
    return exactly<QVariantList>(object(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    return exactly<QVariantMap>(object(key), QMetaType::QVariantMap);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    const auto list = array(key);
    if (!list)
        return std::nullopt;
    // An empty stored list gives an empty result, not nullopt; one element of another type rejects
    // the whole list.
    QStringList strings;
    for (const auto& element : *list) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

void UserDefaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    // Runs before the map is touched, so a refused value leaves the old one in place and persists
    // nothing.
    auto stored = normalized(value);
    if (!stored)
        throw std::invalid_argument("not a user defaults value: " +
                                    std::string(value.typeName() ? value.typeName() : "?"));
    stored_.insert(key, *stored);
    persist(stored_);
}

void UserDefaults::remove(const QString& key) {
    // Removing a missing key saves nothing. After a removal, object() answers with the registered
    // default again, if there is one.
    if (stored_.remove(key) > 0)
        persist(stored_);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        // Entries are taken in key order, so those before a refused one stay registered when this
        // throws.
        auto value = normalized(it.value());
        if (!value)
            throw std::invalid_argument("not a user defaults value under " + it.key().toStdString());
        registered_.insert(it.key(), *value);
    }
}

} // namespace corvelle
