#pragma once

#include "alarms/core/AlarmDatabase.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3_stmt;

// The fields of a row the rule reads, as the scheduler's reads hand them on.
enum class ScheduleColumn { Frequency, Date, Time, Other };

// One row of a scheduler's read as SQLite holds it, valid while the visit it is handed to runs. The
// moment reads (from the index alone) hold the ID, Date and Time only.
class ScheduleRowView
{
public:
    qint64 id() const;
    // Every field the rule reads, as Qt's SQLite driver gives it: whole numbers as qlonglong,
    // fractions as double, null as a null text, blobs as bytes.
    AlarmRow fields() const;
    // Appends a field's storage class and bytes: fields with equal keys read the same to the rule.
    void appendKey(std::string& key, ScheduleColumn column) const;
    bool isText(ScheduleColumn column) const;
    bool isBlob(ScheduleColumn column) const;
    // Whether Frequency might read as weekly: anything but a whole number other than 3.
    bool mayBeWeekly() const;
    // A text field's bytes as stored; empty for other storage classes.
    QByteArrayView text(ScheduleColumn column) const;
    // Whether the field is text holding exactly utf8.
    bool textEquals(ScheduleColumn column, QByteArrayView utf8) const;

private:
    friend class RescheduleTransaction;
    ScheduleRowView(sqlite3_stmt* statement, bool momentsOnly)
        : m_statement(statement), m_momentsOnly(momentsOnly)
    {
    }
    int at(ScheduleColumn column) const;

    sqlite3_stmt* m_statement;
    bool m_momentsOnly;
};

// The scheduler's one transaction on the alarm file: a read-write connection of its own that holds
// the write lock from begin() on, the reads and writes a reschedule makes, and commit(). Whatever
// was not committed is rolled back when it goes, and nothing is written then. Every failure is a
// DbStatus naming the file; a failure to change it is a write failure.
class RescheduleTransaction
{
public:
    explicit RescheduleTransaction(const AlarmDatabase& database);
    ~RescheduleTransaction();
    RescheduleTransaction(const RescheduleTransaction&) = delete;
    RescheduleTransaction& operator=(const RescheduleTransaction&) = delete;

    // Opens the connection and takes the write lock at once (IMMEDIATE), so that a busy or
    // read-only file fails here, before any work.
    DbStatus begin();
    // The stamp of the file as the lock holds it.
    FileStamp stamp();
    // A larger page cache, for a call that rewrites rows all over the file.
    void useLargePageCache();
    // Hands the freed heap back to the system once the connection is closed (after a call that went
    // through much of the file), so a large file costs no resident memory between calls.
    void trimAfterClose() { m_trim = true; }

    // The reads, each handing visit its rows until visit returns false.
    using RowVisit = std::function<bool(const ScheduleRowView&)>;
    // Every row the rule may move: all but once-only (and unknown) codes stored as whole numbers and
    // weekly rows whose moment lies after untilDate, untilTime.
    DbStatus visitRowsTheRuleMayMove(const QString& untilDate, const QString& untilTime,
                                     const RowVisit& visit);
    // Rows whose Date and Time (each pair) lie after from and not after until, in the index's order.
    DbStatus visitRowsBetween(const std::pair<QString, QString>& from,
                              const std::pair<QString, QString>& until, const RowVisit& visit);
    // The same rows' IDs, Dates and Times from the index alone.
    DbStatus visitMomentsBetween(const std::pair<QString, QString>& from,
                                 const std::pair<QString, QString>& until, const RowVisit& visit);
    // The rows whose IDs the JSON list ids names (those still there), in the order of their IDs.
    DbStatus visitRowsOfIds(std::string_view ids, const RowVisit& visit);

    // Sets a row's Date (and Time when given).
    DbStatus setDate(qint64 id, const QString& date, const std::optional<QString>& time);
    // Sets the same Date (and Time) in every row whose ID the JSON list ids names, in one statement.
    DbStatus setDateOfIds(QByteArrayView date, std::optional<QByteArrayView> time, std::string_view ids);

    DbStatus commit();
    // The open connection, for reads after the commit.
    AlarmConnection& connection() { return *m_connection; }

private:
    class Statement;
    DbStatus readFailure(const QString& text) const;
    DbStatus writeFailure(const QString& text) const;
    Statement* reader(std::unique_ptr<Statement>& statement, const char* sql, DbStatus& status);
    DbStatus visit(Statement& statement, bool momentsOnly, const RowVisit& visit);
    DbStatus visitBetween(std::unique_ptr<Statement>& statement, const char* sql, bool momentsOnly,
                          const std::pair<QString, QString>& from, const std::pair<QString, QString>& until,
                          const RowVisit& visit);

    const AlarmDatabase& m_database;
    std::optional<AlarmConnection> m_connection;
    bool m_open = false;
    bool m_trim = false;
    std::unique_ptr<Statement> m_setDateAndTime;
    std::unique_ptr<Statement> m_setDate;
    std::unique_ptr<Statement> m_setDateAndTimeOfIds;
    std::unique_ptr<Statement> m_setDateOfIds;
    std::unique_ptr<Statement> m_mayMove;
    std::unique_ptr<Statement> m_between;
    std::unique_ptr<Statement> m_momentsBetween;
    std::unique_ptr<Statement> m_ofIds;
};
