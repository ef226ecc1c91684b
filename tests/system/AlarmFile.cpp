/*
 * Runs one SQL statement at a time on an SQLite alarm file over a named connection that lives only
 * for the call, and builds the row insert on top of that.
 */
#include "AlarmFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

std::optional<QVariant> onAlarmFile(const QString& path, const QString& sql, const QVariantList& values)
{
    const QString name = QStringLiteral("system-test-alarm-file");
    std::optional<QVariant> result;
    {
        // The block ends the lives of db and query before removeDatabase is called, which requires
        // that nothing still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Options only take effect when set before opening; this one waits up to 5000 ms for
        // another connection's lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(sql);
            for (const QVariant& v : values)
                query.addBindValue(v);
            // A statement without rows, such as an INSERT, still sets result, to an invalid value,
            // so has_value() means success.
            if (query.exec())
                result = query.next() ? query.value(0) : QVariant();
            else
                qWarning("%s", qPrintable(query.lastError().text()));
        } else {
            qWarning("%s", qPrintable(db.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

bool addAlarmRow(const QString& path, const AlarmRow& row)
{
    // Text left unset is stored empty, not null: a null Other makes the program pass the row over.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    return onAlarmFile(
               path,
               QStringLiteral("INSERT INTO Alarms (Description, Message, Sound, Program, Frequency, Date, "
                              "Time, Other) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {text(row.description), text(row.message), text(row.sound), text(row.program), row.frequency,
                row.moment.date().toString(Qt::ISODate),
                row.moment.time().toString(QStringLiteral("HH:mm:ss")), text(row.other)})
        .has_value();
}
