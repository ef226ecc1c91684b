/*
 * Creates, checks, reads and changes the SQLite file that holds the alarms, and converts its
 * stored dates, times and codes to and from Qt values. An AlarmConnection opens a connection under
 * its own name through addConnection() and removes it when destroyed; the visiting methods borrow
 * one from the caller, while readRows() and insertRow() open their own. prepare() creates a
 * missing file or checks an existing one. Row visits run through visitQuery(), the ID list through
 * SQLite's C interface, and their failures return as a DbStatus that names the file. A FileStamp
 * ties an ID list to the file state it came from.
 */
#include "AlarmDatabase.h"

#include "alarms/core/AlarmStatements.h"

#include "platform/NumberText.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QtSql/QSqlDriver>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString nextConnectionName()
{
    // The counter is atomic and shared by the whole process, so two threads cannot get the same
    // name; Qt would replace an existing connection of that name. It returns the value before the
    // addition, hence the + 1: the first name ends in 1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tellora-alarms-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

bool isOwnerWritable(const QString& path)
{
    // access() also refuses on a read-only file system, where the permission bits alone would look
    // writable.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// What stands in the way when path names no file: nothing there, a link to nothing, a loop of
// links, or a folder on the way that cannot be searched.
QString missingFileText(const QString& path)
{
    // stat() follows links. Success here means the file turned up after the caller found it
    // absent, and the text still reports what the caller saw.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return QStringLiteral("does not exist");
    // Copied at once, because the Qt calls below may overwrite errno.
    const int error = errno;
    if (error == ELOOP)
        return QStringLiteral("is reached through a loop of symbolic links, which leads to no file");
    const QFileInfo link(path);
    if (error == ENOENT && link.isSymLink())
        return QStringLiteral("is a symbolic link to \"%1\", which does not exist").arg(link.symLinkTarget());
    if (error == ENOENT)
        return QStringLiteral("does not exist");
    return QStringLiteral("cannot be reached: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// A writer keeps the rollback journal between its writes and clears only its header at the end of
// each one: a call that rewrites much of a large file then overwrites blocks the journal already has
// instead of creating, growing and deleting the file, which costs a third of such a commit on ext4.
// The database file itself is the same either way. A file someone put in another mode (WAL) stays
// in it.
void keepJournalBetweenWrites(QSqlDatabase& db)
{
    // PERSIST belongs to the connection and is not stored in the file, so each read-write open
    // sets it again. A failure here is ignored, since the mode changes only the cost of a write.
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next()
        && query.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0)
        query.exec(QStringLiteral("PRAGMA journal_mode = PERSIST"));
}

} // namespace

// Judges by the first eight bytes alone. A writer in the middle of its commit can show the same
// bytes as a crashed one, so true means that a rollback may be due, not that it is.
bool journalIsHot(const QString& databasePath)
{
    // A journal a writer left unfinished starts with SQLite's magic number; a finished one kept
    // between writes starts with zeros, and so does one that is empty or missing.
    static constexpr char kJournalMagic[] = {char(0xd9), char(0xd5), char(0x05), char(0xf9),
                                             char(0x20), char(0xa1), char(0x63), char(0xd7)};
    QFile journal(databasePath + QStringLiteral("-journal"));
    if (!journal.open(QIODevice::ReadOnly))
        return false;
    return journal.read(sizeof kJournalMagic) == QByteArray(kJournalMagic, sizeof kJournalMagic);
}

namespace {

// Reads one PRAGMA value; on failure sets error and returns an invalid variant.
QVariant pragmaValue(QSqlDatabase& db, const QString& pragma, QString& error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA ") + pragma) || !query.next()) {
        error = sqlErrorText(query.lastError());
        if (error.isEmpty())
            error = QStringLiteral("PRAGMA %1 gave no answer").arg(pragma);
        return {};
    }
    return query.value(0);
}

// The half of check() that reads the file through SQLite. Empty on success.
QString checkContents(QSqlDatabase& db)
{
    // The order matters: the two header values come first, so a foreign file is named as such
    // before quick_check goes through the pages and before any column is looked for.
    QString error;
    const QVariant applicationId = pragmaValue(db, QStringLiteral("application_id"), error);
    if (!applicationId.isValid())
        return QStringLiteral("cannot be read: %1").arg(error);
    if (applicationId.toLongLong() != AlarmDatabase::kApplicationId)
        return QStringLiteral("is an SQLite file of another program, not a Tellora alarm database");
    const QVariant version = pragmaValue(db, QStringLiteral("user_version"), error);
    if (!version.isValid())
        return QStringLiteral("cannot be read: %1").arg(error);
    if (version.toInt() > AlarmDatabase::kSchemaVersion)
        return QStringLiteral("was written by a newer Tellora (schema version %1)").arg(version.toInt());
    // SQLite reports 0 for a file in which no version was ever set. Versions from 1 up to
    // kSchemaVersion pass.
    if (version.toInt() < 1)
        return QStringLiteral("has no schema version, not a Tellora alarm database");
    // The argument 1 stops the check at the first problem, which is enough for a one-line message.
    // A sound file answers with the single row "ok".
    const QVariant quick = pragmaValue(db, QStringLiteral("quick_check(1)"), error);
    if (!quick.isValid())
        return QStringLiteral("cannot be read: %1").arg(error);
    if (quick.toString() != QLatin1String("ok"))
        return QStringLiteral("is damaged: %1").arg(quick.toString().simplified());

    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(Alarms)")))
        return QStringLiteral("cannot be read: %1").arg(sqlErrorText(query.lastError()));
    // table_info gives no rows for a table that does not exist, so a file without Alarms fails
    // below on the first column. Extra columns are accepted.
    QSet<QString> present;
    while (query.next())
        present.insert(query.value(1).toString());
    for (const QString& column : AlarmSql::columns()) {
        if (!present.contains(column))
            return QStringLiteral("has no column %1 in table Alarms").arg(column);
    }
    return {};
}

} // namespace

QString sqlErrorText(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    return database.isEmpty() ? error.text().trimmed() : database;
}

QString AlarmDatabase::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Tellora/Tellora Alarms.db");
}

QString AlarmDatabase::failureText(const QString& failure) const
{
    // The failure is the rest of a sentence that starts with the file, so it begins with a verb,
    // as in "is a folder, not a file".
    return QStringLiteral("Alarm database \"%1\" %2").arg(m_path, failure);
}

// On failure the result is an invalid QSqlDatabase, the name is free again and the reason is in
// error, if one was given. On success the caller must drop its copies and then remove
// connectionName, as ~AlarmConnection() does.
QSqlDatabase AlarmDatabase::addConnection(const QString& connectionName, bool readOnly, QString* error) const
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // A URI with mode=rw (or ro) keeps SQLite from ever creating a file that has gone missing.
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + (readOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
    // Without QSQLITE_OPEN_URI the name above would be taken as a plain file name, mode and all.
    // The timeout lets SQLite wait that many milliseconds for another program's lock before it
    // gives up.
    QString options = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    // SQLite reads the file only when the first statement needs it, so open() can succeed on a
    // file that is no database.
    if (!db.open()) {
        if (error)
            *error = failureText(QStringLiteral("cannot be opened: %1").arg(sqlErrorText(db.lastError())));
        // The handle must be let go before removeDatabase(), or Qt warns that the connection is
        // still in use. That is also why the error text is read first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    if (!readOnly)
        keepJournalBetweenWrites(db);
    return db;
}

DbStatus AlarmDatabase::prepare() const
{
    // exists() follows links and is false for a link to nothing. The second test sends such a link
    // to check(), which explains it, instead of to create().
    if (!QFileInfo::exists(m_path) && !QFileInfo(m_path).isSymLink())
        return create();
    return check();
}

// Tests the plain file first and its contents through SQLite afterwards, and returns the first
// obstacle found. The answer holds only for the moment of the call.
DbStatus AlarmDatabase::check() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return DbStatus::failure(failureText(missingFileText(m_path)));
    if (info.isDir())
        return DbStatus::failure(failureText(QStringLiteral("is a folder, not a file")));

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return DbStatus::failure(failureText(QStringLiteral("cannot be read: %1").arg(file.errorString())));
    const QByteArray header = file.read(16);
    file.close();
    // Needs its own test, because SQLite takes an empty file for a new database.
    if (info.size() == 0)
        return DbStatus::failure(failureText(QStringLiteral("is empty (zero bytes), not a Tellora alarm database")));
    // The explicit length keeps the closing zero byte in the comparison; it is the 16th byte of
    // the header.
    if (header != QByteArray("SQLite format 3\0", 16))
        return DbStatus::failure(failureText(QStringLiteral("is not an SQLite database")));
    if (!isOwnerWritable(m_path))
        return DbStatus::failure(failureText(QStringLiteral("is read-only, so alarms cannot be rescheduled")));
    // SQLite keeps its journal beside the file a link names, so that folder must be writable.
    const QString folder = QFileInfo(info.canonicalFilePath()).absolutePath();
    if (!isOwnerWritable(folder))
        return DbStatus::failure(failureText(
            QStringLiteral("lies in the read-only folder \"%1\", so alarms cannot be rescheduled").arg(folder)));

    QString failure;
    // The second round runs only when the first failed and the journal was hot. Its result is
    // final, so a file that stays unreadable cannot keep the loop going.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The inner block closes this connection before the recovery one opens, so no lock of
            // its own can hold up the rollback.
            AlarmConnection connection(*this, true);
            if (!connection.isOpen())
                return DbStatus::failure(connection.error());
            failure = checkContents(connection.db());
        }
        // A crashed writer leaves a hot journal that a read-only connection may not roll back.
        // Rolling it back restores the last committed state, so let one read-write open do it.
        if (failure.isEmpty() || attempt > 0 || !journalIsHot(m_path))
            break;
        AlarmConnection recovery(*this, false);
        if (!recovery.isOpen())
            return DbStatus::failure(recovery.error());
        // Opening alone rolls nothing back; the first read does. The count itself is not wanted,
        // and the next round shows whether the recovery worked.
        QSqlQuery query(recovery.db());
        query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    if (!failure.isEmpty())
        return DbStatus::failure(failureText(failure));
    return DbStatus::success();
}

DbStatus AlarmDatabase::create() const
{
    const QFileInfo info(m_path);
    QDir dir = info.absoluteDir();
    if (!dir.exists()) {
        if (!QDir().mkpath(dir.absolutePath()))
            return DbStatus::failure(failureText(QStringLiteral("cannot be created: the folder cannot be made")));
        // Only a folder made just now is closed to other users; one that was already there keeps
        // its permissions.
        QFile::setPermissions(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Built under a temporary name (QTemporaryFile makes it 0600) and linked into place only when
    // complete, so a half-made file never carries the real name and an existing one is never replaced.
    QTemporaryFile temporary(dir.filePath(QStringLiteral(".Tellora Alarms.db.XXXXXX")));
    if (!temporary.open())
        return DbStatus::failure(failureText(QStringLiteral("cannot be created: %1").arg(temporary.errorString())));
    // Closing keeps the empty file under its name, and SQLite will fill it as a new database. The
    // object still deletes that name when it is destroyed.
    temporary.close();

    QString failure;
    {
        // A second AlarmDatabase on the temporary path reuses the normal way of opening, which
        // works with mode=rw because the file already exists. The block closes the connection
        // before the file gets its real name.
        const AlarmDatabase fresh(temporary.fileName(), m_busyTimeoutMs);
        AlarmConnection connection(fresh, false);
        if (!connection.isOpen())
            return DbStatus::failure(failureText(QStringLiteral("cannot be created: %1").arg(connection.error())));
        QSqlQuery query(connection.db());
        // The journal of a file made under a temporary name would keep that name: let it go.
        // Pages of 16 KiB: a call that moves on rows all over a large file then handles a quarter as
        // many pages, and its commit writes and syncs fewer, larger blocks. A file made earlier keeps
        // the page size it was made with.
        const QStringList statements = {
            QStringLiteral("PRAGMA journal_mode = DELETE"), QStringLiteral("PRAGMA page_size = %1").arg(kPageSize),
            QStringLiteral("BEGIN"), AlarmSql::createTable(), AlarmSql::createIndex(),
            QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId),
            QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion), QStringLiteral("COMMIT")};
        // The order counts. addConnection() has already chosen PERSIST, which the first statement
        // undoes; the page size can be set freely only while the file is empty; the rest is one
        // transaction. After an error COMMIT is never reached, and closing the connection rolls
        // back.
        for (const QString& statement : statements) {
            if (!query.exec(statement)) {
                failure = sqlErrorText(query.lastError());
                break;
            }
        }
    }
    if (!failure.isEmpty())
        return DbStatus::failure(failureText(QStringLiteral("cannot be created: %1").arg(failure)));

    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(info.absoluteFilePath());
    // link() refuses a name that is taken, so of two processes creating the file at once one wins
    // and the other gets EEXIST. After success the temporary name is just a second name for the
    // same file, and its removal leaves the real one in place.
    if (::link(from.constData(), to.constData()) != 0) {
        // An error other than EEXIST, such as that of a file system without hard links, falls
        // through to the rename below.
        const int error = errno;
        if (error == EEXIST)
            return check();   // another process made it meanwhile: use theirs
        // rename() would replace a link that appeared meanwhile, even a broken one: never do that.
        if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink() || !QFile::rename(temporary.fileName(), m_path))
            return DbStatus::failure(failureText(QStringLiteral("cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(error)))));
        // The rename has used up the temporary name, so nothing is left to remove.
        temporary.setAutoRemove(false);
    }
    return DbStatus::success();
}

// If reading breaks off, rows keeps what had arrived, so look at the status before using it.
DbStatus AlarmDatabase::readRows(QList<AlarmRow>& rows) const
{
    rows.clear();
    AlarmConnection connection(*this, true);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    QSqlQuery query(connection.db());
    // Forward-only spares Qt from caching the rows already passed.
    query.setForwardOnly(true);
    if (!query.exec(AlarmSql::allRowsById()))
        return DbStatus::failure(failureText(QStringLiteral("cannot be read: %1").arg(sqlErrorText(query.lastError()))));
    while (query.next()) {
        // Filled by position: allRowsById() must give the ID first and then the eight values in
        // the order in which AlarmRow declares them.
        rows.append({query.value(0).toLongLong(), query.value(1), query.value(2), query.value(3),
                     query.value(4), query.value(5), query.value(6), query.value(7), query.value(8)});
    }
    // next() is false at the end and on an error alike; only lastError() tells a full list from
    // one cut short.
    if (query.lastError().isValid())
        return DbStatus::failure(failureText(QStringLiteral("cannot be read: %1").arg(sqlErrorText(query.lastError()))));
    return DbStatus::success();
}

// The incoming row.id is not bound. It is replaced by the key SQLite assigned, and only after a
// successful insert.
DbStatus AlarmDatabase::insertRow(AlarmRow& row) const
{
    AlarmConnection connection(*this, false);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    QSqlQuery query(connection.db());
    query.prepare(AlarmSql::insertRow());
    // Bound by position, so this order must match the placeholders in AlarmSql::insertRow().
    for (const QVariant& value : {row.description, row.message, row.sound, row.program, row.frequency, row.date,
                                  row.time, row.other})
        query.addBindValue(value);
    if (!query.exec())
        return DbStatus::failure(failureText(QStringLiteral("cannot be written: %1").arg(sqlErrorText(query.lastError()))));
    row.id = query.lastInsertId().toLongLong();
    return DbStatus::success();
}

namespace {

// Runs statement with binds and hands each row to visit: column 0 as the ID when withId, the
// following columns into fields in their order.
DbStatus visitQuery(const AlarmDatabase& database, AlarmConnection& connection, const QString& statement,
                    const QVariantList& binds, bool withId, std::initializer_list<QVariant AlarmRow::*> fields,
                    const AlarmDatabase::RowVisit& visit)
{
    const auto failure = [&](const QSqlQuery& query) {
        return DbStatus::failure(
            database.failureText(QStringLiteral("cannot be read: %1").arg(sqlErrorText(query.lastError()))));
    };
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return failure(query);
    for (const QVariant& value : binds)
        query.addBindValue(value);
    if (!query.exec())
        return failure(query);
    // One row object serves the whole read. Fields not asked for keep their defaults and the
    // others are overwritten at each step, so visit must copy what it wants to keep.
    AlarmRow row;
    while (query.next()) {
        // For visitActions() the ID takes column 0, message column 1 and time column 5. The field
        // list must therefore follow the statement's column order.
        int column = 0;
        if (withId)
            row.id = query.value(column++).toLongLong();
        for (QVariant AlarmRow::*field : fields)
            row.*field = query.value(column++);
        // visit ends the read early by returning false, and that still counts as success.
        if (!visit(row))
            break;
    }
    if (query.lastError().isValid())
        return failure(query);
    return DbStatus::success();
}

} // namespace

DbStatus AlarmDatabase::visitRowsFrom(AlarmConnection& connection, const QDate& date, const QTime& time,
                                      const RowVisit& visit) const
{
    // Both limits are bound in the stored text form, whose fixed width makes text order equal to
    // time order: "09:30:00" sorts before "10:00:00".
    return visitQuery(*this, connection, AlarmSql::nextFrom(), {storedDate(date), storedTime(time)}, true,
                      {&AlarmRow::description, &AlarmRow::date, &AlarmRow::time}, visit);
}

// The visitor finds description, frequency and other at their defaults, because they are not
// fetched.
DbStatus AlarmDatabase::visitActions(AlarmConnection& connection, const RowVisit& visit) const
{
    return visitQuery(*this, connection, AlarmSql::actionsByMoment(), {}, true,
                      {&AlarmRow::message, &AlarmRow::sound, &AlarmRow::program, &AlarmRow::date, &AlarmRow::time},
                      visit);
}

DbStatus AlarmDatabase::visitDescriptions(AlarmConnection& connection, const RowVisit& visit) const
{
    return visitQuery(*this, connection, AlarmSql::descriptionsByMoment(), {}, true,
                      {&AlarmRow::description, &AlarmRow::date, &AlarmRow::time}, visit);
}

DbStatus AlarmDatabase::anyRow(AlarmConnection& connection, bool& any) const
{
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    // A query that runs but gives no row counts as a failure too, and any then keeps its old
    // value.
    if (!query.exec(AlarmSql::anyRow()) || !query.next())
        return DbStatus::failure(failureText(QStringLiteral("cannot be read: %1").arg(sqlErrorText(query.lastError()))));
    any = query.value(0).toBool();
    return DbStatus::success();
}

namespace {

// Runs a statement that returns no rows (or whose rows are not wanted) on SQLite's own interface.
bool runPlain(sqlite3* db, const char* sql)
{
    // No message pointer is passed, so a caller that wants the text must take it from
    // sqlite3_errmsg() before its next call on db.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

// On success ids and stamp describe the same state of the file, because both are read within one
// read transaction. The stamp may still be invalid beside a good list, as for a WAL file; that is
// no error. On failure both are cleared.
DbStatus AlarmDatabase::listedIds(AlarmConnection& connection, std::vector<qint64>& ids, FileStamp& stamp) const
{
    ids.clear();
    stamp = FileStamp();
    const auto failure = [this](const QString& text) {
        return DbStatus::failure(failureText(QStringLiteral("cannot be read: %1").arg(text)));
    };
    // Through SQLite's own interface: at a million rows Qt's per-row cost would be most of the read.
    sqlite3* db = sqliteHandle(connection.db());
    if (!db)
        return failure(QStringLiteral("not an SQLite connection"));
    if (!runPlain(db, AlarmSql::kBeginRead))
        return failure(QString::fromUtf8(sqlite3_errmsg(db)).trimmed());
    sqlite3_stmt* statement = nullptr;
    // step also carries the result of preparing, so a statement that cannot be prepared skips the
    // loop and goes through the same clean-up. Only SQLITE_DONE means the list is complete.
    int step = sqlite3_prepare_v2(db, AlarmSql::kListedIds, -1, &statement, nullptr);
    if (step == SQLITE_OK) {
        // The first step takes the read lock; the stamp read under it is the state the IDs come from.
        step = sqlite3_step(statement);
        stamp = fileStamp(connection.db(), m_path);
        for (; step == SQLITE_ROW; step = sqlite3_step(statement))
            ids.push_back(sqlite3_column_int64(statement, 0));
    }
    // Copied before the two calls below, which can replace the connection's message.
    const QString error = QString::fromUtf8(sqlite3_errmsg(db)).trimmed();
    sqlite3_finalize(statement);
    // Needed after a failure as well: an open transaction would keep its read lock and hold up
    // writers.
    runPlain(db, AlarmSql::kEndRead);
    if (step != SQLITE_DONE) {
        ids.clear();
        stamp = FileStamp();
        return failure(error);
    }
    return DbStatus::success();
}

// Takes the stamp under a read lock, as listedIds() does, so the two can be compared. Any failure
// gives an invalid stamp and no error text.
FileStamp AlarmDatabase::currentStamp(AlarmConnection& connection) const
{
    sqlite3* db = sqliteHandle(connection.db());
    if (!db || !runPlain(db, AlarmSql::kBeginRead))
        return FileStamp();
    FileStamp stamp;
    sqlite3_stmt* statement = nullptr;
    // The stamp is taken only after a row has arrived, for by then the read lock is held and no
    // other process can be changing the header.
    if (sqlite3_prepare_v2(db, AlarmSql::kTakeReadLock, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        stamp = fileStamp(connection.db(), m_path);
    sqlite3_finalize(statement);
    runPlain(db, AlarmSql::kEndRead);
    return stamp;
}

DbStatus AlarmDatabase::visitListedRows(AlarmConnection& connection, qint64 first, qint64 last,
                                        const RowVisit& visit) const
{
    return visitQuery(*this, connection, AlarmSql::listedRowsBetween(), {first, last}, true,
                      {&AlarmRow::description, &AlarmRow::date, &AlarmRow::time}, visit);
}

DbStatus AlarmDatabase::deleteRow(AlarmConnection& connection, qint64 id) const
{
    QSqlQuery query(connection.db());
    // The comma operator puts the binding between prepare() and exec() inside one condition; if
    // prepare() fails, both are skipped. An ID that matches no row is not an error.
    if (!query.prepare(AlarmSql::deleteRow()) || (query.addBindValue(id), !query.exec()))
        return DbStatus::failure(failureText(QStringLiteral("cannot be written: %1").arg(sqlErrorText(query.lastError()))));
    return DbStatus::success();
}

std::unique_ptr<QSqlTableModel> AlarmDatabase::tableModel(AlarmConnection& connection)
{
    // The model works on the caller's connection and must be destroyed before it. With a closed
    // connection the caller still gets a model, not a null pointer.
    auto model = std::make_unique<QSqlTableModel>(nullptr, connection.isOpen() ? connection.db() : QSqlDatabase());
    // Edits stay in the model until submitAll(), so moving to another row writes nothing.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->setTable(AlarmSql::tableName());
    // fieldIndex() needs the columns that setTable() has loaded, so the order is fixed. setSort()
    // fetches nothing; the rows come with the caller's select().
    model->setSort(model->fieldIndex(QStringLiteral("ID")), Qt::AscendingOrder);
    return model;
}

QList<qint64> AlarmDatabase::missingIds(AlarmConnection& connection, const QList<qint64>& ids)
{
    QList<qint64> missing;
    if (!connection.isOpen())
        return missing;
    QSqlQuery query(connection.db());
    query.prepare(AlarmSql::rowExists());
    for (const qint64 id : ids) {
        query.addBindValue(id);
        // An ID counts as missing only if the query ran, found no row and reported no error. A
        // locked file thus does not make an existing alarm look deleted.
        if (query.exec() && !query.next() && !query.lastError().isValid())
            missing.append(id);
        // Resets the statement, so that it holds no read lock once its answer is known.
        query.finish();
    }
    return missing;
}

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver decides what the variant holds. Without the test of the type name, the cast below
    // would misread another driver's handle.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant contains the pointer, so constData() points to a pointer. The Qt connection
    // keeps ownership: do not close the handle, and do not use it after db is closed.
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Names a state of the file by device, inode and change counter, which a commit in
// rollback-journal mode raises. Call it with the read lock held, as listedIds() and currentStamp()
// do. Every early return gives an invalid stamp.
FileStamp fileStamp(QSqlDatabase& db, const QString& path)
{
    FileStamp stamp;
    sqlite3* connection = sqliteHandle(db);
    sqlite3_file* file = nullptr;
    // Uses the file SQLite already has open. Opening and closing it separately would drop the
    // POSIX locks this process holds on it, SQLite's own among them.
    if (!connection || sqlite3_file_control(connection, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || !file->pMethods)
        return stamp;
    // 28 bytes reach exactly to the end of the change counter. A WAL file is turned away below
    // because its commits need not raise that counter.
    unsigned char header[28] = {};
    if (file->pMethods->xRead(file, header, int(sizeof header), 0) != SQLITE_OK)
        return stamp;
    // Bytes 18 and 19 are 1 in rollback-journal mode; bytes 24 to 27 hold the change counter.
    if (header[18] != 1 || header[19] != 1)
        return stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return stamp;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    // Stored with the highest byte first: the bytes 0, 0, 1, 2 give 258. The casts come before the
    // shifts so that a high first byte does not overflow a signed int.
    stamp.changeCounter = (quint32(header[24]) << 24) | (quint32(header[25]) << 16) | (quint32(header[26]) << 8)
                          | quint32(header[27]);
    stamp.valid = true;
    return stamp;
}

AlarmConnection::AlarmConnection(const AlarmDatabase& database, bool readOnly)
    : m_name(nextConnectionName())
{
    // A failed open does not throw; the reason stays in m_error, and the methods above test
    // isOpen() before they use db().
    m_db = database.addConnection(m_name, readOnly, &m_error);
}

AlarmConnection::~AlarmConnection()
{
    // After a failed open m_db is invalid and addConnection() has already removed the name.
    // Otherwise the member is cleared first, since Qt expects no copy to be left at removal.
    // Queries must be gone too, which is why the methods above declare them after the connection.
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

QString storedDate(const QDate& date)
{
    // An invalid date gives an empty text, which readStoredDate() reads as no date.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString storedTime(const QTime& time)
{
    // Fractions of a second are dropped: 07:05:09.900 is stored as "07:05:09".
    return time.toString(QStringLiteral("HH:mm:ss"));
}

namespace {

// Reads count decimal digits at text[from...]; -1 when any is not a digit.
int digitsAt(const QString& text, qsizetype from, int count)
{
    // The caller must have checked the length, as nothing here tests the range. Only ASCII digits
    // count, so a sign or a blank gives -1; "07" gives 7.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[from + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

// Hand-rolled rather than QDate::fromString: the scheduler reads every row on every call.
std::optional<QDate> readStoredDate(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    // Tested first so that digitsAt() stays inside the text: the year lies at 0 to 3, the month at
    // 5 and 6, the day at 8 and 9.
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    // Catches the -1 of digitsAt() and days the calendar lacks, such as 30 February.
    if (year < 1 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

std::optional<QTime> readStoredTime(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    // Seconds may be left out: "07:30" reads as 07:30:00. Single-digit hours such as "7:30" are
    // refused.
    if ((text.size() != 8 && text.size() != 5) || text[2] != QLatin1Char(':'))
        return std::nullopt;
    const int hour = digitsAt(text, 0, 2);
    const int minute = digitsAt(text, 3, 2);
    int second = 0;
    if (text.size() == 8) {
        if (text[5] != QLatin1Char(':'))
            return std::nullopt;
        second = digitsAt(text, 6, 2);
    }
    // Hours end at 23, so "24:00" is refused rather than moved to the next day.
    if (hour < 0 || minute < 0 || second < 0 || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    return QTime(hour, minute, second);
}

std::optional<QDateTime> alarmMoment(const QVariant& date, const QVariant& time, LocalTime& local)
{
    const auto day = readStoredDate(date);
    const auto clock = readStoredTime(time);
    if (!day || !clock)
        return std::nullopt;
    // A date and time that are each readable may still give no valid moment; the caller then sees
    // the same empty result as for unreadable text.
    const QDateTime moment = local.moment(*day, *clock);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

std::optional<QDateTime> alarmMoment(const QVariant& date, const QVariant& time)
{
    // Made anew for each call; code that goes through many rows can pass one of its own to the
    // other overload.
    LocalTime local;
    return alarmMoment(date, time, local);
}

std::optional<int> otherNumber(const QVariant& other)
{
    if (other.isNull() || !other.canConvert<QString>())
        return std::nullopt;
    const double value = numberInText(other.toString());
    // Must come before the cast, since converting NaN or a double outside the range of int is
    // undefined. Even 32767.5 is refused, not cut down to fit.
    if (!std::isfinite(value) || value < -32768.0 || value > 32767.0)
        return std::nullopt;
    // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

bool weekdayFlag(const QString& dayList, int weekday)
{
    // The flags sit at every second character: weekday 1 at index 0, weekday 7 at index 12. In
    // "1,0,1" weekday 3 reads index 4 and is set, while weekday 4 would need index 6, past the
    // end, and counts as not set.
    const qsizetype index = 2 * qsizetype(weekday) - 2;
    if (weekday < 1 || weekday > 7 || index >= dayList.size())
        return false;
    const QChar flag = dayList[index];
    // Any digit from 1 to 9 counts as set; the characters between the flags are not checked.
    return flag >= QLatin1Char('1') && flag <= QLatin1Char('9');
}

std::optional<Frequency> frequencyOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    qlonglong code = -1;
    bool ok = false;
    // SQLite can return a value of any type from a column, so the type decides how it is read: 2,
    // 2.0 and the text "2" all give code 2. A blob leaves ok false and yields nothing.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        code = value.toLongLong(&ok);
        break;
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Only whole numbers pass, so 2.5 is refused. The limit of 10 just keeps the cast in
        // range; the exact limits are tested at the end.
        ok = std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 10.0;
        code = ok ? static_cast<qlonglong>(number) : -1;
        break;
    }
    case QMetaType::QString:
        // Stricter than the case above: the text "2.0" is not an integer and is refused.
        code = value.toString().toLongLong(&ok);
        break;
    default:
        break;
    }
    if (!ok || code < 0 || code > 4)
        return std::nullopt;
    return static_cast<Frequency>(code);
}

bool heldAsText(const QVariant& value)
{
    // The type decides, not the content: the text "2" is true, the integer 2 is false.
    return value.typeId() == QMetaType::QString;
}

bool actionPresent(const QVariant& value)
{
    // The same rule as Alarm's has methods: null and empty text mean no action, while a single
    // blank counts as one.
    return !value.isNull() && !value.toString().isEmpty();
}
