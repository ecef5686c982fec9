/*
 * Checks that stored defaults keep their types, convert predictably when read as another type, and
 * reach a JSON file without blocking the caller or getting lost at exit. The file tests set values
 * in a store on a temporary folder, make it write by a flush, by destruction or by ending the
 * process, then read the bytes or open a second store on the same domain. Where timing matters, a
 * recorder takes the place of the disk writer, so a test can hold a write up and see what each one
 * contained. The reader rules are checked on an in-memory store.
 */
#include "CorvellePlatform/Linux/FileUserDefaults.h"
#include "CorvellePlatform/MemoryUserDefaults.h"
#include "CorvellePlatform/WriteFileAtomically.h"
#include "Support/QtApp.h"
#include "Support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QThread>
#include <QTime>
#include <QTimeZone>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corvelle {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The folder is not created here, so tests that put no file there first also depend on the store
// making it before its first write.
QString folderOf(const TempDir& dir) {
    return QString::fromStdString((dir / "config").string());
}

// One value to store and the type id it must have after a reload, which can differ from the type
// that went in: an int comes back as a 64-bit integer and a string list as a plain variant list.
struct Sample {
    const char* key;
    QVariant value;
    int storedType;
};

// Picks values that a careless JSON round trip would change: 64-bit limits that a double cannot
// hold exactly, a whole double that must not turn into an integer, text that looks like a number,
// and a dictionary shaped like the store's own date tag. The byte array gives its length of 9
// because it starts with a NUL, where a plain C string would end. The date is 01:30:15.250 one
// hour ahead of UTC, which is 00:30:15.250 in UTC.
std::vector<Sample> samples() {
    QVariantMap nested{{"a", QVariant(qint64(1))}, {"b", QVariantList{true, 2.5, "x"}}};
    return {
        {"bool", true, QMetaType::Bool},
        {"int", 7, QMetaType::LongLong},
        {"intMax", std::numeric_limits<qint64>::max(), QMetaType::LongLong},
        {"intMin", std::numeric_limits<qint64>::min(), QMetaType::LongLong},
        {"wholeDouble", 1.0, QMetaType::Double},
        {"double", -0.125, QMetaType::Double},
        {"infinity", std::numeric_limits<double>::infinity(), QMetaType::Double},
        {"string", QString::fromUtf8("naïve 😀 \"quoted\" / slash"), QMetaType::QString},
        {"numericString", QString("12"), QMetaType::QString},
        {"emptyString", QString(""), QMetaType::QString},
        {"data", QByteArray("\x00\xff binary", 9), QMetaType::QByteArray},
        {"date", QDateTime(QDate(2026, 3, 29), QTime(1, 30, 15, 250), QTimeZone(3600)), QMetaType::QDateTime},
        {"stringList", QStringList{"a", "b"}, QMetaType::QVariantList},
        {"mixedList", QVariantList{1, 1.5, "two", QVariantList{}}, QMetaType::QVariantList},
        {"dictionary", nested, QMetaType::QVariantMap},
        {"dollarDictionary", QVariantMap{{"$date", "not a date"}}, QMetaType::QVariantMap},
        {"emptyDictionary", QVariantMap{}, QMetaType::QVariantMap},
    };
}

// Compares type by type, so 1 and 1.0 or "12" and 12 never pass as equal.
void expectSameTyped(const QVariant& actual, const QVariant& expected, const std::string& where) {
    // A failed ASSERT leaves just this call, not the whole test. It still has to come first, since
    // the branches below convert both values according to the expected type.
    ASSERT_EQ(actual.typeId(), expected.typeId()) << where;
    switch (expected.typeId()) {
    case QMetaType::QVariantList: {
        const auto a = actual.toList(), e = expected.toList();
        // Sizes must match before the loop, which indexes both lists with the same counter.
        ASSERT_EQ(a.size(), e.size()) << where;
        for (qsizetype i = 0; i < a.size(); ++i)
            expectSameTyped(a[i], e[i], where + "[" + std::to_string(i) + "]");
        break;
    }
    case QMetaType::QVariantMap: {
        const auto a = actual.toMap(), e = expected.toMap();
        // Map keys come out sorted, so comparing the key lists does not depend on insertion order.
        ASSERT_EQ(a.keys(), e.keys()) << where;
        for (const auto& key : e.keys())
            expectSameTyped(a[key], e[key], where + "." + key.toStdString());
        break;
    }
    // Compared exactly, which works for infinity because it equals itself. A NaN would fail here,
    // so it is tested separately instead of being among the samples.
    case QMetaType::Double:
        EXPECT_EQ(actual.toDouble(), expected.toDouble()) << where;
        break;
    default:
        EXPECT_EQ(actual, expected) << where;
    }
}

TEST(FileUserDefaults, EveryValueComesBackWithItsType) {
    TempDir dir;
    {
        // There is no flush in this block: the store's destruction at its end has to put the
        // values in the file before the next store loads it.
        FileUserDefaults defaults(folderOf(dir), "domain");
        for (const auto& sample : samples())
            defaults.set(sample.key, sample.value);
    }
    FileUserDefaults reloaded(folderOf(dir), "domain");
    for (const auto& sample : samples()) {
        const auto value = reloaded.object(sample.key);
        EXPECT_EQ(value.typeId(), sample.storedType) << sample.key;
        // The expected side is the normalized form, because the raw sample may still have the type
        // it was written with, such as int or QStringList.
        expectSameTyped(value, *UserDefaults::normalized(sample.value), sample.key);
    }
    // NaN is unequal to itself, so the check is isnan on what a third store loads from the file
    // after the flush.
    EXPECT_TRUE(std::isnan([&] {
        reloaded.set("nan", std::numeric_limits<double>::quiet_NaN());
        reloaded.flush();
        return FileUserDefaults(folderOf(dir), "domain").doubleValue("nan");
    }()));
    // Dates keep the moment, in UTC.
    EXPECT_EQ(reloaded.date("date")->toMSecsSinceEpoch(),
              QDateTime(QDate(2026, 3, 29), QTime(0, 30, 15, 250), QTimeZone::utc()).toMSecsSinceEpoch());
}

TEST(FileUserDefaults, FileIsReadableJsonWithIntegersAndDoublesApart) {
    TempDir dir;
    FileUserDefaults defaults(folderOf(dir), "app.example");
    defaults.set("count", 3);
    defaults.set("ratio", 3.0);
    defaults.set("flag", false);
    defaults.set("blob", QByteArray("hi"));
    defaults.flush();
    // The exact text fixes the format: keys sorted by name rather than in the order set, two-space
    // indents, a final newline, 3 and 3.0 kept apart, and bytes as base64 under a tag, where "hi"
    // becomes "aGk=".
    const auto text = readFile(dir / "config/app.example.json");
    EXPECT_EQ(text, "{\n  \"blob\": {\n    \"$data\": \"aGk=\"\n  },\n  \"count\": 3,\n  \"flag\": false,\n"
                    "  \"ratio\": 3.0\n}\n");
}

TEST(UserDefaults, TypedReadersTellOtherTypesApart) {
    MemoryUserDefaults defaults(QVariantMap{
        {"true", true},
        {"zero", 0},
        {"five", 5},
        {"half", 2.5},
        {"huge", 1e300},
        {"text", "yes"},
        {"strings", QStringList{"a", "b"}},
        {"mixed", QVariantList{"a", 1}},
        {"map", QVariantMap{{"k", 1}}},
        {"blob", QByteArray("x")},
        {"when", QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc())},
    });
    // What each typed reader must answer for one key. The first three readers return a plain value
    // in every case, while the flags say whether the optional readers return anything.
    struct Case {
        const char* key;
        bool boolean;
        qint64 integer;
        double number;
        bool isString, isArray, isStringArray, isDictionary, isData, isDate;
    };
    // A fraction is cut off when read as an integer (2.5 gives 2), and 1e300 stops at the largest
    // qint64 instead of overflowing. The text "yes" is true as a boolean but 0 as a number. A list
    // of strings answers as both an array and a string array; one other element, as in "mixed",
    // leaves just the array.
    const Case cases[] = {
        {"true", true, 1, 1, false, false, false, false, false, false},
        {"zero", false, 0, 0, false, false, false, false, false, false},
        {"five", true, 5, 5, false, false, false, false, false, false},
        {"half", true, 2, 2.5, false, false, false, false, false, false},
        {"huge", true, std::numeric_limits<qint64>::max(), 1e300, false, false, false, false, false, false},
        {"text", true, 0, 0, true, false, false, false, false, false},
        {"strings", false, 0, 0, false, true, true, false, false, false},
        {"mixed", false, 0, 0, false, true, false, false, false, false},
        {"map", false, 0, 0, false, false, false, true, false, false},
        {"blob", false, 0, 0, false, false, false, false, true, false},
        {"when", false, 0, 0, false, false, false, false, false, true},
        {"missing", false, 0, 0, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Adds the key to failure messages, which would otherwise not say which row of the table
        // failed.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.boolean(c.key), c.boolean);
        EXPECT_EQ(defaults.integer(c.key), c.integer);
        EXPECT_EQ(defaults.doubleValue(c.key), c.number);
        EXPECT_EQ(defaults.string(c.key).has_value(), c.isString);
        EXPECT_EQ(defaults.array(c.key).has_value(), c.isArray);
        EXPECT_EQ(defaults.stringArray(c.key).has_value(), c.isStringArray);
        EXPECT_EQ(defaults.dictionary(c.key).has_value(), c.isDictionary);
        EXPECT_EQ(defaults.data(c.key).has_value(), c.isData);
        EXPECT_EQ(defaults.date(c.key).has_value(), c.isDate);
    }
    EXPECT_EQ(defaults.stringArray("strings"), QStringList({"a", "b"}));
}

TEST(UserDefaults, StringsStoredForBooleansReadAsThePlatformReadsThem) {
    struct Case {
        const char* text;
        bool value;
    };
    // A word counts as a whole, in the letter cases listed and with spaces around it, so " true "
    // is true but "yes!" and "true-ish" are not. Otherwise the whole number at the start decides:
    // " 3 apples" gives 3 and is true, while "0.5" gives 0 and is false. "on", "y" and "t" are
    // neither a known word nor a number.
    const Case cases[] = {
        {"YES", true},    {"yes", true},   {"Yes", true},       {"true", true}, {"TRUE", true},
        {" true ", true}, {"1", true},     {"2", true},         {"-1", true},   {"+7", true},
        {"0012", true},   {"1.5", true},   {" 3 apples", true}, {"NO", false},  {"no", false},
        {"false", false}, {"0", false},    {"-0", false},       {"000", false}, {"0.5", false},
        {".5", false},    {"", false},     {" ", false},        {"on", false},  {"y", false},
        {"t", false},     {"yes!", false}, {"true-ish", false},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults(QVariantMap{{"flag", QString::fromUtf8(c.text)}});
        EXPECT_EQ(defaults.boolean("flag"), c.value) << '"' << c.text << '"';
    }
    // A registered default in string form reads the same way.
    MemoryUserDefaults registered;
    registered.registerDefaults({{"flag", QStringLiteral("YES")}});
    EXPECT_TRUE(registered.boolean("flag"));
}

// Watches every write of a domain: its bytes, its thread, and it can hold a write up as a slow
// disk would.
class WriteRecorder {
public:
    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // store that uses it; the tests declare it first for that reason. It writes nothing to disk
    // and reports success.
    FileUserDefaults::FileWriter writer() {
        return [this](const QString&, const QByteArray& bytes) {
            std::unique_lock lock(mutex_);
            // Recorded before the wait below, so a write that is being held up already counts for
            // waitForWrites and contents.
            writes_.push_back({nlohmann::json::parse(bytes.toStdString()), std::this_thread::get_id()});
            changed_.notify_all();
            // Waiting gives up the mutex, which lets the test thread look at the records or call
            // release while the write hangs. When nothing is held, the condition is true at once.
            changed_.wait(lock, [&] { return !holding_; });
            return true;
        };
    }
    // Has to be called before the write it should stop: one that has already passed its wait is
    // not called back.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        // Writers and waitForWrites sleep on the same condition variable for different conditions,
        // so all are woken and each checks its own.
        changed_.notify_all();
    }
    // Waits (bounded generously) until that many writes have begun.
    bool waitForWrites(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return writes_.size() >= count; });
    }
    // Returns a copy made under the lock, because the store's writing thread may be adding a
    // record at the same time.
    std::vector<nlohmann::json> contents() const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> result;
        for (const auto& write : writes_)
            result.push_back(write.content);
        return result;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        std::vector<std::thread::id> result;
        for (const auto& write : writes_)
            result.push_back(write.thread);
        return result;
    }

private:
    struct Write {
        nlohmann::json content;
        std::thread::id thread;
    };
    // Guards both the records and the holding flag; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Write> writes_;
    bool holding_ = false;
};

TEST(FileUserDefaults, ChangesOfOneTurnLeaveAsOneWriteOffTheMainThread) {
    // Writing is put off until the current turn of the event loop ends, and processEvents needs an
    // application object to run that turn.
    testing::ensureGuiApp();
    TempDir dir;
    {
        // The real file: nothing is written while the turn still runs.
        FileUserDefaults defaults(folderOf(dir), "d");
        for (int i = 0; i < 6; ++i)
            defaults.set(QString("key%1").arg(i), i);
        EXPECT_FALSE(QFile::exists(defaults.filePath())) << "written before the turn ended";
        QCoreApplication::processEvents();
        // Ending the turn starts the write but does not promise that it has finished, so flush
        // waits for it before the file is read.
        defaults.flush();
        EXPECT_EQ(nlohmann::json::parse(readFile(dir / "config/d.json")).size(), 6u);
    }

    WriteRecorder recorder;
    FileUserDefaults defaults(folderOf(dir), "watched", recorder.writer());
    defaults.set("shown", 1);
    defaults.set("accepted", 1);
    defaults.set("wordsSaved", 12);
    // Set and removed within one turn, this key must not appear in any write: four changes lead to
    // a single write with the two other keys.
    defaults.remove("shown");
    QCoreApplication::processEvents();
    // Waits for the write before calling flush, which proves that the end of the turn started it
    // and not the flush.
    ASSERT_TRUE(recorder.waitForWrites(1));
    defaults.flush();
    EXPECT_EQ(recorder.contents(), std::vector<nlohmann::json>({{{"accepted", 1}, {"wordsSaved", 12}}}));
    EXPECT_NE(recorder.threads().at(0), std::this_thread::get_id());
}

TEST(FileUserDefaults, ASlowDiskNeitherHoldsUpTheMainThreadNorCostsTheNewestValue) {
    testing::ensureGuiApp();
    TempDir dir;
    WriteRecorder recorder;
    FileUserDefaults defaults(folderOf(dir), "d", recorder.writer());
    recorder.hold();
    defaults.set("count", 1);
    QCoreApplication::processEvents();
    // Makes sure the write holding 1 is under way before the value changes; otherwise the later
    // values could be merged into it and the expected sequence would not hold.
    ASSERT_TRUE(recorder.waitForWrites(1));

    // The first write hangs on the disk; the main thread goes on through two more turns.
    defaults.set("count", 2);
    QCoreApplication::processEvents();
    defaults.set("count", 3);
    QCoreApplication::processEvents();
    // Reads are answered from memory, so the newest value is visible although the disk is still
    // busy with the first.
    EXPECT_EQ(defaults.integer("count"), 3);
    EXPECT_EQ(recorder.contents().size(), 1u);

    // Once the disk answers, only the newest state follows; flush waits for it.
    recorder.release();
    // The release must come before this call: flush waits for the hanging write, and that write
    // waits for the release.
    defaults.flush();
    // The value 2 is never written, because 3 had replaced it by the time the writer was free.
    EXPECT_EQ(recorder.contents(), std::vector<nlohmann::json>({{{"count", 1}}, {{"count", 3}}}));
}

class FileUserDefaultsExitTest : public ::testing::Test {
protected:
    // The fast style forks the child at the EXPECT_EXIT statement, so it shares the folder already
    // chosen by the parent. The threadsafe style would run the test again from its start in the
    // child, with a TempDir of its own, and the parent would look in the wrong place.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TempDir dir;
};

// The shared domain is never destroyed; what is set just before the process ends still reaches
// the file, whether the application quits its event loop or the process calls exit().
TEST_F(FileUserDefaultsExitTest, NothingSetIsLostOnTheWayOut) {
    const QString folder = folderOf(dir);
    EXPECT_EXIT(
        {
            testing::ensureGuiApp();
            auto* defaults = new FileUserDefaults(folder, "quit");
            defaults->set("onboarded", true);
            QTimer::singleShot(0, qApp, [defaults] {
                // No ordinary turn follows this change, so it reaches the file only if quitting
                // the loop writes it. The _Exit after exec leaves no later chance, and the store
                // on the heap is never destroyed.
                defaults->set("last", "set in the last turn");
                QCoreApplication::quit();
            });
            QCoreApplication::exec();
            std::_Exit(0); // no destructors, no exit handlers
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "config/quit.json")),
              nlohmann::json({{"last", "set in the last turn"}, {"onboarded", true}}));

    // Here no turn ever ends and no quit happens. exit() does not destroy the heap object either,
    // so the value has to be written by something that runs during exit itself.
    EXPECT_EXIT(
        {
            testing::ensureGuiApp();
            auto* defaults = new FileUserDefaults(folder, "exit");
            defaults->set("registered", true);
            std::exit(0); // the event loop never ran
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "config/exit.json")),
              nlohmann::json({{"registered", true}}));
}

TEST(FileUserDefaults, AFileKeptAsALinkStaysALink) {
    TempDir dir;
    writeFile(dir / "dotfiles/d.json", R"({"kept": 1})");
    std::filesystem::create_directories(dir / "config");
    // The relative target is resolved from the link's own folder, config, and so leads to the
    // dotfiles folder beside it.
    std::filesystem::create_symlink("../dotfiles/d.json", dir / "config/d.json");
    FileUserDefaults defaults(folderOf(dir), "d");
    EXPECT_EQ(defaults.integer("kept"), 1);
    defaults.set("added", 2);
    defaults.flush();
    // Renaming a new file over the link's path would turn the link into a regular file, so the
    // replacement has to happen at its target. Both sides are checked: the link remains and the
    // target has the merged content.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/d.json"));
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "dotfiles/d.json")),
              nlohmann::json({{"added", 2}, {"kept", 1}}));
}

TEST(UserDefaults, RegisteredDefaultsAnswerUntilAValueIsStoredAndAreNeverSaved) {
    TempDir dir;
    FileUserDefaults defaults(folderOf(dir), "d");
    defaults.registerDefaults({{"on", true}, {"list", QStringList{"x"}}});
    EXPECT_TRUE(defaults.boolean("on"));
    EXPECT_EQ(defaults.stringArray("list"), QStringList{"x"});
    // Registered values answer the readers but do not count as stored, and registering them
    // creates no file.
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    EXPECT_FALSE(QFile::exists(folderOf(dir) + "/d.json"));

    defaults.set("on", false);
    EXPECT_FALSE(defaults.boolean("on"));
    defaults.registerDefaults({{"on", true}});
    EXPECT_FALSE(defaults.boolean("on")) << "a stored value wins over a later registration";
    defaults.flush();
    // The second store has no registrations, so it shows what was really saved: "on" was set,
    // while "list" was just registered.
    EXPECT_EQ(FileUserDefaults(folderOf(dir), "d").storedValues().keys(), QStringList{"on"});

    defaults.remove("on");
    // Removing the stored false uncovers the registered true again.
    EXPECT_TRUE(defaults.boolean("on"));
    defaults.flush();
    EXPECT_TRUE(FileUserDefaults(folderOf(dir), "d").storedValues().isEmpty());
}

TEST(UserDefaults, RefusesValuesItCannotStore) {
    MemoryUserDefaults defaults;
    EXPECT_THROW(defaults.set("k", QVariant::fromValue(QTime(1, 2))), std::invalid_argument);
    // The check goes into containers: a list is refused because of the one element inside it that
    // has no stored form.
    EXPECT_THROW(defaults.set("k", QVariantList{QVariant::fromValue(QSize(1, 1))}), std::invalid_argument);
    // This is above the largest qint64, so it is refused rather than wrapped to a negative number.
    EXPECT_THROW(defaults.set("k", QVariant(std::numeric_limits<quint64>::max())), std::invalid_argument);
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    defaults.set("k", 1);
    // Setting an invalid variant removes the key instead of storing a null.
    defaults.set("k", QVariant());
    EXPECT_FALSE(defaults.object("k").isValid());
}

TEST(FileUserDefaults, UnreadableContentGivesAnEmptyDomainUntilTheNextChange) {
    using namespace std::string_literals;
    // Covers broken syntax, valid JSON whose top level is not an object, a cut-off object, bytes
    // that are not UTF-8, and a second document after the first. The s suffix keeps the text after
    // the NUL, which a plain literal would lose. The last entry nests 100000 lists, deep enough to
    // exhaust the stack of a reader that recurses once per level.
    const std::string contents[] = {"", "not json", "[1, 2]", "\"text\"", "{\"a\": 1", "{\"a\": \"\xff\"}",
                                    // Half-read files: a NUL ends what a lax reader sees.
                                    "{\"a\": 1}\0{\"b\": 2}"s, "{\"a\": 1} {\"b\": 2}",
                                    "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"};
    for (const std::string& content : contents) {
        // Shortened because the deeply nested entry is more than 200000 characters long.
        SCOPED_TRACE(content.substr(0, 40));
        TempDir dir;
        const auto file = dir / "config/d.json";
        writeFile(file, content);
        FileUserDefaults defaults(folderOf(dir), "d");
        EXPECT_TRUE(defaults.storedValues().isEmpty());
        EXPECT_EQ(readFile(file), content) << "the file stays as it was";
        defaults.set("a", 2);
        defaults.flush();
        // The next change replaces the whole unreadable content, and nothing of it is merged in.
        EXPECT_EQ(nlohmann::json::parse(readFile(file)), nlohmann::json({{"a", 2}}));
    }
}

TEST(FileUserDefaults, EntriesThatCannotBeDecodedAreLeftOutOneByOne) {
    TempDir dir;
    writeFile(dir / "config/d.json", R"({"good": 1, "null": null, "listWithNull": [1, null],
        "badData": {"$data": "***"}, "badDate": {"$date": "yesterday"}, "badDouble": {"$double": "big"},
        "unknownTag": {"$other": 1}, "big": 18446744073709551615})");
    FileUserDefaults defaults(folderOf(dir), "d");
    // One null inside drops all of "listWithNull", and a known tag with a bad payload drops its
    // entry. An unknown tag is no error: it stays an ordinary dictionary.
    EXPECT_EQ(defaults.storedValues().keys(), QStringList({"big", "good", "unknownTag"}));
    // 18446744073709551615 does not fit a signed 64-bit integer, so it is read as a double, with
    // the loss of precision that brings.
    EXPECT_EQ(defaults.object("big").typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.dictionary("unknownTag"), QVariantMap({{"$other", QVariant(qint64(1))}}));
}

TEST(AtomicFile, ReplacesTheFileWithoutTouchingTheOldContent) {
    TempDir dir;
    const auto path = dir / "f.json";
    writeFile(path, "old content");
    // A reader that opened the old file keeps reading the old bytes: the file is replaced, not rewritten.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(writeFileAtomically(QString::fromStdString(path.string()), "new", 0640));
    // Zero-filled and longer than the 11 bytes read, so the content is already terminated for the
    // string comparison.
    char buffer[32] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "old content");
    ::close(reader);
    EXPECT_EQ(readFile(path), "new");

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type bits that stat returns along with the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // The function does not create a missing folder: it returns false, and the unchanged count
    // shows that it left neither a folder nor a temporary file behind.
    EXPECT_FALSE(writeFileAtomically(QString::fromStdString((dir / "missing/f.json").string()), "x", 0600));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileUserDefaults, WritesTheDomainPrivately) {
    TempDir dir;
    FileUserDefaults defaults(folderOf(dir), "d");
    defaults.set("k", "v");
    defaults.flush();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "config/d.json").c_str(), &info), 0);
    // No mode is passed in this test, so the store itself chooses 0600: read and write for the
    // owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace corvelle
