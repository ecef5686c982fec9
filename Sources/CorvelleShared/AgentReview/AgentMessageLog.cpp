/*
 * Keeps a list of message records in memory and mirrors it to a JSON file. The constructor fills
 * the list through decode(); afterwards record() and clear() change it through setRecords() and
 * then call save(), which writes what encode() returns. The reading helpers throw at the first
 * thing they do not accept: decode() then gives up the whole text, while encode() runs the same
 * reader over each object it builds and skips just the failing one. Writer and reader must
 * therefore change together.
 */
#include "CorvelleShared/AgentReview/AgentMessageLog.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvellePlatform/WriteFileAtomically.h"
#include "CorvelleShared/Published.h"
#include "CorvelleShared/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace corvelle {

Q_LOGGING_CATEGORY(messageLogLog, "corvelle.agents")

namespace {

using nlohmann::json;

// Empty tag thrown by the reading helpers; encode() and decode() both catch it, so it does not
// reach their callers.
struct DecodeFailure {};

QString qstring(const std::string& text) {
    return QString::fromStdString(text);
}

// A template because decode() passes plain json and encode() passes ordered_json. The returned
// reference points into `object` and is valid only while that lives unchanged.
template <class Json> const std::string& requiredString(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw DecodeFailure{};
    return found->template get_ref<const std::string&>();
}

// QUuid::fromString reports bad text only as a null id and also accepts braces, so the 8-4-4-4-12
// shape is checked first. Both letter cases pass.
QUuid uuidFromString(const std::string& text) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString string = qstring(text);
    if (!form.match(string).hasMatch())
        throw DecodeFailure{};
    return QUuid::fromString(string);
}

// Internet date-time with whole seconds and a zone designator; fractions are refused.
QDateTime dateFromString(const std::string& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString string = qstring(text);
    if (!form.match(string).hasMatch())
        throw DecodeFailure{};
    const QDateTime date = QDateTime::fromString(string, Qt::ISODate);
    // The pattern checks digits, not the calendar: 2024-02-30T10:00:00Z matches it but names no
    // real day and yields an invalid date.
    if (!date.isValid())
        throw DecodeFailure{};
    // An offset is folded into the instant: 12:00:00+02:00 becomes 10:00:00 UTC.
    return date.toUTC();
}

// Builds one record or throws; keys it does not ask for are ignored. An agent or outcome text
// without a matching enum value fails the record, with no fallback value.
template <class Json> AgentMessageRecord recordFromJson(const Json& object) {
    if (!object.is_object())
        throw DecodeFailure{};
    AgentMessageRecord record;
    record.id = uuidFromString(requiredString(object, "id"));
    record.date = dateFromString(requiredString(object, "date"));
    const auto agent = agentToolFromRawValue(requiredString(object, "agent"));
    if (!agent)
        throw DecodeFailure{};
    record.agent = *agent;
    record.connectorName = qstring(requiredString(object, "connectorName"));
    record.toolName = qstring(requiredString(object, "toolName"));
    record.original = qstring(requiredString(object, "original"));
    record.sent = qstring(requiredString(object, "sent"));
    const auto outcome = AgentWire::outcomeFromRawValue(requiredString(object, "outcome"));
    if (!outcome)
        throw DecodeFailure{};
    record.outcome = *outcome;
    // The one optional key: absent and null both leave the reason empty, but another non-string
    // value fails the record.
    if (const auto reason = object.find("reason"); reason != object.end() && !reason->is_null()) {
        if (!reason->is_string())
            throw DecodeFailure{};
        record.reason = qstring(reason->template get_ref<const std::string&>());
    }
    return record;
}

// The ordered type keeps keys in the order they are assigned here, so the file's layout follows
// these lines.
nlohmann::ordered_json recordToJson(const AgentMessageRecord& record) {
    nlohmann::ordered_json object;
    object["id"] = record.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    // UTC in ISODate form ends in Z and has no fraction, as dateFromString() demands. Milliseconds
    // are lost: 10:00:00.750 is written as 10:00:00Z, so a reloaded record can differ from the one
    // that was in memory.
    object["date"] = record.date.toUTC().toString(Qt::ISODate).toStdString();
    object["agent"] = std::string(rawValue(record.agent));
    object["connectorName"] = record.connectorName.toStdString();
    object["toolName"] = record.toolName.toStdString();
    object["original"] = record.original.toStdString();
    object["sent"] = record.sent.toStdString();
    object["outcome"] = std::string(AgentWire::rawValue(record.outcome));
    if (record.reason)
        object["reason"] = record.reason->toStdString();
    return object;
}

} // namespace

AgentMessageLog::AgentMessageLog(std::optional<QString> file, QObject* parent)
    : QObject(parent), file_(std::move(file)) {
    if (!file_)
        return;
    QFile input(*file_);
    if (!input.open(QIODevice::ReadOnly))
        return;
    // Assigned directly instead of through setRecords(): nobody can be connected to the signals of
    // a log still under construction.
    if (auto records = decode(input.readAll()))
        records_ = std::move(*records);
}

AgentMessageLog& AgentMessageLog::shared() {
    return SharedInstance<AgentMessageLog>::get([] {
        return std::unique_ptr<AgentMessageLog>(
            new AgentMessageLog(QString::fromStdString(AgentPaths::current().messageLog().string())));
    });
}

void AgentMessageLog::setSharedForTesting(std::unique_ptr<AgentMessageLog> instance) {
    SharedInstance<AgentMessageLog>::replace(std::move(instance));
}

QByteArray AgentMessageLog::encode(const QList<AgentMessageRecord>& records) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        auto object = recordToJson(record);
        // One record the reader refuses (an invalid date, a year beyond four digits) would make
        // the whole file unreadable at the next start: such a record stays in memory only.
        try {
            // Called only to see whether it throws; the record it builds is dropped.
            recordFromJson(object);
        } catch (const DecodeFailure&) {
            qCWarning(messageLogLog) << "leaving a record that cannot be read back out of the log file:"
                                     << record.id;
            continue;
        }
        array.push_back(std::move(object));
    }
    return QByteArray::fromStdString(array.dump());
}

std::optional<QList<AgentMessageRecord>> AgentMessageLog::decode(const QByteArray& bytes) {
    try {
        // Read strictly: a NUL or anything after the value makes the whole file unreadable.
        const std::optional<json> parsed =
            StrictJSON::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!parsed || !parsed->is_array())
            return std::nullopt;
        const json& document = *parsed;
        QList<AgentMessageRecord> records;
        records.reserve(static_cast<qsizetype>(document.size()));
        for (const auto& element : document)
            records.append(recordFromJson(element));
        return records;
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const DecodeFailure&) {
        return std::nullopt;
    }
}

void AgentMessageLog::record(const AgentMessageRecord& record) {
    auto records = records_;
    records.prepend(record);
    setRecords(records);
    // With 100 records held, the list is first set to 101 and then cut to the newest 100, so
    // setRecords() runs twice but the file is written once. The size check also keeps first()
    // within its valid range.
    if (records_.size() > capacity)
        setRecords(records_.first(capacity));
    save();
}

void AgentMessageLog::clear() {
    setRecords({});
    save();
}

// After construction this is the only way records_ changes, which keeps observers in step with the
// list.
void AgentMessageLog::setRecords(const QList<AgentMessageRecord>& records) {
    publish(this, records_, records, &AgentMessageLog::recordsChanged);
}

void AgentMessageLog::save() const {
    if (!file_)
        return;
    QByteArray bytes;
    // dump() throws on text that is not valid UTF-8; returning then leaves the previous file
    // untouched.
    try {
        bytes = encode(records_);
    } catch (const nlohmann::json::exception&) {
        qCWarning(messageLogLog) << "cannot encode the message log";
        return;
    }
    // The log holds the user's own messages: readable by the user only. On failure (a full disk,
    // a read-only file system, a folder without write permission) the old file stays as it was
    // and the records stay in memory.
    if (!QDir().mkpath(QFileInfo(*file_).absolutePath()) || !writeFileAtomically(*file_, bytes, 0600))
        qCWarning(messageLogLog) << "cannot write the message log" << *file_;
}

} // namespace corvelle
