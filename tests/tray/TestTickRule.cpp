/*
 * Pins the timing decisions behind a tick by calling the TickRule functions with plain values, so
 * no test waits or reads a real clock. Each test is a pair: a _data slot fills a table, and the
 * slot of the same name fetches one row and compares the result with its last column. The
 * nextChange test also calls alarmDue and minuteOf, to show that the wake does not come after a
 * change in either.
 */
#include "program/TickRule.h"

#include <QTest>

using TickRule::QuietStep;

// The test table stores its cells by meta type, so QuietStep has to be declared as one at global
// scope, before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QuietStep)

namespace {

QDateTime on4th(const QTime& time)
{
    return QDateTime(QDate(2026, 3, 4), time);
}

} // namespace

// The rules a tick decides by, each on its own: the quiet period, when an alarm is due, and the
// next moment a tick can decide differently.
class TestTickRule : public QObject
{
    Q_OBJECT

private slots:
    // The start belongs to the period and the stop does not. When the start is later than the stop
    // the period runs across midnight; otherwise it lies within one day, and a time before its
    // start gives Keep, not Restore.
    void quietStep_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("stop");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QuietStep>("step");
        const QTime ten(22, 0), six(6, 0), midnight(0, 0);
        QTest::newRow("22-06 at 21:59") << ten << six << QTime(21, 59) << QuietStep::Restore;
        QTest::newRow("22-06 at 22:00") << ten << six << QTime(22, 0) << QuietStep::Silence;
        QTest::newRow("22-06 at 23:30") << ten << six << QTime(23, 30) << QuietStep::Silence;
        // After midnight the time is smaller than the start, so a plain test for start <= now <
        // stop would miss this row and the next two.
        QTest::newRow("22-06 at 00:00") << ten << six << QTime(0, 0) << QuietStep::Silence;
        QTest::newRow("22-06 at 02:30") << ten << six << QTime(2, 30) << QuietStep::Silence;
        QTest::newRow("22-06 at 05:59") << ten << six << QTime(5, 59) << QuietStep::Silence;
        QTest::newRow("22-06 at 06:00") << ten << six << QTime(6, 0) << QuietStep::Restore;
        QTest::newRow("22-06 at noon") << ten << six << QTime(12, 0) << QuietStep::Restore;
        QTest::newRow("00-06 at 00:00") << midnight << six << QTime(0, 0) << QuietStep::Silence;
        QTest::newRow("00-06 at 05:59") << midnight << six << QTime(5, 59) << QuietStep::Silence;
        QTest::newRow("00-06 at 06:00") << midnight << six << QTime(6, 0) << QuietStep::Restore;
        QTest::newRow("00-06 at 23:59") << midnight << six << QTime(23, 59) << QuietStep::Restore;
        QTest::newRow("01-06 at 00:30 keeps") << QTime(1, 0) << six << QTime(0, 30) << QuietStep::Keep;
        QTest::newRow("01-06 at 01:00") << QTime(1, 0) << six << QTime(1, 0) << QuietStep::Silence;
        // With equal ends no time can be silent: 05:59 counts as before the start and gives Keep,
        // 06:00 is already at the stop and gives Restore.
        QTest::newRow("06-06 at 05:59 is no period") << six << six << QTime(5, 59) << QuietStep::Keep;
        QTest::newRow("06-06 at 06:00 is no period") << six << six << QTime(6, 0) << QuietStep::Restore;
        QTest::newRow("06-06 at 23:00 is no period") << six << six << QTime(23, 0) << QuietStep::Restore;
    }

    void quietStep()
    {
        QFETCH(QTime, start);
        QFETCH(QTime, stop);
        QFETCH(QTime, now);
        QFETCH(QuietStep, step);
        // The call takes now first, unlike the table; with three QTime arguments the compiler
        // would not notice a swap.
        QCOMPARE(TickRule::quietStep(now, start, stop), step);
    }

    // Alarm and clock are compared by whole minutes, and being late does not cancel an alarm:
    // seven minutes or a day afterwards it is still due.
    void alarmDue_data()
    {
        QTest::addColumn<QDateTime>("alarm");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");
        const QDateTime nine = on4th(QTime(9, 0));
        QTest::newRow("a second before its minute") << nine << on4th(QTime(8, 59, 59, 999)) << false;
        QTest::newRow("its first moment") << nine << nine << true;
        QTest::newRow("end of its minute") << nine << on4th(QTime(9, 0, 59, 999)) << true;
        // The alarm is 30 seconds ahead of the clock here, yet both lie in minute 09:00, so it is
        // due.
        QTest::newRow("seconds of the alarm play no part") << on4th(QTime(9, 0, 40)) << on4th(QTime(9, 0, 10))
                                                           << true;
        QTest::newRow("minutes late") << nine << on4th(QTime(9, 7, 30)) << true;
        QTest::newRow("a day late") << nine << nine.addDays(1) << true;
        QTest::newRow("tomorrow") << nine.addDays(1) << nine << false;
        QTest::newRow("no alarm") << QDateTime() << nine << false;
    }

    void alarmDue()
    {
        QFETCH(QDateTime, alarm);
        QFETCH(QDateTime, now);
        QFETCH(bool, due);
        QCOMPARE(TickRule::alarmDue(alarm, now), due);
    }

    // The expected delay is the shortest of three: to the start of the next minute, to the next
    // quiet end strictly after now, and to the alarm's minute, which gives 0 once the alarm is
    // due.
    void nextChange_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QList<QTime>>("quietEnds");
        QTest::addColumn<QDateTime>("alarm");
        QTest::addColumn<qint64>("delay"); // ms from now to the next change
        const QList<QTime> none;
        const QList<QTime> night{QTime(22, 0), QTime(6, 0)};
        QTest::newRow("start of a minute") << QTime(10, 0) << none << QDateTime() << qint64(60000);
        QTest::newRow("mid minute") << QTime(10, 0, 30, 250) << none << QDateTime() << qint64(29750);
        QTest::newRow("last millisecond") << QTime(10, 0, 59, 999) << none << QDateTime() << qint64(1);
        QTest::newRow("quiet period ends at a second") << QTime(10, 0, 30) << QList<QTime>{QTime(10, 0, 40)}
                                                       << QDateTime() << qint64(10000);
        QTest::newRow("boundary later in the day") << QTime(10, 0, 30) << QList<QTime>{QTime(22, 0)} << QDateTime()
                                                   << qint64(30000);
        QTest::newRow("boundary just passed waits a day") << QTime(10, 0, 30) << QList<QTime>{QTime(10, 0, 30)}
                                                          << QDateTime() << qint64(30000);
        QTest::newRow("before midnight") << QTime(23, 59, 59, 500) << QList<QTime>{QTime(0, 0, 0, 100)}
                                         << QDateTime() << qint64(500);
        // A period across midnight wakes the source at each of its ends.
        QTest::newRow("22-06: just before its start") << QTime(21, 59, 59, 200) << night << QDateTime()
                                                      << qint64(800);
        QTest::newRow("22-06: just before its end") << QTime(5, 59, 59, 900) << night << QDateTime() << qint64(100);
        // 06:00 less 20 s is 05:59:40, 30 s from now and sooner than the minute boundary at 50 s.
        QTest::newRow("22-06: hand-edited end with seconds")
            << QTime(5, 59, 10) << QList<QTime>{QTime(22, 0), QTime(6, 0, 0).addSecs(-20)} << QDateTime()
            << qint64(30000);
        QTest::newRow("22-06: across midnight") << QTime(23, 59, 59) << night << QDateTime() << qint64(1000);
        // An alarm that is due, on time or late, is acted on at once; a later one never comes sooner
        // than its minute.
        QTest::newRow("alarm due in this minute") << QTime(9, 0, 20) << none << on4th(QTime(9, 0)) << qint64(0);
        QTest::newRow("alarm behind: late") << QTime(9, 7, 20) << none << on4th(QTime(9, 0)) << qint64(0);
        QTest::newRow("alarm in the next minute") << QTime(8, 59, 20) << none << on4th(QTime(9, 0))
                                                  << qint64(40000);
        // The wake is at 09:00:00, where the alarm becomes due, not 70 s on at its own seconds.
        QTest::newRow("alarm with seconds, next minute") << QTime(8, 59, 20) << none << on4th(QTime(9, 0, 30))
                                                         << qint64(40000);
        QTest::newRow("alarm tomorrow") << QTime(9, 0, 20) << night << on4th(QTime(9, 0)).addDays(1)
                                        << qint64(40000);
    }

    void nextChange()
    {
        QFETCH(QTime, now);
        QFETCH(QList<QTime>, quietEnds);
        QFETCH(QDateTime, alarm);
        QFETCH(qint64, delay);
        const QDateTime at = on4th(now);
        const QDateTime wake = TickRule::nextChange(at, quietEnds, alarm);
        QCOMPARE(at.msecsTo(wake), delay);
        // Nothing a tick decides changes before the moment given.
        if (delay > 0) {
            // One millisecond before the wake the answers must still be those of now; a wake set
            // too late would show here. A delay of 0 leaves no such span to check.
            const QDateTime justBefore = wake.addMSecs(-1);
            QCOMPARE(TickRule::alarmDue(alarm, justBefore), TickRule::alarmDue(alarm, at));
            QCOMPARE(TickRule::minuteOf(justBefore), TickRule::minuteOf(at));
        }
    }
};

// No display is needed, since the rules work on values alone.
QTEST_GUILESS_MAIN(TestTickRule)
#include "TestTickRule.moc"
