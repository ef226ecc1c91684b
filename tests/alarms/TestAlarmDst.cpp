/*
 * Checks that alarms fire at the right moments on the days when clocks change. initTestCase()
 * fills m_zone for the current TZ, and the tests then run an AlarmFixture through simulate(),
 * which moves the fake clock and fires what is due. Expected moments come from summer() and
 * winter(), which use fixed offsets, so they do not depend on the local time rules under test.
 */
#include "AlarmFixture.h"

#include <QtTest>

// Runs in America/New_York and in Europe/Berlin (TZ set by the test registration).
class TestAlarmDst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localMomentRules();
    void dailyAcrossTheGap();
    void dailyAcrossTheOverlap();
    void hourlyAcrossTheGap();
    void hourlyAcrossTheOverlap();

private:
    struct Zone
    {
        QDate spring;        // the day with the gap 02:00 - 03:00
        QDate autumn;        // the day whose overlapHour repeats
        int overlapHour;
        int summerOffset;    // seconds east of UTC
        int winterOffset;
    };
    // Steps the clock by 30 s of real time from start to end, firing the next alarm in its minute as
    // the clock tick does; returns the moments at which it fired.
    QList<QDateTime> simulate(AlarmFixture& f, const QDateTime& start, const QDateTime& end);
    // With an explicit offset the moment is unambiguous, even inside the repeated hour, where a
    // local time alone could mean either of two.
    QDateTime summer(const QDate& date, int h, int m) const
    {
        return QDateTime(date, QTime(h, m), Qt::OffsetFromUTC, m_zone.summerOffset);
    }
    QDateTime winter(const QDate& date, int h, int m) const
    {
        return QDateTime(date, QTime(h, m), Qt::OffsetFromUTC, m_zone.winterOffset);
    }

    Zone m_zone{};
};

void TestAlarmDst::initTestCase()
{
    // QSKIP here skips the whole class, since the dates and offsets below hold for these two zones
    // alone.
    const QByteArray tz = qgetenv("TZ");
    if (tz == "America/New_York")
        m_zone = {QDate(2024, 3, 10), QDate(2024, 11, 3), 1, -4 * 3600, -5 * 3600};
    else if (tz == "Europe/Berlin")
        m_zone = {QDate(2024, 3, 31), QDate(2024, 10, 27), 2, 2 * 3600, 1 * 3600};
    else
        QSKIP("run with TZ=America/New_York or TZ=Europe/Berlin");
}

QList<QDateTime> TestAlarmDst::simulate(AlarmFixture& f, const QDateTime& start, const QDateTime& end)
{
    QList<QDateTime> fired;
    f.clock.set(start);
    // The first search sets nextAlarmMoment(), which the loop reads. If it fails, the empty list
    // makes the caller's comparison fail.
    if (!f.scheduler.FindNextAlarm().ok())
        return {};
    for (QDateTime t = start; t < end; t = t.addSecs(30)) {
        f.clock.set(t);
        const QDateTime due = f.scheduler.nextAlarmMoment();
        // Due means reached less than 60 s ago. At 30 s steps a minute has two ticks; the first
        // fires, and FireDueAlarm() then picks a later alarm, so the second finds nothing due.
        if (due.isValid() && due <= t && due.secsTo(t) < 60) {
            fired.append(t);
            // The limit of 100 ends a run in which the same alarm would keep firing.
            if (!f.scheduler.FireDueAlarm().ok() || fired.size() > 100)
                break;
        }
    }
    return fired;
}

void TestAlarmDst::localMomentRules()
{
    // A time inside the gap moves to the end of the gap, 03:00. Carrying the 30 minutes over would
    // give 03:30.
    const QDateTime gap = localMoment(m_zone.spring, QTime(2, 30));
    QCOMPARE(gap, summer(m_zone.spring, 3, 0));
    QCOMPARE(gap.time(), QTime(3, 0));
    // The repeated time exists twice; the first occurrence, still at the summer offset, is the one
    // chosen.
    const QDateTime overlap = localMoment(m_zone.autumn, QTime(m_zone.overlapHour, 30));
    QCOMPARE(overlap, summer(m_zone.autumn, m_zone.overlapHour, 30));
    QCOMPARE(overlap.offsetFromUtc(), m_zone.summerOffset);
    QCOMPARE(localMoment(m_zone.autumn, QTime(m_zone.overlapHour + 1, 30)).offsetFromUtc(), m_zone.winterOffset);
}

void TestAlarmDst::dailyAcrossTheGap()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Early"), 2, storedDate(m_zone.spring.addDays(-1)), QStringLiteral("02:30:00"));
    const QList<QDateTime> fired = simulate(f, QDateTime(m_zone.spring.addDays(-1), QTime(0, 0)),
                                            QDateTime(m_zone.spring.addDays(1), QTime(4, 0)));
    QCOMPARE(fired, (QList<QDateTime>{winter(m_zone.spring.addDays(-1), 2, 30), summer(m_zone.spring, 3, 0),
                                      summer(m_zone.spring.addDays(1), 2, 30)}));
    QCOMPARE(f.row(id).date.toString(), storedDate(m_zone.spring.addDays(2)));
    // The alarm fired at 03:00 on the day of the gap, yet the row keeps 02:30. Storing the shifted
    // time would make later days late too.
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("02:30:00"));
}

void TestAlarmDst::dailyAcrossTheOverlap()
{
    AlarmFixture f;
    const int h = m_zone.overlapHour;
    const qint64 id = f.add(QStringLiteral("Night"), 2, storedDate(m_zone.autumn.addDays(-1)),
                            storedTime(QTime(h, 30)));
    const QList<QDateTime> fired = simulate(f, QDateTime(m_zone.autumn.addDays(-1), QTime(0, 0)),
                                            QDateTime(m_zone.autumn.addDays(1), QTime(5, 0)));
    // One run is expected on the long day, at the first occurrence. The same clock time an hour
    // later must not fire again.
    QCOMPARE(fired, (QList<QDateTime>{summer(m_zone.autumn.addDays(-1), h, 30), summer(m_zone.autumn, h, 30),
                                      winter(m_zone.autumn.addDays(1), h, 30)}));
    QCOMPARE(f.row(id).date.toString(), storedDate(m_zone.autumn.addDays(2)));
    QCOMPARE(f.row(id).time.toString(), storedTime(QTime(h, 30)));
}

void TestAlarmDst::hourlyAcrossTheGap()
{
    AlarmFixture f;
    f.add(QStringLiteral("Half past"), 1, storedDate(m_zone.spring), QStringLiteral("00:30:00"), QStringLiteral("30"));
    const QList<QDateTime> fired = simulate(f, QDateTime(m_zone.spring, QTime(0, 0)), QDateTime(m_zone.spring, QTime(5, 0)));
    // 02:30 does not exist that day: that run is skipped, so the alarm fires once in the hour after.
    QCOMPARE(fired, (QList<QDateTime>{winter(m_zone.spring, 0, 30), winter(m_zone.spring, 1, 30),
                                      summer(m_zone.spring, 3, 30), summer(m_zone.spring, 4, 30)}));
}

void TestAlarmDst::hourlyAcrossTheOverlap()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Half past"), 1, storedDate(m_zone.autumn), QStringLiteral("00:30:00"),
                            QStringLiteral("30"));
    const QList<QDateTime> fired = simulate(f, QDateTime(m_zone.autumn, QTime(0, 0)), QDateTime(m_zone.autumn, QTime(5, 0)));
    // The repeated hour's :30 comes once, at its first occurrence.
    QList<QDateTime> expected;
    // With overlapHour 1, 00:30 and 01:30 are summer time and 02:30 to 04:30 winter time; with 2,
    // the change comes after 02:30.
    for (int h = 0; h < 5; ++h)
        expected.append(h <= m_zone.overlapHour ? summer(m_zone.autumn, h, 30) : winter(m_zone.autumn, h, 30));
    QCOMPARE(fired, expected);
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("05:30:00"));
}

QTEST_MAIN(TestAlarmDst)
#include "TestAlarmDst.moc"
