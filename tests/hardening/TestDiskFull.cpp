/*
 * Fills a small tmpfs of its own around an alarm database of 4000 rows and checks that both
 * rescheduling calls fail there without changing the file. A hash and the row texts taken
 * beforehand are what every later state is compared with. Removing the filler file then lets the
 * same scheduler object succeed, so the failed calls must leave nothing behind that blocks a
 * retry. Without the right to mount, the test is skipped.
 */
#include "alarms/AlarmFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QtTest>

namespace {

// A small tmpfs of its own, unmounted again however the test ends.
struct SmallDisk
{
    // The destructor's body runs before its members are destroyed, so the tmpfs is unmounted by
    // the time QTemporaryDir removes this folder.
    QTemporaryDir mountPoint;
    bool mounted = false;

    bool mount(const QString& size)
    {
        QProcess process;
        process.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                QStringLiteral("size=%1,mode=0700").arg(size), QStringLiteral("tmpfs"),
                                                mountPoint.path()});
        // Stays false when mount cannot be started, times out, crashes or returns an error, and
        // the destructor then runs no umount.
        mounted = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
                  && process.exitCode() == 0;
        return mounted;
    }

    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {mountPoint.path()});
    }
};

// Each row becomes id, description, frequency, date, time, other, in that order; the test picks
// the date at index 3 and the time at index 4.
QList<QStringList> rowTexts(const AlarmDatabase& database)
{
    QList<AlarmRow> rows;
    database.readRows(rows);
    QList<QStringList> texts;
    for (const AlarmRow& row : rows)
        texts.append({QString::number(row.id), row.description.toString(), row.frequency.toString(),
                      row.date.toString(), row.time.toString(), row.other.toString()});
    return texts;
}

} // namespace

// The alarm file on a disk that fills up while the alarms are rescheduled.
class TestDiskFull : public QObject
{
    Q_OBJECT

private slots:
    void rescheduleOnFullDiskKeepsTheEarlierState();
};

void TestDiskFull::rescheduleOnFullDiskKeepsTheEarlierState()
{
    SmallDisk disk;
    if (!disk.mount(QStringLiteral("2m")))
        QSKIP("mounting a tmpfs is not permitted here (needs root)");

    const QString path = disk.mountPoint.filePath(QStringLiteral("Tellora Alarms.db"));
    const AlarmDatabase database(path, 200);
    QVERIFY(database.prepare().ok());
    {
        AlarmConnection connection(database);
        QSqlQuery query(connection.db());
        // One transaction around all the inserts; otherwise SQLite would commit each of the 4000
        // rows on its own.
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        query.prepare(QStringLiteral("INSERT INTO Alarms (Description, Frequency, Date, Time, Other) VALUES (?, 1, ?, ?, ?)"));
        for (int i = 0; i < 4000; ++i) {
            query.addBindValue(QStringLiteral("Hourly alarm number %1 with a longer description").arg(i));
            query.addBindValue(QStringLiteral("2024-03-01"));
            // The minute is padded to two digits and repeated in Other: i = 61 gives "09:01:00"
            // and "1".
            query.addBindValue(QStringLiteral("09:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
            query.addBindValue(QString::number(i % 60));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }
    QVERIFY(QFileInfo(path).size() > 256 * 1024);

    // Fill the disk, then give back a little: far less than rescheduling every row needs.
    const QString fillerPath = disk.mountPoint.filePath(QStringLiteral("filler"));
    {
        QFile filler(fillerPath);
        // Unbuffered, so a full disk shows up as a short or failed write() in the loop and not
        // later, when a buffer is flushed.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(64 * 1024, 'f');
        // The bound of 1000 blocks is 62.5 MB, far beyond the 2 MB disk, so it is normally the
        // failing write that ends the loop.
        for (int i = 0; i < 1000 && filler.write(block) == block.size(); ++i) {
        }
        filler.close();
        QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - 16 * 1024)));
    }

    const QByteArray hashBefore = fileHash(path);
    const QList<QStringList> rowsBefore = rowTexts(database);
    // Guards the later comparisons: two empty lists would also be equal.
    QCOMPARE(rowsBefore.size(), 4000);

    // Every row lies on 2024-03-01 between 09:00 and 09:59, so at this time all 4000 are overdue
    // and need a new date.
    FakeClock clock(QDateTime(QDate(2024, 3, 14), QTime(10, 30)));
    FakeSoundOutput sound;
    ClipPlayer player(sound);
    FakeMessageBoxes boxes;
    FakeShell shell;
    AlarmScheduler scheduler(database, clock, player, boxes, shell);

    // The second round starts from whatever the first failure left, so it also covers a repeated
    // failure.
    for (const bool viaFind : {false, true}) {
        const DbStatus status = viaFind ? scheduler.FindNextAlarm() : scheduler.RescheduleAlarms();
        QVERIFY(!status.ok());
        QVERIFY2(status.message().contains(path), qPrintable(status.message()));
        QVERIFY2(status.message().contains(QStringLiteral("full")), qPrintable(status.message()));
        QVERIFY(!status.message().contains(QLatin1Char('\n')));
        QCOMPARE(fileHash(path), hashBefore);
        QCOMPARE(rowTexts(database), rowsBefore);
    }
    // No next alarm may be announced from dates that could not be saved.
    QVERIFY(scheduler.nextAlarm().NextAlarmDescription.isEmpty());
    {
        AlarmConnection connection(database, true);
        QSqlQuery query(connection.db());
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
    }
    QVERIFY(database.check().ok());

    // With room again, the same call goes through.
    QVERIFY(QFile::remove(fillerPath));
    const DbStatus status = scheduler.FindNextAlarm();
    QVERIFY2(status.ok(), qPrintable(status.message()));
    const QList<QStringList> rowsAfter = rowTexts(database);
    // The first row rings at minute 0. At 10:30 the 10:00 turn has passed, so its next one is
    // 11:00 on the same day.
    QCOMPARE(rowsAfter.first().at(3), QStringLiteral("2024-03-14"));
    QCOMPARE(rowsAfter.first().at(4), QStringLiteral("11:00:00"));
}

QTEST_MAIN(TestDiskFull)
#include "TestDiskFull.moc"
