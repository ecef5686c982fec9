/*
 * Keeps a domain of settings in one JSON file, read once at construction and rewritten whole after
 * changes. persist() gathers the changes of one event loop turn into a single snapshot, which the
 * Writer encodes and writes on its own thread; flush() writes on the calling thread whatever has
 * not reached the file yet. It runs when the application is about to quit, when the domain is
 * destroyed and, for domains still alive, at process exit. Types JSON lacks travel as one-key
 * objects whose key starts with "$".
 */
#include "CorvellePlatform/Linux/FileUserDefaults.h"

#include "CorvelleAgents/AgentPaths.h"
#include "CorvelleAgents/Formats/StrictJSON.h"
#include "CorvellePlatform/WriteFileAtomically.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <pthread.h>
#include <set>
#include <thread>

namespace corvelle {

Q_LOGGING_CATEGORY(defaultsLog, "corvelle.defaults")

namespace {

using nlohmann::json;

// The closing Z is only true of UTC, so toJson() converts a time before formatting it.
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
        // JSON has no NaN or infinity, so these three values are stored as tagged strings.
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
        // A one-entry map whose key starts with "$" would read back as a tagged value, so it is
        // wrapped: {"$date": "x"} is stored as {"$dict": {"$date": "x"}}. Maps with more entries
        // need no wrapping, because fromJson() looks for a tag only in objects of size one.
        if (object.size() == 1 && object.begin().key().starts_with('$'))
            return json{{"$dict", object}};
        return object;
    }
    default:
        // Any other type becomes null, which fromJson() refuses, so such a value does not come
        // back on the next load.
        return nullptr;
    }
}

std::optional<QVariant> fromJson(const json& value);

std::optional<QVariant> fromTagged(const std::string& tag, const json& payload) {
    // The payload's own keys are taken literally here, which undoes the wrapping; only its values
    // are decoded further.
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
        // Stops at the first invalid character, so damaged data is refused rather than read back
        // shortened or altered.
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
        // The parser reports non-negative integers as unsigned, so a stored 5 arrives here and
        // becomes the qint64 it was. Past the qint64 maximum, as with 9223372036854775808, the
        // number becomes a double and may lose precision.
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
            // One undecodable element refuses the whole list, and so the top-level value holding
            // it; dropping just the element would shift the others.
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return list;
    }
    case json::value_t::object: {
        if (value.size() == 1) {
            const auto& tag = value.begin().key();
            // Only these four keys are tags. An object with a single other key, even one starting
            // with "$", is read as an ordinary map.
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
    // A file that cannot be opened, as on a first run, means an empty domain and no warning.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto decoded = FileUserDefaults::decode(file.readAll());
    if (!decoded) {
        qCWarning(defaultsLog) << "ignoring malformed defaults file" << path;
        return {};
    }
    return *decoded;
}

bool writePrivately(const QString& path, const QByteArray& bytes) {
    // The folder is created first, and mode 0600 lets only the owner read or write the file.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && writeFileAtomically(path, bytes, 0600);
}

// The domains alive in the process, flushed when it exits through exit(): the shared domain is
// never destroyed, so its destructor cannot do it.
struct LiveDomains {
    std::mutex mutex;
    std::set<FileUserDefaults*> domains;
};

LiveDomains& liveDomains() {
    // Never deleted, so the set and its mutex are still usable by the exit handler and by domains
    // destroyed late in the process.
    static auto* live = new LiveDomains();
    return *live;
}

void flushLiveDomains() {
    auto& live = liveDomains();
    // Held during the flushes: a domain being destroyed on another thread waits in
    // unregisterLive(), before any of its members are gone.
    std::lock_guard lock(live.mutex);
    for (auto* domain : live.domains)
        domain->flush();
}

void registerLive(FileUserDefaults* domain) {
    // The static initialiser runs once, so the exit handler is registered once however many
    // domains are made.
    static const bool registered = [] {
        // Made before the exit handler is registered, so it is still there when the handler logs.
        (void)defaultsLog();
        return std::atexit(&flushLiveDomains) == 0;
    }();
    (void)registered;
    auto& live = liveDomains();
    std::lock_guard lock(live.mutex);
    live.domains.insert(domain);
}

void unregisterLive(FileUserDefaults* domain) {
    auto& live = liveDomains();
    std::lock_guard lock(live.mutex);
    live.domains.erase(domain);
}

} // namespace

// Writes snapshots of the domain off the caller's thread, the newest one only when several wait.
// A write in progress holds fileMutex_, so flush() on another thread writes after it, never under it.
class FileUserDefaults::Writer {
public:
    Writer(QString path, FileWriter write) : path_(std::move(path)), write_(std::move(write)) {}

    // Lets the thread write a snapshot that still waits, then joins it, so the thread never
    // outlives the members it uses.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void submit(QVariantMap snapshot) {
        {
            std::lock_guard lock(mutex_);
            // Replaces a snapshot that still waits: three submits during one slow write lead to
            // one further write, of the third.
            pending_ = std::move(snapshot);
            // The thread starts with the first snapshot, so a domain that submits nothing never
            // has one.
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    // Writes on the calling thread, after the write in progress if any: `newest` when given (it
    // supersedes what waits), else what waits.
    void flush(std::optional<QVariantMap> newest = std::nullopt) {
        // Taken before the snapshot is picked up, and always ahead of mutex_. In the other order a
        // thread could pick up an old snapshot, be overtaken by a newer write and then put the old
        // values back. mutex_ is released before the write, so submit() never waits for the disk.
        std::lock_guard file(fileMutex_);
        std::optional<QVariantMap> snapshot;
        {
            std::lock_guard lock(mutex_);
            snapshot = std::exchange(pending_, std::nullopt);
        }
        if (newest)
            snapshot = std::move(newest);
        if (snapshot)
            write(*snapshot);
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "corvelle.defaults");
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return pending_ || stopping_; });
                // Pending work is checked before stopping, so a stop request ends the loop only
                // once nothing waits.
                if (!pending_)
                    return;
            }
            flush();
        }
    }

    void write(const QVariantMap& snapshot) {
        QByteArray bytes;
        // An exception leaving the worker thread would end the process; caught here, it costs this
        // one write and the file keeps its previous content.
        try {
            bytes = encode(snapshot);
        } catch (const json::exception&) {
            qCWarning(defaultsLog) << "cannot encode defaults for" << path_;
            return;
        }
        if (!write_(path_, bytes))
            qCWarning(defaultsLog) << "cannot write defaults file" << path_;
    }

    const QString path_;
    const FileWriter write_;
    // Held for the whole of a write; one thread at a time touches the file.
    std::mutex fileMutex_;
    // Guards pending_, stopping_ and the starting of thread_, and is held only briefly.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<QVariantMap> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

// The base class is built before path_ exists, so the path is put together a second time for
// load(). An empty `writer` selects writePrivately().
FileUserDefaults::FileUserDefaults(const QString& folder, const QString& domain, FileWriter writer)
    : UserDefaults(load(folder + "/" + domain + ".json")), path_(folder + "/" + domain + ".json"),
      writer_(std::make_shared<Writer>(path_, writer ? std::move(writer) : FileWriter(&writePrivately))),
      context_(std::make_unique<QObject>()) {
    // A save still queued when the event loop ends would not run, so it is written at this point.
    // With context_ as receiver, the connection ends when the domain does.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, context_.get(), [this] { flush(); });
    registerLive(this);
}

FileUserDefaults::~FileUserDefaults() {
    // Unregistering comes first, so the exit handler cannot reach a domain that is being taken
    // apart.
    unregisterLive(this);
    flush();
}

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
    // Read strictly: a NUL or anything after the value makes the whole file unreadable.
    const std::optional<json> parsed =
        StrictJSON::parse(std::string_view(text.constData(), size_t(text.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& document = *parsed;
    QVariantMap values;
    for (const auto& [key, element] : document.items()) {
        // A value this store cannot hold (null, a broken tagged form) is left out on its own.
        if (auto decoded = fromJson(element))
            values.insert(qstring(key), *decoded);
    }
    return values;
}

// The argument is ignored: storedValues() is read when the snapshot is made, so it includes
// changes that came after this call.
void FileUserDefaults::persist(const QVariantMap&) {
    if (saveScheduled_)
        return;
    // Without an application object no event loop would deliver a queued call, so each change is
    // submitted at once.
    if (!QCoreApplication::instance()) {
        writer_->submit(storedValues());
        return;
    }
    // Posted behind everything this turn still does, so the turn's changes leave as one write.
    saveScheduled_ = true;
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            // flush() clears the flag, which turns the call already queued into a no-op. If a
            // change follows that flush, two calls are queued: the first submits and the second
            // finds the flag cleared.
            if (!std::exchange(saveScheduled_, false))
                return; // flushed meanwhile
            writer_->submit(storedValues());
        },
        Qt::QueuedConnection);
}

void FileUserDefaults::flush() {
    // With a save scheduled, the current values are written in place of any waiting snapshot,
    // which is older. Otherwise only a waiting snapshot is written, and with neither the file is
    // left alone.
    writer_->flush(std::exchange(saveScheduled_, false) ? std::optional(storedValues()) : std::nullopt);
}

} // namespace corvelle
