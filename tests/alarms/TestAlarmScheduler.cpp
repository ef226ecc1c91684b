/*
 * Checks how recurring alarms are moved on, how the next alarm is picked and how a due alarm is
 * carried out. A test that needs a scheduler builds its own AlarmFixture, so no rows, clock time
 * or logged events carry over to the next test. The usual path is to add rows, set the clock, let
 * RescheduleAlarms or FindNextAlarm work on the table, then set the clock to the alarm's moment
 * and call FireDueAlarm. Results are read from the stored row, the scheduler's next alarm, the
 * tooltip and the event log. FireDueAlarm works on the alarm a previous search found, so the order
 * of these calls matters.
 */
#include "AlarmFixture.h"

#include <QTimeZone>
#include <QtTest>

namespace {

// The result is in local time, so its UTC offset depends on the zone the tests run in. The
// milliseconds matter because several tests sit just inside or just past the one-second limit at
// which an alarm counts as past.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot whose name ends in _data fills the
// table for the slot of the same name without that ending.
class TestAlarmScheduler : public QObject
{
    Q_OBJECT

private slots:
    // The test slot runs once for each row its _data slot makes. Renaming one of the pair without
    // the other breaks the link, and QFETCH then finds no data.
    void reschedule_data();
    void reschedule();
    void rescheduleKeepsTableOrderAndOtherFields();
    void refusedWriteLeavesTheFileAsItWas_data();
    void refusedWriteLeavesTheFileAsItWas();
    void emptyTable();
    void allPastOnceOnly();
    void findsFirstAheadInMomentOrder();
    void nextAlarmText_data();
    void nextAlarmText();
    void tooltipLeftAloneInOtherModes();
    void actionOrder();
    void titleFromFoundDescription();
    void emptyActionsStillReschedule();
    void program_data();
    void program();
    void alarmsOfOneMinute_data();
    void alarmsOfOneMinute();
    void endingStopsTheAlarm_data();
    void endingStopsTheAlarm();
    void firedInItsFirstSecondIsNotChosenAgain();
    void deletedDueAlarmCarriesOutNothing();
    void zeroDateFiresNothing();
    void badRows_data();
    void badRows();
    void hugeDescription();
};

// The values streamed into a row must follow the order and types of the columns added here; plain
// string literals are turned into QString by Qt Test.
void TestAlarmScheduler::reschedule_data()
{
    QTest::addColumn<QVariant>("frequency");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("newDate");
    QTest::addColumn<QString>("newTime");

    // For hourly alarms Other is a minute offset from the start of the current hour, and the
    // stored date and time are not used. At 10:50 an offset of 45 gives 10:45, which is behind, so
    // one hour is added to reach 11:45; at 10:30 the same 10:45 is still ahead and is kept.
    QTest::newRow("hourly 45 at 10:50") << QVariant(1) << "2024-01-01" << "00:00:00" << "45"
                                       << at(2024, 3, 14, 10, 50) << "2024-03-14" << "11:45:00";
    QTest::newRow("hourly 45 at 10:30") << QVariant(1) << "2024-01-01" << "00:00:00" << "45"
                                       << at(2024, 3, 14, 10, 30) << "2024-03-14" << "10:45:00";
    QTest::newRow("hourly 45 at 23:50") << QVariant(1) << "2024-01-01" << "00:00:00" << "45"
                                       << at(2024, 3, 14, 23, 50) << "2024-03-15" << "00:45:00";
    // This row and the next fix the limit: an alarm is past only when a whole second or more has
    // gone by. At 10:45:00.999 the 10:45:00 alarm still stands, while at 10:45:01 it moves to
    // 11:45.
    QTest::newRow("hourly, 999 ms late is not before") << QVariant(1) << "2024-01-01" << "00:00:00" << "45"
                                                      << at(2024, 3, 14, 10, 45, 0, 999) << "2024-03-14" << "10:45:00";
    QTest::newRow("hourly, one second late is before") << QVariant(1) << "2024-01-01" << "00:00:00" << "45"
                                                      << at(2024, 3, 14, 10, 45, 1) << "2024-03-14" << "11:45:00";
    // A fraction in Other is accepted and not refused, and 44.5 must come out as 44, not 45.
    QTest::newRow("hourly 44.5 rounds to 44") << QVariant(1) << "2024-01-01" << "00:00:00" << "44.5"
                                             << at(2024, 3, 14, 10, 0) << "2024-03-14" << "10:44:00";
    // Offsets above 59 are not cut to the hour: 10:00 plus 90 minutes is 11:30.
    QTest::newRow("hourly 90 carries into the next hour") << QVariant(1) << "2024-01-01" << "00:00:00" << "90"
                                                         << at(2024, 3, 14, 10, 0) << "2024-03-14" << "11:30:00";
    // The carry has to change the date as well as the time: 23:00 plus 120 minutes is 01:00 on 15
    // March.
    QTest::newRow("hourly 120 at 23:10 falls on the next day") << QVariant(1) << "2024-01-01" << "00:00:00"
                                                              << "120" << at(2024, 3, 14, 23, 10) << "2024-03-15"
                                                              << "01:00:00";
    // A frequency stored as text has to work like the number, since the column may hold either.
    QTest::newRow("hourly text frequency \"1\"") << QVariant(QStringLiteral("1")) << "2024-01-01" << "00:00:00"
                                                << "45" << at(2024, 3, 14, 10, 50) << "2024-03-14" << "11:45:00";
    // One added hour is not enough here. 10:00 minus 90 minutes is 08:30, and hours are added
    // until the result is no longer behind 10:50: 09:30 and 10:30 are too early, so it ends at
    // 11:30.
    QTest::newRow("hourly -90 never stays behind") << QVariant(1) << "2024-01-01" << "00:00:00" << "-90"
                                                  << at(2024, 3, 14, 10, 50) << "2024-03-14" << "11:30:00";

    // The list in Other holds one flag per weekday, starting with Sunday. On Friday 15 March the
    // 09:00 alarm is 30 seconds behind, Saturday and Sunday are 0, and so Monday 18 March is the
    // next day that fits.
    QTest::newRow("daily Mon-Fri on Friday 9:00:30") << QVariant(2) << "2024-03-15" << "09:00:00"
                                                    << "0,1,1,1,1,1,0," << at(2024, 3, 15, 9, 0, 30)
                                                    << "2024-03-18" << "09:00:00";
    // Lists are accepted with or without the closing comma, and both forms must give the same day.
    QTest::newRow("daily list without final comma") << QVariant(2) << "2024-03-15" << "09:00:00"
                                                   << "0,1,1,1,1,1,0" << at(2024, 3, 15, 9, 0, 30) << "2024-03-18"
                                                   << "09:00:00";
    QTest::newRow("daily later today") << QVariant(2) << "2024-03-01" << "18:00:00" << "1,1,1,1,1,1,1,"
                                      << at(2024, 3, 15, 9, 0) << "2024-03-15" << "18:00:00";
    // Only the first flag is set, and the answer is Sunday 17 March, which pins the list's first
    // place to Sunday.
    QTest::newRow("daily Sundays only") << QVariant(2) << "2024-03-01" << "07:00:00" << "1,0,0,0,0,0,0,"
                                       << at(2024, 3, 15, 9, 0) << "2024-03-17" << "07:00:00";
    // With no day switched on there is no next date to find. The search must end and leave the old
    // date in place, even though it is in the past.
    QTest::newRow("daily every day off keeps its date") << QVariant(2) << "2024-03-01" << "07:00:00"
                                                       << "0,0,0,0,0,0,0," << at(2024, 3, 15, 9, 0) << "2024-03-01"
                                                       << "07:00:00";
    // At 09:00:30 an alarm for 09:00:40 is still ahead today; comparing only hours and minutes
    // would not tell it from one already gone.
    QTest::newRow("daily with seconds used to the second") << QVariant(2) << "2024-03-01" << "09:00:40"
                                                          << "1,1,1,1,1,1,1," << at(2024, 3, 15, 9, 0, 30)
                                                          << "2024-03-15" << "09:00:40";

    // Weekly alarms keep the weekday of their stored date: 13 March 2024 is a Wednesday, so on
    // Thursday the next one is 20 March.
    QTest::newRow("weekly Wednesday on Thursday") << QVariant(3) << "2024-03-13" << "08:15:00" << ""
                                                 << at(2024, 3, 14, 12, 0) << "2024-03-20" << "08:15:00";
    // 3 January 2001 was also a Wednesday. More than 23 years of missed weeks have to be made up
    // in one call, landing on the first Wednesday ahead and not one week after the old date.
    QTest::newRow("weekly, years behind") << QVariant(3) << "2001-01-03" << "08:15:00" << ""
                                         << at(2024, 3, 14, 12, 0) << "2024-03-20" << "08:15:00";
    QTest::newRow("weekly ahead stays") << QVariant(3) << "2024-03-20" << "08:15:00" << ""
                                       << at(2024, 3, 14, 12, 0) << "2024-03-20" << "08:15:00";

    // For monthly alarms Other is a day counted from the start of the current month, and it may
    // run over the month's end. April has 30 days, so day 31 falls on 1 May.
    QTest::newRow("monthly 31 on 15 April") << QVariant(4) << "2024-03-31" << "09:00:00" << "31"
                                           << at(2024, 4, 15, 12, 0) << "2024-05-01" << "09:00:00";
    QTest::newRow("monthly 31 after the 1 May run") << QVariant(4) << "2024-05-01" << "09:00:00" << "31"
                                                   << at(2024, 5, 1, 9, 1) << "2024-05-31" << "09:00:00";
    // Day 31 of May is one minute behind, so a month is added to that date. Adding a month stops
    // at the last day of a shorter month, which gives 30 June and not 1 July.
    QTest::newRow("monthly 31 after the 31 May run") << QVariant(4) << "2024-05-31" << "09:00:00" << "31"
                                                    << at(2024, 5, 31, 9, 1) << "2024-06-30" << "09:00:00";
    // Counting starts again from the current month, so day 31 of June is 1 July. The alarm
    // therefore comes on two days in a row, 30 June and 1 July, and a change to the month rule
    // must keep this result.
    QTest::newRow("monthly 31 after the 30 June run") << QVariant(4) << "2024-06-30" << "09:00:00" << "31"
                                                     << at(2024, 6, 30, 9, 1) << "2024-07-01" << "09:00:00";
    // The same added month ends at 28 February, since 1998 is not a leap year.
    QTest::newRow("monthly 31 after 31 January 1998") << QVariant(4) << "1998-01-31" << "09:00:00" << "31"
                                                     << at(1998, 1, 31, 9, 1) << "1998-02-28" << "09:00:00";
    // Day 0 of April is 31 March, which is behind 15 April; one month later, held to April's
    // length, is 30 April.
    QTest::newRow("monthly day 0 is the month before's last") << QVariant(4) << "2024-01-01" << "09:00:00" << "0"
                                                             << at(2024, 4, 15, 12, 0) << "2024-04-30"
                                                             << "09:00:00";
    // Counting back from day 0, which is 31 March, day -5 is 26 March; adding a month gives 26
    // April.
    QTest::newRow("monthly day -5") << QVariant(4) << "2024-01-01" << "09:00:00" << "-5" << at(2024, 4, 15, 12, 0)
                                   << "2024-04-26" << "09:00:00";

    // A one-time alarm stays in the past however old it is, and its Other field has no effect even
    // when it holds a full day list.
    QTest::newRow("once never changes") << QVariant(0) << "2020-01-01" << "09:00:00" << "1,1,1,1,1,1,1,"
                                       << at(2024, 3, 14, 12, 0) << "2020-01-01" << "09:00:00";
}

// Checks the row as stored in the table, not the scheduler's answer. Other must come back
// unchanged because it is the rule from which later moments are worked out.
void TestAlarmScheduler::reschedule()
{
    QFETCH(QVariant, frequency);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, other);
    QFETCH(QDateTime, now);
    QFETCH(QString, newDate);
    QFETCH(QString, newTime);

    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("A"), frequency, date, time, other);
    f.clock.set(now);
    QVERIFY(f.scheduler.RescheduleAlarms().ok());
    const AlarmRow row = f.row(id);
    QCOMPARE(row.date.toString(), newDate);
    QCOMPARE(row.time.toString(), newTime);
    QCOMPARE(row.other.toString(), other);
}

// Moving a row on may change only its date and time. With Other at 15 and the clock at 10:20,
// 10:15 is behind, so 11:15 is stored along with today's date.
void TestAlarmScheduler::rescheduleKeepsTableOrderAndOtherFields()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Tea"), 1, QStringLiteral("2024-01-01"), QStringLiteral("00:00:00"),
                            QStringLiteral("15"), QStringLiteral("Brew"), QStringLiteral("/s.wav"),
                            QStringLiteral("/bin/true"));
    f.clock.set(at(2024, 3, 14, 10, 20));
    QVERIFY(f.scheduler.RescheduleAlarms().ok());
    const AlarmRow row = f.row(id);
    QCOMPARE(row.description.toString(), QStringLiteral("Tea"));
    QCOMPARE(row.message.toString(), QStringLiteral("Brew"));
    QCOMPARE(row.sound.toString(), QStringLiteral("/s.wav"));
    QCOMPARE(row.program.toString(), QStringLiteral("/bin/true"));
    QCOMPARE(row.frequency.toInt(), 1);
    QCOMPARE(row.date.toString(), QStringLiteral("2024-03-14"));
    QCOMPARE(row.time.toString(), QStringLiteral("11:15:00"));
}

void TestAlarmScheduler::refusedWriteLeavesTheFileAsItWas_data()
{
    // The date is a QVariant so that the same text can be stored once as a string and once as a
    // blob, which sends the refused row down a different way of writing.
    QTest::addColumn<QVariant>("refusedDate");
    // Rows with the same fields are moved on together; a Date held as a blob is moved on alone.
    QTest::newRow("refused among rows moved together") << QVariant(QStringLiteral("2024-03-14"));
    QTest::newRow("refused as a row moved alone") << QVariant(QByteArray("2024-03-14"));
}

// One reschedule is one transaction: when the file refuses one row's new Date, the rows moved on
// before it in the same call are not written either, and the failure is a failure to change the file.
void TestAlarmScheduler::refusedWriteLeavesTheFileAsItWas()
{
    QFETCH(QVariant, refusedDate);
    AlarmFixture f;
    const QString days = QStringLiteral("1,1,1,1,1,1,1,");
    // Moved on alone, and so written first, while the rows are read.
    const qint64 alone =
        f.add(QStringLiteral("Alone"), 2, QByteArray("2024-03-14"), QStringLiteral("08:00:00"), days);
    // These two rows have the same frequency, date, time and Other, so they can share one write.
    const qint64 first = f.add(QStringLiteral("First"), 1, QStringLiteral("2024-03-14"),
                               QStringLiteral("09:15:00"), QStringLiteral("15"));
    const qint64 second = f.add(QStringLiteral("Second"), 1, QStringLiteral("2024-03-14"),
                                QStringLiteral("09:15:00"), QStringLiteral("15"));
    const qint64 refused = f.add(QStringLiteral("Refused"), 2, refusedDate, QStringLiteral("07:00:00"), days);
    // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves the transaction
    // open with its earlier changes. The rows already moved on therefore go back only if the
    // scheduler rolls the transaction back itself.
    f.exec(QStringLiteral("CREATE TRIGGER Refuse BEFORE UPDATE ON Alarms WHEN OLD.ID = %1 "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the file'); END")
               .arg(refused));
    f.clock.set(at(2024, 3, 14, 10, 20));
    // The hash is taken after the trigger is created, because the trigger is itself a change to
    // the file and would otherwise make the comparison fail.
    const QByteArray before = fileHash(f.database.path());

    const DbStatus status = f.scheduler.FindNextAlarm();
    QVERIFY(!status.ok());
    QVERIFY(status.isWriteFailure());
    QVERIFY2(status.message().contains(QStringLiteral("cannot be changed: refused by the file")),
             qPrintable(status.message()));
    // The failure is remembered in the scheduler after the call returns, and it is cleared by the
    // successful call further down.
    QVERIFY(f.scheduler.writesFailing());
    QCOMPARE(fileHash(f.database.path()), before);

    // With the trigger gone the same rows can be moved on. At 10:20 both daily alarms are behind
    // and go to 15 March, and the two hourly ones go from 09:15 to 11:15, which shows the failed
    // call left nothing half done.
    f.exec(QStringLiteral("DROP TRIGGER Refuse"));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QVERIFY(!f.scheduler.writesFailing());
    QCOMPARE(f.row(alone).date.toString(), QStringLiteral("2024-03-15"));
    QCOMPARE(f.row(first).time.toString(), QStringLiteral("11:15:00"));
    QCOMPARE(f.row(second).time.toString(), QStringLiteral("11:15:00"));
    QCOMPARE(f.row(refused).date.toString(), QStringLiteral("2024-03-15"));
}

// Tells two states without an alarm apart by their time: 00:00 before any search and 23:59 after a
// search that found nothing. The date is null in both, so the date is what shows that no alarm is
// set.
void TestAlarmScheduler::emptyTable()
{
    AlarmFixture f;
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QString());
    QVERIFY(f.scheduler.nextAlarm().NextAlarmDate.isNull());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(0, 0));

    f.tip.show(ToolTipMode::Alarm, 0, QStringLiteral("Old"), f.clock.now());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QString());
    QVERIFY(f.scheduler.nextAlarm().NextAlarmDate.isNull());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(23, 59));
    // An empty table leaves the old tooltip in place and sends nothing to the tray. This differs
    // from a table holding only past alarms, where the description becomes "none" and the tooltip
    // follows it.
    QCOMPARE(f.tray.shownToolTip(), QStringLiteral("Next Alarm: Old"));
    QVERIFY(f.trayService.sent().isEmpty());
}

// The table has rows but none is ahead: B is exactly one second behind, which is enough to count
// as past. The result is the word "none" with a null date, not the empty description an empty
// table gives.
void TestAlarmScheduler::allPastOnceOnly()
{
    AlarmFixture f;
    f.add(QStringLiteral("A"), 0, QStringLiteral("2024-03-01"), QStringLiteral("09:00:00"));
    f.add(QStringLiteral("B"), 0, QStringLiteral("2024-03-14"), QStringLiteral("09:59:59"));
    f.clock.set(at(2024, 3, 14, 10, 0));
    f.tip.show(ToolTipMode::Alarm, 0, QStringLiteral("B"), f.clock.now());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("none"));
    QVERIFY(f.scheduler.nextAlarm().NextAlarmDate.isNull());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(23, 59));
    QCOMPARE(f.tray.shownToolTip(), QStringLiteral("Next Alarm: none"));
    // Showing the tip beforehand adds no tray command, so the single Modify belongs to the search.
    QCOMPARE(f.trayService.sent().size(), 1);
    QCOMPARE(f.trayService.sent().first().command, TrayCommand::Modify);
    QCOMPARE(f.trayService.sent().first().toolTip, QStringLiteral("Next Alarm: none"));
}

// Rows are added out of time order, so the first row, or the first one ahead in table order, would
// be the wrong answer. "Soon" wins over "Later", which stands before it, and over the daily alarm
// 30 minutes after it.
void TestAlarmScheduler::findsFirstAheadInMomentOrder()
{
    AlarmFixture f;
    f.add(QStringLiteral("Later"), 0, QStringLiteral("2024-03-20"), QStringLiteral("08:00:00"));
    f.add(QStringLiteral("Past"), 0, QStringLiteral("2024-03-14"), QStringLiteral("09:00:00"));
    f.add(QStringLiteral("Soon"), 0, QStringLiteral("2024-03-14"), QStringLiteral("17:30:00"));
    f.add(QStringLiteral("Daily"), 2, QStringLiteral("2024-03-01"), QStringLiteral("18:00:00"));
    f.clock.set(at(2024, 3, 14, 10, 0));
    f.tip.show(ToolTipMode::Alarm, 0, QStringLiteral(""), f.clock.now());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Soon"));
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDate, QDate(2024, 3, 14));
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(17, 30));
    QCOMPARE(f.scheduler.nextAlarmMoment(), at(2024, 3, 14, 17, 30));
    // The leading :: is needed because the test slot nextAlarmText hides the free function of the
    // same name inside this class.
    QCOMPARE(::nextAlarmText(f.scheduler.nextAlarm().NextAlarmDescription, f.scheduler.nextAlarmMoment()),
             QStringLiteral("Soon\t2024-03-14T17:30:00+00:00"));
    QCOMPARE(f.tray.shownToolTip(), QStringLiteral("Next Alarm: Soon"));

    // An alarm at this very second is not in the past.
    f.clock.set(at(2024, 3, 14, 17, 30, 0, 500));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Soon"));
    // A full second past 17:30 the one-time alarm is gone. "Daily" can come before "Later" only
    // because the search moved its row on from 1 March first; unmoved, it would be in the past and
    // be skipped.
    f.clock.set(at(2024, 3, 14, 17, 30, 1));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Daily"));
}

// The text is the description, a tab, and the moment in ISO form with its UTC offset always
// written out, so UTC gives +00:00 and not Z. An invalid moment gives an empty text without even
// the description.
void TestAlarmScheduler::nextAlarmText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    const QDate summer(2026, 7, 1);
    const QDate winter(2026, 12, 24);
    // The tests' own zone is Europe/London.
    QTest::newRow("local, winter") << QDateTime(winter, QTime(9, 30)) << "Dentist\t2026-12-24T09:30:00+00:00";
    QTest::newRow("local, summer") << QDateTime(summer, QTime(9, 30)) << "Dentist\t2026-07-01T09:30:00+01:00";
    QTest::newRow("seconds kept") << QDateTime(summer, QTime(23, 59, 59)) << "Dentist\t2026-07-01T23:59:59+01:00";
    QTest::newRow("zone ahead, not whole hours")
        << QDateTime(winter, QTime(9, 30), QTimeZone("Asia/Kathmandu")) << "Dentist\t2026-12-24T09:30:00+05:45";
    QTest::newRow("zone behind") << QDateTime(winter, QTime(9, 30), QTimeZone("America/St_Johns"))
                                 << "Dentist\t2026-12-24T09:30:00-03:30";
    QTest::newRow("UTC") << QDateTime(winter, QTime(9, 30), QTimeZone::utc()) << "Dentist\t2026-12-24T09:30:00+00:00";
    QTest::newRow("none") << QDateTime() << "";
}

void TestAlarmScheduler::nextAlarmText()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    // The :: picks the free function, since this slot has the same name. The last check takes what
    // follows the first tab and compares instants, so a moment in Kathmandu time equals the one
    // read back with a fixed +05:45 offset.
    QCOMPARE(::nextAlarmText(QStringLiteral("Dentist"), moment), text);
    // A script reads the moment back as the same instant.
    if (moment.isValid())
        QCOMPARE(QDateTime::fromString(text.section(QLatin1Char('\t'), 1), Qt::ISODate), moment);
}

// The search may write to the tooltip only while it shows the alarm. In Time mode the next alarm
// is still found and kept, but the tip stays the same and nothing is sent.
void TestAlarmScheduler::tooltipLeftAloneInOtherModes()
{
    AlarmFixture f;
    f.add(QStringLiteral("Soon"), 0, QStringLiteral("2024-03-14"), QStringLiteral("17:30:00"));
    f.clock.set(at(2024, 3, 14, 10, 0));
    f.tip.show(ToolTipMode::Time, 1, QString(), f.clock.now());
    const QString time = f.tray.shownToolTip();
    QVERIFY(!time.isEmpty());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Soon"));
    QCOMPARE(f.tray.shownToolTip(), time);
    QVERIFY(f.trayService.sent().isEmpty());
}

// Fixes the order sound, message, program, where each step ends before the next begins: the sound
// has ended before the box opens, and the box is closed before the program is opened.
void TestAlarmScheduler::actionOrder()
{
    AlarmFixture f;
    f.add(QStringLiteral("Wake"), 0, QStringLiteral("2024-03-14"), QStringLiteral("07:30:00"), QString(),
          QStringLiteral("Get up"), QStringLiteral("/home/user/bell.wav"), QStringLiteral("/usr/bin/radio"));
    f.clock.set(at(2024, 3, 14, 7, 0));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    f.clock.set(at(2024, 3, 14, 7, 30, 0, 200));
    // A successful open keeps the command line fallback out of this test.
    f.shell.openResult = [](const QString&, const QString&) { return true; };
    f.sound.onPlay = [&] { f.clock.advance(4000); };   // the sound lasts 4 s
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QCOMPARE(f.log.events(), (QStringList{QStringLiteral("sound: /home/user/bell.wav"), QStringLiteral("sound ended"),
                                          QStringLiteral("message: Wake Alarm | Get up"),
                                          QStringLiteral("message closed"), QStringLiteral("open: /usr/bin/radio | ")}));
    QCOMPARE(f.boxes.shown().first().icon, MessageBoxes::Icon::Information);
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("none"));
}

// The box title uses the description kept by the last search, while the message text is read from
// the table when the alarm fires. A change made in between therefore shows up in the text but not
// in the title.
void TestAlarmScheduler::titleFromFoundDescription()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Old name"), 0, QStringLiteral("2024-03-14"), QStringLiteral("07:30:00"),
                            QString(), QStringLiteral("Text"));
    f.clock.set(at(2024, 3, 14, 7, 0));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    // Written straight to the table, so the scheduler is not told and still holds the old
    // description.
    f.exec(QStringLiteral("UPDATE Alarms SET Description = 'New name', Message = 'New text' WHERE ID = %1").arg(id));
    f.clock.set(at(2024, 3, 14, 7, 30));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.boxes.shown().first().title, QStringLiteral("Old name Alarm"));
    QCOMPARE(f.boxes.shown().first().text, QStringLiteral("New text"));
}

// An alarm with no message, sound or program still has to be moved on. The clock is only 100 ms
// past 10:45, where a plain reschedule would keep 10:45, so firing must look beyond the moment
// just carried out to reach 11:45.
void TestAlarmScheduler::emptyActionsStillReschedule()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Quiet"), 1, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"),
                            QStringLiteral("45"), QString(), QVariant(), QString());
    f.clock.set(at(2024, 3, 14, 10, 40));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    f.clock.set(at(2024, 3, 14, 10, 45, 0, 100));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QVERIFY(f.log.events().isEmpty());
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("11:45:00"));
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(11, 45));
}

// When the text holds a pair of quotes, the part between them is the file and the trimmed rest
// after them is the parameters. Without a pair the whole text is the file. A failed open falls
// back to running the full text as a command line, which is the only case with an entry in the
// last column.
void TestAlarmScheduler::program_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("openSucceeds");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QStringList>("commandLines");

    QTest::newRow("quoted path with blanks, then parameters")
        << R"("/opt/My Apps/app" -x )" << true << "/opt/My Apps/app" << "-x" << QStringList();
    QTest::newRow("program word before a quoted document is dropped")
        << R"(gedit "/home/user/My Notes.txt")" << true << "/home/user/My Notes.txt" << "" << QStringList();
    QTest::newRow("unquoted text fails as a file, then runs as a command line")
        << "/usr/bin/app -x" << false << "/usr/bin/app -x" << "" << QStringList{"/usr/bin/app -x"};
    QTest::newRow("failed quoted open runs the whole text, quotes included")
        << R"("/opt/app" -x)" << false << "/opt/app" << "-x" << QStringList{R"("/opt/app" -x)"};
    QTest::newRow("one quote only is the whole text")
        << R"(/opt/it"s)" << true << R"(/opt/it"s)" << "" << QStringList();
}

// Exactly one open is expected in each case, also when it fails, so the fallback must not try the
// file a second time.
void TestAlarmScheduler::program()
{
    QFETCH(QString, program);
    QFETCH(bool, openSucceeds);
    QFETCH(QString, file);
    QFETCH(QString, parameters);
    QFETCH(QStringList, commandLines);

    AlarmFixture f;
    f.add(QStringLiteral("Run"), 0, QStringLiteral("2024-03-14"), QStringLiteral("07:30:00"), QString(), QString(),
          QString(), program);
    f.clock.set(at(2024, 3, 14, 7, 0));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    f.clock.set(at(2024, 3, 14, 7, 30));
    f.shell.openResult = [&](const QString&, const QString&) { return openSucceeds; };
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QCOMPARE(f.shell.opened().size(), 1);
    QCOMPARE(f.shell.opened().first().file, file);
    QCOMPARE(f.shell.opened().first().parameters, parameters);
    QCOMPARE(f.shell.commandLines(), commandLines);
}

void TestAlarmScheduler::alarmsOfOneMinute_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("messages");
    QTest::addColumn<int>("lateMinutes"); // how long the program was stopped over the alarms' minute
    // More than one recurring kind appears only from three alarms on, and ten repeat the cycle, so
    // a mix-up between neighbours of the same kind also shows.
    QTest::newRow("2 alarms") << 2 << false << 0;
    QTest::newRow("2 alarms with messages") << 2 << true << 0;
    QTest::newRow("3 alarms") << 3 << false << 0;
    QTest::newRow("3 alarms with messages") << 3 << true << 0;
    QTest::newRow("10 alarms") << 10 << false << 0;
    QTest::newRow("10 alarms with messages") << 10 << true << 0;
    QTest::newRow("3 alarms after a stop") << 3 << false << 4;
    QTest::newRow("10 alarms with messages after a stop") << 10 << true << 4;
}

void TestAlarmScheduler::alarmsOfOneMinute()
{
    // Alarms at 10:45, once, hourly and daily in turn, between a past one and a later one: each
    // runs once, in the order of the table, and only then does each recurring one move on, once.
    QFETCH(int, count);
    QFETCH(bool, messages);
    QFETCH(int, lateMinutes);
    AlarmFixture f;
    f.add(QStringLiteral("Before"), 0, QStringLiteral("2024-03-14"), QStringLiteral("10:30:00"), QString(),
          QString(), QString(), QStringLiteral("/opt/Before"));
    QList<qint64> ids;
    QStringList expected;
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("A%1").arg(k);
        // The kinds go once, hourly, daily and begin again at k = 3. Other is 45 for the hourly
        // ones so that their next moment, 11:45, is exactly one hour after the shared 10:45.
        const int frequency = k % 3 == 0 ? 0 : (k % 3 == 1 ? 1 : 2);
        const QString other = frequency == 1 ? QStringLiteral("45") : QStringLiteral("1,1,1,1,1,1,1,");
        ids.append(f.add(name, frequency, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"), other,
                         messages ? name + QStringLiteral(" text") : QString(), QString(),
                         QStringLiteral("/opt/") + name));
        if (messages)
            expected.append(QStringLiteral("message: %1 Alarm | %1 text").arg(name));
        expected.append(QStringLiteral("open: /opt/%1 | ").arg(name));
    }
    f.add(QStringLiteral("After"), 0, QStringLiteral("2024-03-14"), QStringLiteral("11:00:00"), QString(),
          QString(), QString(), QStringLiteral("/opt/After"));
    f.clock.set(at(2024, 3, 14, 10, 40));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("A0"));

    f.shell.openResult = [](const QString&, const QString&) { return true; };
    // Each box takes 7 seconds, so ten of them last 70 seconds and push the clock out of the
    // alarms' minute. Those still waiting must run all the same.
    f.boxes.onShow = [&](const FakeMessageBoxes::Shown&) { f.clock.advance(7000); };
    // The latest case starts at 10:49:00.300 and ends near 10:50:12, still before 11:00, so
    // "After" must not run.
    f.clock.set(at(2024, 3, 14, 10, 45 + lateMinutes, 0, 300));
    // As the clock tick does it: the next alarm is carried out while its minute has come.
    const auto minuteOf = [](const QDateTime& m) { return m.addMSecs(-(m.time().second() * 1000 + m.time().msec())); };
    int fired = 0;
    // The limit on fired allows one run more than there are alarms. A scheduler that chose the
    // same alarm again would then end the loop and fail the comparison of actions instead of
    // hanging the test.
    while (f.scheduler.nextAlarmMoment().isValid()
           && minuteOf(f.scheduler.nextAlarmMoment()) <= minuteOf(f.clock.now()) && fired <= count) {
        QVERIFY(f.scheduler.FireDueAlarm().ok());
        ++fired;
        f.clock.advance(200);
    }
    QStringList actions;
    // Only the starts of actions are compared; the "message closed" entries would otherwise have
    // to be in the expected list too.
    for (const QString& event : f.log.events())
        if (event.startsWith(QStringLiteral("message: ")) || event.startsWith(QStringLiteral("open: ")))
            actions.append(event);
    QCOMPARE(actions, expected);
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("After"));
    for (int k = 0; k < count; ++k) {
        const AlarmRow row = f.row(ids[k]);
        // Inside this loop the local name hides the function at().
        const QString at = row.date.toString() + QLatin1Char(' ') + row.time.toString();
        // One-time rows keep their moment, hourly ones gain one hour and daily ones one day. A row
        // moved on twice would show 12:45 or 16 March.
        const QString want = k % 3 == 0 ? QStringLiteral("2024-03-14 10:45:00")
                                        : (k % 3 == 1 ? QStringLiteral("2024-03-14 11:45:00")
                                                      : QStringLiteral("2024-03-15 10:45:00"));
        QCOMPARE(at, want);
    }
}

void TestAlarmScheduler::endingStopsTheAlarm_data()
{
    QTest::addColumn<bool>("duringSound"); // else while the message box is open
    QTest::newRow("end asked while the sound plays") << true;
    QTest::newRow("program ended while the box is open") << false;
}

// The end comes in two ways: endRequested is a callback the scheduler asks, and endRun() is a
// direct call. Both must leave ending() true and stop the remaining steps, although the step under
// way is still logged to its close.
void TestAlarmScheduler::endingStopsTheAlarm()
{
    // Once the program is ending nothing more of the alarm runs, nor of the next one of its minute.
    QFETCH(bool, duringSound);
    AlarmFixture f;
    f.add(QStringLiteral("Wake"), 0, QStringLiteral("2024-03-14"), QStringLiteral("07:30:00"), QString(),
          QStringLiteral("Get up"), QStringLiteral("/home/user/bell.wav"), QStringLiteral("/usr/bin/radio"));
    f.add(QStringLiteral("Pills"), 0, QStringLiteral("2024-03-14"), QStringLiteral("07:30:00"), QString(),
          QString(), QString(), QStringLiteral("/usr/bin/remind"));
    f.clock.set(at(2024, 3, 14, 7, 0));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    bool endAsked = false;
    f.scheduler.endRequested = [&] { return endAsked; };
    f.sound.onPlay = [&] {
        f.clock.advance(4000);
        // Set while the sound is playing, so the first step that can be held back is the message.
        // In the other case it stays false and the box handler ends the run instead.
        endAsked = duringSound;
    };
    f.boxes.onShow = [&](const FakeMessageBoxes::Shown&) { f.scheduler.endRun(); };
    f.shell.openResult = [](const QString&, const QString&) { return true; };
    f.clock.set(at(2024, 3, 14, 7, 30, 0, 200));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    // The alarm of the same minute is still lined up as the next one, so the second FireDueAlarm
    // has something to carry out and must hold it back because of the ending.
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Pills"));
    QVERIFY(f.scheduler.ending());
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QStringList expected{QStringLiteral("sound: /home/user/bell.wav"), QStringLiteral("sound ended")};
    if (!duringSound)
        expected += QStringList{QStringLiteral("message: Wake Alarm | Get up"), QStringLiteral("message closed")};
    QCOMPARE(f.log.events(), expected);
    QVERIFY(f.shell.opened().isEmpty());
    QVERIFY(f.shell.commandLines().isEmpty());
}

void TestAlarmScheduler::firedInItsFirstSecondIsNotChosenAgain()
{
    AlarmFixture f;
    f.add(QStringLiteral("Now"), 0, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"));
    f.add(QStringLiteral("Next"), 0, QStringLiteral("2024-03-14"), QStringLiteral("12:00:00"));
    f.clock.set(at(2024, 3, 14, 10, 45, 0, 100));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Now"));
    QVERIFY(f.scheduler.FireDueAlarm().ok());   // no action, so the clock has not moved
    // By the one-second rule "Now" still counts as ahead at 10:45:00.100, so the search made after
    // firing has to skip the moment just carried out, or the same alarm would fire again and
    // again.
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Next"));
    // A later FindNextAlarm of its own reads the real clock again.
    f.clock.set(at(2024, 3, 14, 10, 45, 0, 200));
    // The skip belongs to the search inside FireDueAlarm only. A separate search within the same
    // second finds "Now" again.
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Now"));
}

// The row is read again when the alarm fires, so one deleted since the search runs nothing, and
// this is not an error. The search that follows meets an empty table, hence the empty description
// and not "none".
void TestAlarmScheduler::deletedDueAlarmCarriesOutNothing()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Gone"), 0, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"),
                            QString(), QStringLiteral("text"));
    f.clock.set(at(2024, 3, 14, 10, 0));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    f.exec(QStringLiteral("DELETE FROM Alarms WHERE ID = %1").arg(id));
    f.clock.set(at(2024, 3, 14, 10, 45));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QVERIFY(f.log.events().isEmpty());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QString());
}

// No search has run yet, so the next alarm has a null date. FireDueAlarm must not take that as a
// moment long past; it carries out nothing but still searches and finds "Ahead".
void TestAlarmScheduler::zeroDateFiresNothing()
{
    AlarmFixture f;
    f.add(QStringLiteral("Ahead"), 0, QStringLiteral("2024-03-20"), QStringLiteral("10:45:00"), QString(),
          QStringLiteral("text"));
    f.clock.set(at(2024, 3, 14, 10, 0));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    QVERIFY(f.log.events().isEmpty());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Ahead"));
}

// Each row holds a field the scheduler may not be able to use. The last column says whether the
// alarm can still be moved on or must be left exactly as stored.
void TestAlarmScheduler::badRows_data()
{
    QTest::addColumn<QVariant>("frequency");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<bool>("moves");

    // Declared as QVariant because the columns are; a plain QString streamed into a row here would
    // not match the column type.
    const QVariant null;
    const QVariant d = QStringLiteral("2024-03-01");
    const QVariant t = QStringLiteral("09:00:00");
    const QVariant days = QStringLiteral("1,1,1,1,1,1,1,");
    QTest::newRow("frequency null") << null << d << t << days << false;
    QTest::newRow("frequency empty") << QVariant(QStringLiteral("")) << d << t << days << false;
    QTest::newRow("frequency text") << QVariant(QStringLiteral("daily")) << d << t << days << false;
    QTest::newRow("frequency huge") << QVariant(QStringLiteral("99999999999999999999999")) << d << t << days << false;
    QTest::newRow("frequency negative") << QVariant(-2) << d << t << days << false;
    QTest::newRow("frequency 5") << QVariant(5) << d << t << days << false;
    QTest::newRow("frequency 2.5") << QVariant(2.5) << d << t << days << false;
    QTest::newRow("weekly date null") << QVariant(3) << null << t << days << false;
    QTest::newRow("weekly date empty") << QVariant(3) << QVariant(QStringLiteral("")) << t << days << false;
    QTest::newRow("weekly date text") << QVariant(3) << QVariant(QStringLiteral("next week")) << t << days << false;
    QTest::newRow("weekly date a number") << QVariant(3) << QVariant(45000) << t << days << false;
    QTest::newRow("weekly date 2024-13-45") << QVariant(3) << QVariant(QStringLiteral("2024-13-45")) << t << days << false;
    QTest::newRow("weekly date year 1") << QVariant(3) << QVariant(QStringLiteral("0001-01-01")) << t << days << true;
    // This row is valid but already far ahead, so it stays as it is for that reason.
    QTest::newRow("weekly date year 9999") << QVariant(3) << QVariant(QStringLiteral("9999-12-31")) << t << days << false;
    QTest::newRow("weekly time null") << QVariant(3) << d << null << days << false;
    QTest::newRow("daily time empty") << QVariant(2) << d << QVariant(QStringLiteral("")) << days << false;
    QTest::newRow("daily time 25:99") << QVariant(2) << d << QVariant(QStringLiteral("25:99:00")) << days << false;
    QTest::newRow("daily time text") << QVariant(2) << d << QVariant(QStringLiteral("noon")) << days << false;
    QTest::newRow("daily other null") << QVariant(2) << d << t << null << false;
    QTest::newRow("daily other text") << QVariant(2) << d << t << QVariant(QStringLiteral("weekdays")) << false;
    QTest::newRow("daily year 1") << QVariant(2) << QVariant(QStringLiteral("0001-01-01")) << t << days << true;
    QTest::newRow("hourly other null") << QVariant(1) << d << t << null << false;
    // Text without a leading number counts as 0 and so gives the full hour, while a null Other
    // leaves the row unmoved. Likewise 1e30 is read only up to the letter, which gives 1.
    QTest::newRow("hourly other text reads 0") << QVariant(1) << d << t << QVariant(QStringLiteral("abc")) << true;
    QTest::newRow("hourly other empty reads 0") << QVariant(1) << d << t << QVariant(QStringLiteral("")) << true;
    QTest::newRow("hourly other 10^9") << QVariant(1) << d << t << QVariant(QStringLiteral("1000000000")) << false;
    QTest::newRow("hourly other 1e30 reads 1") << QVariant(1) << d << t << QVariant(QStringLiteral("1e30")) << true;
    // 32768 minutes are 546 hours and 8 minutes, so counting back from 10:00 lands on minute 52,
    // and adding hours brings it to 10:52.
    QTest::newRow("hourly other -32768") << QVariant(1) << d << t << QVariant(-32768) << true;
    QTest::newRow("hourly other 100 kB of digits") << QVariant(1) << d << t
                                                   << QVariant(QString(100000, QLatin1Char('9'))) << false;
    // Hourly alarms do not need their old date or time, so garbage in both is simply replaced.
    QTest::newRow("hourly date and time garbage") << QVariant(1) << QVariant(QStringLiteral("x"))
                                                  << QVariant(QStringLiteral("y")) << QVariant(15) << true;
    QTest::newRow("monthly 0") << QVariant(4) << d << t << QVariant(0) << true;
    QTest::newRow("monthly -5") << QVariant(4) << d << t << QVariant(-5) << true;
    // Day 32767 counted from 1 March 2024 is about 90 years on, in 2113. The values 32767 and
    // -32768 are still taken, but 40000 is refused.
    QTest::newRow("monthly 32767") << QVariant(4) << d << t << QVariant(32767) << true;
    QTest::newRow("monthly -32768") << QVariant(4) << d << t << QVariant(-32768) << true;
    QTest::newRow("monthly 40000") << QVariant(4) << d << t << QVariant(40000) << false;
    QTest::newRow("monthly time null") << QVariant(4) << d << null << QVariant(31) << false;
}

// A bad row must not make any of the three calls fail, because one unreadable alarm would then
// stop the good ones too.
void TestAlarmScheduler::badRows()
{
    QFETCH(QVariant, frequency);
    QFETCH(QVariant, date);
    QFETCH(QVariant, time);
    QFETCH(QVariant, other);
    QFETCH(bool, moves);

    AlarmFixture f;
    const qint64 bad = f.add(QStringLiteral("Bad"), frequency, date, time, other, QStringLiteral("bad"));
    f.add(QStringLiteral("Good"), 0, QStringLiteral("2024-03-20"), QStringLiteral("08:00:00"));
    const QDateTime now = at(2024, 3, 14, 10, 0);
    f.clock.set(now);
    // Read back from the table rather than taken from the test data, so both sides of the
    // comparison have been stored and read in the same way.
    const AlarmRow before = f.row(bad);

    QVERIFY(f.scheduler.RescheduleAlarms().ok());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    const AlarmRow after = f.row(bad);
    if (!moves) {
        QCOMPARE(after.date, before.date);
        QCOMPARE(after.time, before.time);
        QCOMPARE(after.frequency, before.frequency);
        QCOMPARE(after.other, before.other);
    } else {
        const auto moment = alarmMoment(after.date, after.time);
        QVERIFY(moment.has_value());
        // msecsTo is negative for a moment ahead and below 1000 for one less than a second behind,
        // so this is the same one-second rule as in rescheduling.
        QVERIFY(moment->msecsTo(now) < 1000);
        // Bounds the result from above, as a large day count or a runaway loop could otherwise
        // give a far-off date that still passes as ahead.
        QVERIFY(moment->date().year() < 2200);
    }
}

// The description is 1,048,576 characters long. The scheduler and the box title must keep it
// whole, and only the tooltip is cut, to 63 characters with its "Next Alarm: " prefix included.
void TestAlarmScheduler::hugeDescription()
{
    AlarmFixture f;
    const QString description(1 << 20, QLatin1Char('d'));
    f.add(description, 1, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"), QStringLiteral("45"),
          QStringLiteral("text"));
    f.clock.set(at(2024, 3, 14, 10, 40));
    // The tip has to be in Alarm mode first, or the search would leave it alone.
    f.tip.show(ToolTipMode::Alarm, 0, QStringLiteral(""), f.clock.now());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription.size(), description.size());
    QCOMPARE(f.tray.shownToolTip().size(), 63);
    f.clock.set(at(2024, 3, 14, 10, 45));
    QVERIFY(f.scheduler.FireDueAlarm().ok());
    // The 6 extra characters are " Alarm" with its leading blank.
    QCOMPARE(f.boxes.shown().first().title.size(), description.size() + 6);
}

// Supplies main(), which creates the application object and runs the test slots. The .moc file has
// to be included after the class because Q_OBJECT is used in a .cpp file here, and without it the
// class's meta-object code would be missing at link time.
QTEST_MAIN(TestAlarmScheduler)
#include "TestAlarmScheduler.moc"
