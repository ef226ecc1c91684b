/*
 * Carries one reschedule's reads and writes through SQLite's own interface, inside a single write
 * transaction. begin() has to succeed before the other calls, since they use its connection and
 * its prepared write statements. Each read prepares its statement on first use, steps through it
 * and hands the callback a ScheduleRowView, a window on the statement's current row rather than a
 * copy. Writes go through the statements begin() prepared. Only a successful commit() closes the
 * transaction; otherwise the destructor rolls it back.
 */
#include "RescheduleTransaction.h"

#include "alarms/core/AlarmStatements.h"

#include <malloc.h>
#include <sqlite3.h>

#include <cstring>

// A statement of SQLite's own interface on the transaction's connection, finalized when it goes.
class RescheduleTransaction::Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        // A null connection or a failed prepare leaves m_statement null, which sqlite3_finalize
        // accepts, so a statement that is not ok() can still be destroyed normally.
        m_ok = db && sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    // The handle has one owner; a copy would finalize it a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    sqlite3_stmt* get() const { return m_statement; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not an SQLite connection");
    }
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
        // function returns.
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 number) { sqlite3_bind_int64(m_statement, index, number); }
    // Binds bytes the caller keeps unchanged until the statement has run.
    void bindStatic(int index, const char* bytes, qsizetype size)
    {
        sqlite3_bind_text(m_statement, index, bytes, int(size), SQLITE_STATIC);
    }
    // Runs a statement that returns no rows; ready to be bound and run again afterwards.
    bool run()
    {
        // The outcome is taken before the reset. An update that matches no row also ends in
        // SQLITE_DONE and so counts as done.
        const bool done = sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        // A reset keeps the bindings, so they are cleared separately; otherwise the statement
        // would go on pointing at bytes from bindStatic that the caller may free once this
        // returns.
        sqlite3_clear_bindings(m_statement);
        return done;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    bool m_ok = false;
};

namespace {

// The column of a field in the schedule reads (ID, Frequency, Date, Time, Other) or in the moment
// reads (ID, Date, Time).
constexpr int columnOf(ScheduleColumn column, bool momentsOnly)
{
    // Moment reads have no Frequency column, so the fields after it sit one place lower: Date is
    // column 2 in a schedule read and column 1 in a moment read. Only Date and Time may be asked
    // of a moment read; Frequency would land on column 0, the ID.
    return int(column) + (momentsOnly ? 0 : 1);
}

// A column's value as the Qt SQLite driver gives it, so the rule reads exactly what it reads through
// QSqlQuery.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        // NULL becomes a null string variant, not an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        // The size comes in bytes and QString wants UTF-16 units: "08:30" is 10 bytes, so 5 units.
        return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                                sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar))));
    }
}

// Runs a statement that returns no rows on SQLite's own interface.
bool runPlain(sqlite3* db, const QString& sql)
{
    return db && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite keeps only the message of the connection's latest call, so this has to be read before
// anything else runs on it.
QString errorText(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)).trimmed() : QStringLiteral("not an SQLite connection");
}

} // namespace

int ScheduleRowView::at(ScheduleColumn column) const
{
    return columnOf(column, m_momentsOnly);
}

qint64 ScheduleRowView::id() const
{
    return sqlite3_column_int64(m_statement, 0);
}

// Needs a row of a schedule read, as moment reads carry neither Frequency nor Other.
AlarmRow ScheduleRowView::fields() const
{
    AlarmRow row;
    row.id = id();
    row.frequency = columnValue(m_statement, at(ScheduleColumn::Frequency));
    row.date = columnValue(m_statement, at(ScheduleColumn::Date));
    row.time = columnValue(m_statement, at(ScheduleColumn::Time));
    row.other = columnValue(m_statement, at(ScheduleColumn::Other));
    return row;
}

// Appends a type tag and then the raw value, so that equal keys mean equal stored values. The tag
// is SQLite's type code as a digit, '1' to '5', which keeps integer 1 apart from text "1" and
// leaves 'L' free as the first byte of the keys RescheduleCall::readLeftRow builds. NULL is its
// tag alone.
void ScheduleRowView::appendKey(std::string& key, ScheduleColumn field) const
{
    const int column = at(field);
    const int type = sqlite3_column_type(m_statement, column);
    key += char('0' + type);
    if (type == SQLITE_INTEGER) {
        const qint64 number = sqlite3_column_int64(m_statement, column);
        key.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (type == SQLITE_FLOAT) {
        const double number = sqlite3_column_double(m_statement, column);
        key.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (type != SQLITE_NULL) {
        const void* bytes = type == SQLITE_BLOB
                                ? sqlite3_column_blob(m_statement, column)
                                : static_cast<const void*>(sqlite3_column_text(m_statement, column));
        // Asked for after the text or blob was fetched, so it is the length of the UTF-8 form just
        // read.
        const int size = sqlite3_column_bytes(m_statement, column);
        // The length goes before the bytes because fields are appended back to back: without it
        // "ab" then "c" would give the same bytes as "a" then "bc" when their tags are left aside,
        // and a text could imitate the tag of the next field.
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        if (size > 0)
            key.append(static_cast<const char*>(bytes), std::size_t(size));
    }
}

bool ScheduleRowView::isText(ScheduleColumn column) const
{
    return sqlite3_column_type(m_statement, at(column)) == SQLITE_TEXT;
}

bool ScheduleRowView::isBlob(ScheduleColumn column) const
{
    return sqlite3_column_type(m_statement, at(column)) == SQLITE_BLOB;
}

// Errs towards true: a Frequency not stored as an integer may still be read as the weekly code by
// the rule. A needless true only adds Date to the key and splits a group; a wrong false would let
// weekly rows with different dates share one outcome.
bool ScheduleRowView::mayBeWeekly() const
{
    const int column = at(ScheduleColumn::Frequency);
    return sqlite3_column_type(m_statement, column) != SQLITE_INTEGER ||
           sqlite3_column_int64(m_statement, column) == int(Frequency::Weekly);
}

// The view points into SQLite's memory and holds only until the statement is stepped or reset, so
// a callback that keeps the text must copy it. Other types than text give an empty view, which is
// why textEquals asks isText first.
QByteArrayView ScheduleRowView::text(ScheduleColumn field) const
{
    const int column = at(field);
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return {};
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column));
}

// Compares stored bytes, so a NULL or a blob never equals a text, not even an empty one.
bool ScheduleRowView::textEquals(ScheduleColumn column, QByteArrayView utf8) const
{
    if (!isText(column))
        return false;
    const QByteArrayView stored = text(column);
    return stored.size() == utf8.size() &&
           (stored.empty() || std::memcmp(stored.data(), utf8.data(), std::size_t(utf8.size())) == 0);
}

RescheduleTransaction::RescheduleTransaction(const AlarmDatabase& database) : m_database(database)
{
}

// Statements go first, since a connection cannot be fully closed while statements prepared on it
// remain; then the rollback, which still needs the connection.
RescheduleTransaction::~RescheduleTransaction()
{
    m_setDateAndTime.reset();
    m_setDate.reset();
    m_setDateAndTimeOfIds.reset();
    m_setDateOfIds.reset();
    m_mayMove.reset();
    m_between.reset();
    m_momentsBetween.reset();
    m_ofIds.reset();
    if (m_open && m_connection)
        runPlain(sqliteHandle(m_connection->db()), AlarmSql::rollback());
    // The page cache is freed with the connection; only then is there memory to hand back.
    m_connection.reset();
    if (m_trim)
        ::malloc_trim(0);
}

DbStatus RescheduleTransaction::readFailure(const QString& text) const
{
    return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(text)));
}

DbStatus RescheduleTransaction::writeFailure(const QString& text) const
{
    return DbStatus::writeFailure(m_database.failureText(QStringLiteral("cannot be changed: %1").arg(text)));
}

DbStatus RescheduleTransaction::begin()
{
    m_connection.emplace(m_database);
    if (!m_connection->isOpen())
        return DbStatus::failure(m_connection->error());
    sqlite3* db = sqliteHandle(m_connection->db());
    if (!runPlain(db, AlarmSql::beginWrite()))
        return writeFailure(errorText(db));
    // Set before the statements are prepared, so that a failure below still gets its rollback from
    // the destructor.
    m_open = true;
    // Every write statement is made ready before any work, so one that cannot be fails the call
    // whether or not it has anything to write.
    m_setDateAndTime = std::make_unique<Statement>(db, AlarmSql::kSetDateAndTime);
    m_setDate = std::make_unique<Statement>(db, AlarmSql::kSetDate);
    m_setDateAndTimeOfIds = std::make_unique<Statement>(db, AlarmSql::kSetDateAndTimeOfIds);
    m_setDateOfIds = std::make_unique<Statement>(db, AlarmSql::kSetDateOfIds);
    if (!m_setDateAndTime->ok() || !m_setDate->ok() || !m_setDateAndTimeOfIds->ok() || !m_setDateOfIds->ok())
        return writeFailure(m_setDateAndTime->error());
    return DbStatus::success();
}

// Describes the file before this transaction's commit; RescheduleMemory::remember adds the one
// step that the commit makes when the call wrote.
FileStamp RescheduleTransaction::stamp()
{
    return fileStamp(m_connection->db(), m_database.path());
}

void RescheduleTransaction::useLargePageCache()
{
    // The result is ignored: the cache affects speed, not what is read or written, so a refusal
    // does not fail the call.
    runPlain(sqliteHandle(m_connection->db()), AlarmSql::largePageCache());
}

// Prepares the statement on first use and keeps it in the member passed in, which stays its owner.
// Null means that status holds the failure.
RescheduleTransaction::Statement* RescheduleTransaction::reader(std::unique_ptr<Statement>& statement,
                                                                const char* sql, DbStatus& status)
{
    if (!statement)
        statement = std::make_unique<Statement>(sqliteHandle(m_connection->db()), sql);
    if (!statement->ok()) {
        status = readFailure(statement->error());
        return nullptr;
    }
    return statement.get();
}

// Steps until the rows end, the callback returns false or SQLite fails. A stop by the callback
// leaves step at SQLITE_ROW and counts as success here; the caller keeps its own reason, as
// RescheduleCall does in its status.
DbStatus RescheduleTransaction::visit(Statement& statement, bool momentsOnly, const RowVisit& visit)
{
    int step = SQLITE_ROW;
    const ScheduleRowView row(statement.get(), momentsOnly);
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (!visit(row))
            break;
    }
    const DbStatus status =
        step == SQLITE_ROW || step == SQLITE_DONE ? DbStatus::success() : readFailure(statement.error());
    // Ends the read even when it stopped early; SQLite refuses new bindings on a statement that
    // has been stepped and not reset.
    sqlite3_reset(statement.get());
    return status;
}

DbStatus RescheduleTransaction::visitRowsTheRuleMayMove(const QString& untilDate, const QString& untilTime,
                                                        const RowVisit& visit)
{
    DbStatus status = DbStatus::success();
    Statement* statement = reader(m_mayMove, AlarmSql::kRowsTheRuleMayMove, status);
    if (!statement)
        return status;
    statement->bind(1, untilDate);
    statement->bind(2, untilTime);
    return this->visit(*statement, false, visit);
}

// The flag momentsOnly has to match the columns that sql selects, because the row view finds its
// fields by it.
DbStatus RescheduleTransaction::visitBetween(std::unique_ptr<Statement>& statement, const char* sql,
                                             bool momentsOnly, const std::pair<QString, QString>& from,
                                             const std::pair<QString, QString>& until, const RowVisit& visit)
{
    DbStatus status = DbStatus::success();
    Statement* between = reader(statement, sql, status);
    if (!between)
        return status;
    between->bind(1, from.first);
    between->bind(2, from.second);
    between->bind(3, until.first);
    between->bind(4, until.second);
    return this->visit(*between, momentsOnly, visit);
}

DbStatus RescheduleTransaction::visitRowsBetween(const std::pair<QString, QString>& from,
                                                 const std::pair<QString, QString>& until,
                                                 const RowVisit& visit)
{
    return visitBetween(m_between, AlarmSql::kScheduleFieldsBetween, false, from, until, visit);
}

DbStatus RescheduleTransaction::visitMomentsBetween(const std::pair<QString, QString>& from,
                                                    const std::pair<QString, QString>& until,
                                                    const RowVisit& visit)
{
    return visitBetween(m_momentsBetween, AlarmSql::kMomentsBetween, true, from, until, visit);
}

// The list is bound without a copy, so ids must stay unchanged until the last row has been
// visited.
DbStatus RescheduleTransaction::visitRowsOfIds(std::string_view ids, const RowVisit& visit)
{
    DbStatus status = DbStatus::success();
    Statement* statement = reader(m_ofIds, AlarmSql::kScheduleFieldsOfIds, status);
    if (!statement)
        return status;
    statement->bindStatic(1, ids.data(), qsizetype(ids.size()));
    return this->visit(*statement, false, visit);
}

DbStatus RescheduleTransaction::setDate(qint64 id, const QString& date, const std::optional<QString>& time)
{
    Statement& update = time ? *m_setDateAndTime : *m_setDate;
    update.bind(1, date);
    if (time)
        update.bind(2, *time);
    // The ID follows the texts, so its place is 3 with a time and 2 without.
    update.bind(time ? 3 : 2, id);
    return update.run() ? DbStatus::success() : writeFailure(update.error());
}

// Writes the same texts to every row in the JSON list, for example "[3,7,12]", with one statement.
// All three arguments are bound without a copy and need to last only for this call, as run()
// clears the bindings.
DbStatus RescheduleTransaction::setDateOfIds(QByteArrayView date, std::optional<QByteArrayView> time,
                                             std::string_view ids)
{
    Statement& update = time ? *m_setDateAndTimeOfIds : *m_setDateOfIds;
    update.bindStatic(1, date.data(), date.size());
    if (time)
        update.bindStatic(2, time->data(), time->size());
    update.bindStatic(time ? 3 : 2, ids.data(), qsizetype(ids.size()));
    return update.run() ? DbStatus::success() : writeFailure(update.error());
}

DbStatus RescheduleTransaction::commit()
{
    sqlite3* db = sqliteHandle(m_connection->db());
    if (!runPlain(db, AlarmSql::commit()))
        return writeFailure(errorText(db));
    // Reached only when the commit went through; after a failed one the transaction still counts
    // as open and the destructor rolls it back.
    m_open = false;
    return DbStatus::success();
}
