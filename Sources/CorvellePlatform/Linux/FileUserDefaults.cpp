#include "CorvellePlatform/Linux/FileUserDefaults.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvellePlatform/WriteFileAtomically.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace corvelle {

Q_LOGGING_CATEGORY(defaultsLog, "corvelle.defaults")

namespace {

using nlohmann::json;

constexpr const char* dateFormat = "yyyy-MM-ddTHH:mm:ss.zzzZ";

std::string utf8(const QString& text) {
    return text.toStdString();
}
QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

json toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (std::isnan(number))
            return json{{"$double", "nan"}};
        if (std::isinf(number))
            return json{{"$double", number > 0 ? "inf" : "-inf"}};
        return number;
    }
    case QMetaType::QString:
        return utf8(value.toString());
    case QMetaType::QByteArray:
        return json{{"$data", value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QDateTime:
        return json{{"$date", utf8(value.toDateTime().toUTC().toString(dateFormat))}};
    case QMetaType::QVariantList: {
        json list = json::array();
        for (const auto& element : value.toList())
            list.push_back(toJson(element));
        return list;
    }
    case QMetaType::QVariantMap: {
        json object = json::object();
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[utf8(it.key())] = toJson(it.value());
        if (object.size() == 1 && object.begin().key().starts_with('$'))
            return json{{"$dict", object}};
        return object;
    }
    default:
        return nullptr;
    }
}

std::optional<QVariant> fromJson(const json& value);

std::optional<QVariant> fromTagged(const std::string& tag, const json& payload) {
    if (tag == "$dict") {
        if (!payload.is_object())
            return std::nullopt;
        QVariantMap map;
        for (const auto& [key, element] : payload.items()) {
            auto decoded = fromJson(element);
            if (!decoded)
                return std::nullopt;
            map.insert(qstring(key), *decoded);
        }
        return map;
    }
    if (!payload.is_string())
        return std::nullopt;
    const auto& text = payload.get_ref<const std::string&>();
    if (tag == "$data") {
        auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return std::nullopt;
        return QVariant(*result);
    }
    if (tag == "$date") {
        auto date = QDateTime::fromString(qstring(text), Qt::ISODateWithMs);
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    if (tag == "$double") {
        if (text == "nan")
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (text == "inf")
            return QVariant(std::numeric_limits<double>::infinity());
        if (text == "-inf")
            return QVariant(-std::numeric_limits<double>::infinity());
    }
    return std::nullopt;
}

std::optional<QVariant> fromJson(const json& value) {
    switch (value.type()) {
    case json::value_t::boolean:
        return QVariant(value.get<bool>());
    case json::value_t::number_integer:
        return QVariant(static_cast<qint64>(value.get<std::int64_t>()));
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return QVariant(static_cast<qint64>(number));
        return QVariant(static_cast<double>(number));
    }
    case json::value_t::number_float:
        return QVariant(value.get<double>());
    case json::value_t::string:
        return QVariant(qstring(value.get_ref<const std::string&>()));
    case json::value_t::array: {
        QVariantList list;
        for (const auto& element : value) {
            auto decoded = fromJson(element);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return list;
    }
    case json::value_t::object: {
        if (value.size() == 1) {
            const auto& tag = value.begin().key();
            if (tag == "$dict" || tag == "$data" || tag == "$date" || tag == "$double")
                return fromTagged(tag, value.begin().value());
        }
        QVariantMap map;
        for (const auto& [key, element] : value.items()) {
            auto decoded = fromJson(element);
            if (!decoded)
                return std::nullopt;
            map.insert(qstring(key), *decoded);
        }
        return map;
    }
    default:
        return std::nullopt;
    }
}

QVariantMap load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto decoded = FileUserDefaults::decode(file.readAll());
    if (!decoded) {
        qCWarning(defaultsLog) << "ignoring malformed defaults file" << path;
        return {};
    }
    return *decoded;
}

} // namespace

FileUserDefaults::FileUserDefaults(const QString& folder, const QString& domain)
    : UserDefaults(load(folder + "/" + domain + ".json")), folder_(folder),
      path_(folder + "/" + domain + ".json") {}

QString FileUserDefaults::defaultFolder() {
    return QString::fromStdString((AgentPaths::current().configFolder() / "Corvelle").string());
}

QByteArray FileUserDefaults::encode(const QVariantMap& values) {
    json object = json::object();
    for (auto it = values.begin(); it != values.end(); ++it)
        object[utf8(it.key())] = toJson(it.value());
    return QByteArray::fromStdString(object.dump(2) + "\n");
}

std::optional<QVariantMap> FileUserDefaults::decode(const QByteArray& text) {
    json document;
    try {
        document = json::parse(text.constBegin(), text.constEnd());
    } catch (const json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    QVariantMap values;
    for (const auto& [key, element] : document.items()) {
        // A value this store cannot hold (null, a broken tagged form) is left out on its own.
        if (auto decoded = fromJson(element))
            values.insert(qstring(key), *decoded);
    }
    return values;
}

void FileUserDefaults::persist(const QVariantMap& stored) {
    QByteArray bytes;
    try {
        bytes = encode(stored);
    } catch (const json::exception&) {
        qCWarning(defaultsLog) << "cannot encode defaults for" << path_;
        return;
    }
    if (!QDir().mkpath(folder_) || !writeFileAtomically(path_, bytes, 0600))
        qCWarning(defaultsLog) << "cannot write defaults file" << path_;
}

} // namespace corvelle
