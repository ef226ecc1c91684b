#pragma once

// Every statement run on the alarm file, beside the schema they depend on. The scheduler's tight
// loops run theirs through SQLite's own interface (plain C strings, numbered parameters); the rest
// go through Qt SQL.

#include <QString>
#include <QStringList>

namespace AlarmSql {

// The schema: one table and the index the sorted reads walk in order (Date, Time), stopping at
// the first alarm ahead.
inline QString createTable()
{
    return QStringLiteral("CREATE TABLE Alarms (ID INTEGER PRIMARY KEY, Description TEXT, Message TEXT, Sound TEXT, "
                          "Program TEXT, Frequency INTEGER, Date TEXT, Time TEXT, Other TEXT)");
}
inline QString createIndex()
{
    return QStringLiteral("CREATE INDEX AlarmsByMoment ON Alarms (Date, Time)");
}
inline QStringList columns()
{
    return {QStringLiteral("ID"),        QStringLiteral("Description"), QStringLiteral("Message"),
            QStringLiteral("Sound"),     QStringLiteral("Program"),     QStringLiteral("Frequency"),
            QStringLiteral("Date"),      QStringLiteral("Time"),        QStringLiteral("Other")};
}
inline QString tableName()
{
    return QStringLiteral("Alarms");
}

inline QString allRowsById()
{
    return QStringLiteral("SELECT ID, Description, Message, Sound, Program, Frequency, Date, Time, Other FROM Alarms "
                          "ORDER BY ID");
}
inline QString insertRow()
{
    return QStringLiteral("INSERT INTO Alarms (Description, Message, Sound, Program, Frequency, Date, Time, Other) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
}
inline QString rowExists()
{
    return QStringLiteral("SELECT 1 FROM Alarms WHERE ID = ?");
}
inline QString deleteRow()
{
    return QStringLiteral("DELETE FROM Alarms WHERE ID = ?");
}

// The alarm list: every ID in the table's order (from the table's own key, no row read), and the
// shown fields of the rows whose IDs lie between two of them.
constexpr const char* kListedIds = "SELECT ID FROM Alarms ORDER BY ID";
// A read transaction: the file's stamp and the IDs read in it belong to one committed state.
constexpr const char* kBeginRead = "BEGIN";
constexpr const char* kEndRead = "COMMIT";
// Takes the read lock (a statement that reads the file) without reading any row.
constexpr const char* kTakeReadLock = "SELECT 1 FROM sqlite_schema LIMIT 1";
inline QString listedRowsBetween()
{
    return QStringLiteral("SELECT ID, Description, Date, Time FROM Alarms WHERE ID BETWEEN ? AND ? ORDER BY ID");
}

// The scheduler's transaction. IMMEDIATE takes the write lock at once, so a busy file fails there.
inline QString beginWrite() { return QStringLiteral("BEGIN IMMEDIATE"); }
inline QString commit() { return QStringLiteral("COMMIT"); }
inline QString rollback() { return QStringLiteral("ROLLBACK"); }
// A larger page cache for a call that rewrites rows all over the file: up to 128 MiB, so that a file
// of a million rows is read once per call rather than once per group of rows written. Pages are
// taken as they are met (a small file takes no more than its size) and freed with the connection.
inline QString largePageCache() { return QStringLiteral("PRAGMA cache_size = -131072"); }

// Rows that the rule certainly leaves as they are and that need no look before they pass: once-only
// (and unknown) codes stored as whole numbers, and weekly rows whose moment lies ahead of ?1, ?2.
constexpr const char* kRowsTheRuleMayMove =
    "SELECT ID, Frequency, Date, Time, Other FROM Alarms WHERE NOT (typeof(Frequency) = 'integer' "
    "AND (Frequency NOT BETWEEN 1 AND 4 OR (Frequency = 3 AND typeof(Date) = 'text' AND typeof(Time) = 'text' "
    "AND (Date, Time) > (?1, ?2)))) ORDER BY ID";
// The rows whose IDs the JSON list ?1 names, in the order of their IDs: one statement for all of them.
constexpr const char* kScheduleFieldsOfIds =
    "SELECT ID, Frequency, Date, Time, Other FROM Alarms WHERE ID IN (SELECT value FROM json_each(?1))";
// Rows whose moment lies after ?1, ?2 and not after ?3, ?4, in the order of the index.
constexpr const char* kScheduleFieldsBetween = "SELECT ID, Frequency, Date, Time, Other FROM Alarms "
                                               "WHERE (Date, Time) > (?1, ?2) AND (Date, Time) <= (?3, ?4)";
// The same rows' IDs and moments from the index alone, without reading the table.
constexpr const char* kMomentsBetween = "SELECT ID, Date, Time FROM Alarms "
                                        "WHERE (Date, Time) > (?1, ?2) AND (Date, Time) <= (?3, ?4)";
constexpr const char* kSetDateAndTime = "UPDATE Alarms SET Date = ?1, Time = ?2 WHERE ID = ?3";
constexpr const char* kSetDate = "UPDATE Alarms SET Date = ?1 WHERE ID = ?2";
// Many rows moved on to the same Date ?1 (and Time ?2) in one statement: one step for all of them
// instead of one each. The last parameter is a JSON list of their IDs.
constexpr const char* kSetDateAndTimeOfIds =
    "UPDATE Alarms SET Date = ?1, Time = ?2 WHERE ID IN (SELECT value FROM json_each(?3))";
constexpr const char* kSetDateOfIds = "UPDATE Alarms SET Date = ?1 WHERE ID IN (SELECT value FROM json_each(?2))";

// The rows at or after a Date and Time, in moment order; rows of one moment in the order of their
// IDs (the index holds them so), which is the order alarms of one minute run in.
inline QString nextFrom()
{
    return QStringLiteral("SELECT ID, Description, Date, Time FROM Alarms WHERE (Date, Time) >= (?, ?) "
                          "ORDER BY Date, Time, ID");
}
inline QString anyRow() { return QStringLiteral("SELECT EXISTS (SELECT 1 FROM Alarms)"); }
inline QString actionsByMoment()
{
    return QStringLiteral("SELECT ID, Message, Sound, Program, Date, Time FROM Alarms ORDER BY Date, Time, ID");
}
inline QString descriptionsByMoment()
{
    return QStringLiteral("SELECT ID, Description, Date, Time FROM Alarms ORDER BY Date, Time, ID");
}

} // namespace AlarmSql
