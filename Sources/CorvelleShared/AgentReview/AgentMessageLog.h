#pragma once

#include "CorvelleShared/AgentReview/AgentMessageRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace corvelle {

// The history of handled agent messages, newest first, at most `capacity` after each record().
// With a file it is loaded once at creation (an unreadable or undecodable file gives an empty
// log) and the whole file is replaced atomically, readable by the user only, after every change;
// a save that fails leaves the old file, keeps the change in memory and logs one warning. records is published: recordsChanged is emitted before each change
// is stored. Main thread only.
class AgentMessageLog : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype capacity = 100;

    // No file: memory only, nothing is ever read or written.
    explicit AgentMessageLog(std::optional<QString> file, QObject* parent = nullptr);

    // The process-wide log in the application-support folder, loaded on first use.
    static AgentMessageLog& shared();
    // Test only: the next shared() answers `instance`, or a fresh store when it is empty.
    static void setSharedForTesting(std::unique_ptr<AgentMessageLog> instance);

    const QList<AgentMessageRecord>& records() const { return records_; }

    // Adds the record as the newest (never merged), trims to capacity, saves.
    void record(const AgentMessageRecord& record);
    // Empties the log and saves (the file then holds an empty list).
    void clear();

    // The file form: a compact JSON array of record objects. encode leaves out a record whose
    // form decode would refuse (an invalid date, for one), so that one bad record never costs the
    // others; decode gives nothing when any part of the text does not decode.
    static QByteArray encode(const QList<AgentMessageRecord>& records);
    static std::optional<QList<AgentMessageRecord>> decode(const QByteArray& bytes);

signals:
    void willChange();
    void recordsChanged(const QList<corvelle::AgentMessageRecord>& records);

private:
    void setRecords(const QList<AgentMessageRecord>& records);
    void save() const;

    std::optional<QString> file_;
    QList<AgentMessageRecord> records_;
};

} // namespace corvelle
