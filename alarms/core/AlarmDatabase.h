#pragma once

#include "alarms/core/LocalTime.h"
#include "platform/NumberText.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AlarmConnection;
class QSqlError;
class QSqlTableModel;

// The database's own text of an SQL failure when it gives one, else Qt's; blanks at the ends trimmed.
QString sqlErrorText(const QSqlError& error);

// Whether the file's rollback journal holds a write that was never finished (a crashed writer's),
// which the next read-write open rolls back.
bool journalIsHot(const QString& databasePath);

// Outcome of a database operation: success, or one line naming the file and what went wrong.
class DbStatus
{
public:
    static DbStatus success() { return DbStatus(); }
    static DbStatus failure(const QString& message) { return DbStatus(message); }
    // The file could be read but not changed (read-only, full, locked): what it holds stays as it was.
    static DbStatus writeFailure(const QString& message)
    {
        DbStatus status(message);
        status.m_writing = true;
        return status;
    }

    bool ok() const { return m_message.isEmpty(); }
    explicit operator bool() const { return ok(); }
    const QString& message() const { return m_message; }
    bool isWriteFailure() const { return m_writing; }

private:
    DbStatus() = default;
    explicit DbStatus(const QString& message) : m_message(message) {}
    QString m_message;
    bool m_writing = false;
};

// One row of Alarms as stored, every field raw (null stays null, bad text stays text).
struct AlarmRow
{
    qint64 id = 0;
    QVariant description;
    QVariant message;
    QVariant sound;
    QVariant program;
    QVariant frequency;
    QVariant date;    // stored "yyyy-MM-dd"
    QVariant time;    // stored "HH:mm:ss"
    QVariant other;
};

enum class Frequency { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4 };

// What tells one committed state of the file from another: its inode and SQLite's change counter,
// which every write transaction moves on in the rollback-journal mode the file is kept in. Invalid
// when it cannot be read or the file is in another journal mode (where the counter stays put).
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    quint32 changeCounter = 0;
    bool valid = false;

    bool operator==(const FileStamp& other) const
    {
        return valid && other.valid && device == other.device && inode == other.inode
               && changeCounter == other.changeCounter;
    }
};
// The stamp of the file behind an open connection, read through SQLite's own file handle (closing
// a second descriptor of the file would drop the locks SQLite holds on it). Meant to be read inside
// a transaction that holds the write lock, so that no other writer can move it meanwhile.
FileStamp fileStamp(QSqlDatabase& db, const QString& path);
// The SQLite connection behind an open QSQLITE connection, for the scheduler's tight loops; null
// when the driver is not SQLite's.
struct sqlite3;
sqlite3* sqliteHandle(QSqlDatabase& db);

// The alarm file "Tellora Alarms.db" (SQLite) and its table Alarms. Every operation opens its own
// connection and closes it again. An existing file is never created over or rewritten: it is first
// checked read-only, and only a readable, writable Tellora database is opened for writing.
class AlarmDatabase
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr int kPageSize = 16384;   // for files made here; SQLite's own is 4096
    static constexpr int kApplicationId = 0x544C4152;   // "TLAR" in PRAGMA application_id
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // $XDG_DATA_HOME/Tellora/Tellora Alarms.db, by default ~/.local/share/Tellora/Tellora Alarms.db.
    static QString defaultPath();

    explicit AlarmDatabase(const QString& path, int busyTimeoutMs = kDefaultBusyTimeoutMs)
        : m_path(path), m_busyTimeoutMs(busyTimeoutMs)
    {
    }

    const QString& path() const { return m_path; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // Start-up: creates the folder and the file (owner-only, 0600) with an empty Alarms table when
    // the file is missing; otherwise check().
    DbStatus prepare() const;
    // Checks, without writing, that the file is a readable and writable Tellora alarm database.
    // The one write it may lead to is SQLite's own roll-back of a transaction a crashed process
    // left half done, which restores the file's last committed state.
    DbStatus check() const;

    // A new connection named connectionName, opened read-write (never creating the file) or
    // read-only, with the busy timeout set. On failure the connection is removed again, the result
    // is invalid and *error (when given) holds the message. The caller removes the connection.
    QSqlDatabase addConnection(const QString& connectionName, bool readOnly = false,
                               QString* error = nullptr) const;

    // All rows in the table's own order (by ID).
    DbStatus readRows(QList<AlarmRow>& rows) const;
    // Adds a row; its id is set from the new record key. Values are written as given.
    DbStatus insertRow(AlarmRow& row) const;

    // The table as an editable model on connection, in the order of ID; changes are kept until
    // submitAll(). Not yet selected. The model must be gone before the connection is.
    static std::unique_ptr<QSqlTableModel> tableModel(AlarmConnection& connection);
    // Those of ids that are no longer in the table (another program deleted them). An id whose
    // lookup fails counts as present.
    static QList<qint64> missingIds(AlarmConnection& connection, const QList<qint64>& ids);

    // The scheduler's reads on an open connection, in the order of the rows' stored moments (Date,
    // then Time, then ID). Each hands visit the fields it reads, as stored, until visit returns false.
    using RowVisit = std::function<bool(const AlarmRow&)>;
    // ID, Description, Date and Time of the rows stored at or after date and time.
    DbStatus visitRowsFrom(AlarmConnection& connection, const QDate& date, const QTime& time,
                           const RowVisit& visit) const;
    // ID, Message, Sound, Program, Date and Time of every row.
    DbStatus visitActions(AlarmConnection& connection, const RowVisit& visit) const;
    // ID, Description, Date and Time of every row.
    DbStatus visitDescriptions(AlarmConnection& connection, const RowVisit& visit) const;
    // Whether the table holds any row.
    DbStatus anyRow(AlarmConnection& connection, bool& any) const;

    // The alarm list's reads, which hold no lock once they return. Every ID, ascending, and the
    // stamp of the file they were read from (in one read transaction).
    DbStatus listedIds(AlarmConnection& connection, std::vector<qint64>& ids, FileStamp& stamp) const;
    // The stamp of the file as it stands, read under the read lock; invalid when it cannot be read.
    FileStamp currentStamp(AlarmConnection& connection) const;
    // ID, Description, Date and Time of the rows whose ID lies in first..last, in the order of ID.
    DbStatus visitListedRows(AlarmConnection& connection, qint64 first, qint64 last, const RowVisit& visit) const;
    // Deletes the row of id; a row already gone is no failure.
    DbStatus deleteRow(AlarmConnection& connection, qint64 id) const;

    // One line naming the file and the failure, for messages.
    QString failureText(const QString& failure) const;

private:
    DbStatus create() const;

    QString m_path;
    int m_busyTimeoutMs;
};

// A connection for the length of one operation: a unique name, closed and removed on destruction.
// Every QSqlQuery on it must be gone before it is.
class AlarmConnection
{
public:
    AlarmConnection(const AlarmDatabase& database, bool readOnly = false);
    ~AlarmConnection();
    AlarmConnection(const AlarmConnection&) = delete;
    AlarmConnection& operator=(const AlarmConnection&) = delete;

    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }
    QSqlDatabase& db() { return m_db; }
    // The failure of opening, as a one-line message; empty when open.
    const QString& error() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// Text forms of the columns, converted here at the edge.
QString storedDate(const QDate& date);   // "yyyy-MM-dd"
QString storedTime(const QTime& time);   // "HH:mm:ss"
// A stored Date or Time value; empty when null or not in the stored form (hand-edited rows).
std::optional<QDate> readStoredDate(const QVariant& value);
std::optional<QTime> readStoredTime(const QVariant& value);

// Reading rules shared by the scheduler and the dialogs.

// The alarm moment of a row: Date at the time of day of Time, to the second. Empty when either
// field cannot be read.
// The moment is read through local, whose remembered offsets it shares; without it, afresh.
std::optional<QDateTime> alarmMoment(const QVariant& date, const QVariant& time, LocalTime& local);
std::optional<QDateTime> alarmMoment(const QVariant& date, const QVariant& time);
// numberInText of a field, when the field is text or a number and the number fits in 16 bits.
std::optional<int> otherNumber(const QVariant& other);
// Flag of weekday (1 Sunday .. 7 Saturday): character 2*weekday-1 of the day list, on when it is a
// digit other than 0. A missing character is off.
bool weekdayFlag(const QString& dayList, int weekday);
// The Frequency code of a row, when it is a whole number 0..4; anything else gives nothing.
std::optional<Frequency> frequencyOf(const QVariant& value);
// Whether a field was read as text (not null, a number or a blob).
bool heldAsText(const QVariant& value);
// An action field counts when it is neither null nor the empty text.
bool actionPresent(const QVariant& value);
