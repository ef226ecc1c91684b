/*
 * Gives alarm tests a complete scheduler on a real database file, with the clock, sound, message
 * boxes, shell and tray replaced by fakes. Constructing the fixture prepares the database; tests
 * then add rows, run the scheduler and look at the rows or the log.
 */
#pragma once

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "fakes/EventLog.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/tray/TrayIcon.h"
#include "program/TrayToolTip.h"
#include "speech/ClipPlayer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A scheduler over a real alarm file in a temporary folder, with every seam faked and one shared log.
// The file's bytes as one hash, to show a file was left exactly as it was.
inline QByteArray fileHash(const QString& path)
{
    QFile file(path);
    // A SHA-256 digest is 32 raw bytes, so this short text cannot equal one, and a file that has
    // vanished does not compare as unchanged.
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

struct AlarmFixture
{
    // Declared first so that it is destroyed last, after the database whose file lies in it. The
    // members below likewise follow the things they are built from.
    QTemporaryDir dir;
    AlarmDatabase database{dir.filePath(QStringLiteral("Tellora Alarms.db")), 500};
    FakeClock clock;
    EventLog log;
    FakeSoundOutput sound{&log};
    ClipPlayer player{sound};
    FakeMessageBoxes boxes{&log};
    FakeShell shell{&log};
    FakeTrayService trayService;
    TrayIcon tray{trayService};
    AlarmScheduler scheduler{database, clock, player, boxes, shell};
    // The tooltip follows the scheduler's announcements as it does in the program.
    TrayToolTip tip{tray};

    AlarmFixture()
    {
        // The callback holds this, so the fixture must stay at one address.
        scheduler.nextAlarmChanged = [this](const NextAlarm& next) { tip.nextAlarmChanged(next.NextAlarmDescription); };
        const DbStatus status = database.prepare();
        // A QVERIFY here would only leave the constructor, so the whole run is stopped instead.
        if (!status)
            qFatal("%s", qPrintable(status.message()));
    }

    // The fields are QVariants so that a test can store nulls or odd types.
    qint64 add(const QVariant& description, const QVariant& frequency, const QVariant& date, const QVariant& time,
               const QVariant& other = QStringLiteral("1,1,1,1,1,1,1,"), const QVariant& message = {},
               const QVariant& soundFile = {}, const QVariant& program = {})
    {
        AlarmRow row;
        row.description = description;
        row.frequency = frequency;
        row.date = date;
        row.time = time;
        row.other = other;
        row.message = message;
        row.sound = soundFile;
        row.program = program;
        const DbStatus status = database.insertRow(row);
        if (!status)
            qFatal("%s", qPrintable(status.message()));
        return row.id;
    }

    AlarmRow row(qint64 id) const
    {
        QList<AlarmRow> rows;
        database.readRows(rows);
        for (const AlarmRow& r : rows) {
            if (r.id == id)
                return r;
        }
        // An unknown id yields a default row, not a failure.
        return {};
    }

    void exec(const QString& sql)
    {
        // Declared before the query, so the query is destroyed first.
        AlarmConnection connection(database);
        QSqlQuery query(connection.db());
        if (!query.exec(sql))
            qFatal("%s", qPrintable(sql));
    }
};
