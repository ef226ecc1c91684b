#include "TrayFixture.h"

#include <QTest>
#include <QTimeZone>

namespace {

// The local time zone's first two offset changes of 2026: spring forward, then fall back.
std::pair<QDateTime, QDateTime> transitions()
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto spring = zone.nextTransition(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    const auto autumn = zone.nextTransition(spring.atUtc.addDays(1));
    return {spring.atUtc.toLocalTime(), autumn.atUtc.toLocalTime()};
}

AlarmRow alarm(int frequency, const QDate& date, const QTime& time, const QString& other)
{
    AlarmRow row;
    row.description = QStringLiteral("DST");
    row.message = QStringLiteral("now");
    row.frequency = frequency;
    row.date = date.toString(Qt::ISODate);
    row.time = time.toString(QStringLiteral("HH:mm:ss"));
    row.other = other;
    return row;
}

} // namespace

// Alarms through the clock tick on the days the local clock jumps: each run fires once, at the
// right local time. Run under several TZ values by CTest.
class TestClockTickDst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!transitions().first.isValid())
            QSKIP("this time zone has no daylight saving time");
    }

    void dailyInTheSpringGapFiresOnceAfterTheGap()
    {
        const QDateTime after = transitions().first; // first local moment after the gap
        const QDate day = after.date();
        // A time of day inside the gap: the hour before the jump lands.
        const QTime inGap = after.time().addSecs(-30 * 60);
        TrayFixture f;
        f.clock.set(after.addSecs(-3 * 3600));
        f.make();
        AlarmDatabase db(f.databasePath());
        QVERIFY(db.prepare());
        AlarmRow row = alarm(2, day, inGap, QStringLiteral("1,1,1,1,1,1,1,"));
        QVERIFY(db.insertRow(row));
        QList<QDateTime> fired;
        f.messages.onShow = [&](const FakeMessageBoxes::Shown&) { fired.append(f.clock.now()); };
        QString error;
        QVERIFY2(f.program->StartProgram(&error), qPrintable(error));
        f.runUntil(after.addSecs(2 * 3600));
        QCOMPARE(fired.size(), 1);
        QCOMPARE(fired.first().date(), day);
        QCOMPARE(QTime(fired.first().time().hour(), fired.first().time().minute()), after.time());
        // Tomorrow it runs at its own time again.
        QCOMPARE(f.program->scheduler().nextAlarm().NextAlarmDate, day.addDays(1));
        QCOMPARE(f.program->scheduler().nextAlarm().NextAlarmTime, inGap);
    }

    void hourlyRunInTheSpringGapIsSkipped()
    {
        // An hourly alarm at :02: its run in the missing hour does not exist, and the hour after the
        // gap has one run (03:02), not a second one at the first minute after the gap.
        const QDateTime after = transitions().first;
        TrayFixture f;
        f.clock.set(after.addSecs(-3 * 3600));
        f.make();
        AlarmDatabase db(f.databasePath());
        QVERIFY(db.prepare());
        AlarmRow row = alarm(1, f.clock.now().date(), QTime(f.clock.now().time().hour(), 2), QStringLiteral("2"));
        QVERIFY(db.insertRow(row));
        QList<QDateTime> fired;
        f.messages.onShow = [&](const FakeMessageBoxes::Shown&) { fired.append(f.clock.now()); };
        QString error;
        QVERIFY2(f.program->StartProgram(&error), qPrintable(error));
        f.runIdle(after.addSecs(2 * 3600));
        QCOMPARE(fired.size(), 5); // three hours before the gap's end (one missing), two after it
        for (qsizetype i = 0; i < fired.size(); ++i) {
            QCOMPARE(fired[i].time().minute(), 2);
            if (i > 0)
                QVERIFY2(fired[i - 1].secsTo(fired[i]) >= 3600 - 60, qPrintable(fired[i].toString()));
        }
        QCOMPARE(fired[3].time().hour(), after.time().hour());
    }

    void hourlyAcrossTheRepeatedHourFiresOncePerWallClockHour()
    {
        const QDateTime fallBack = transitions().second; // first moment of the repeated hour
        TrayFixture f;
        f.clock.set(fallBack.addSecs(-2 * 3600 - 10 * 60));
        f.make();
        AlarmDatabase db(f.databasePath());
        QVERIFY(db.prepare());
        AlarmRow row = alarm(1, f.clock.now().date(), QTime(0, 30), QStringLiteral("30"));
        QVERIFY(db.insertRow(row));
        QStringList fired;
        f.messages.onShow = [&](const FakeMessageBoxes::Shown&) {
            fired.append(f.clock.now().toString(QStringLiteral("HH:mm t")));
        };
        QString error;
        QVERIFY2(f.program->StartProgram(&error), qPrintable(error));
        // Four hours of real time: the repeated wall-clock hour's :30 comes twice but fires once.
        f.runUntil(f.clock.now().addSecs(4 * 3600));
        QCOMPARE(fired.size(), 3);
        QStringList minutes;
        for (const QString& at : fired)
            minutes.append(at.mid(3, 2));
        QCOMPARE(minutes, (QStringList{"30", "30", "30"}));
        QSet<QString> wallHours;
        for (const QString& at : fired)
            wallHours.insert(at.left(2));
        QCOMPARE(wallHours.size(), 3);
    }
};

QTEST_MAIN(TestClockTickDst)
#include "TestClockTickDst.moc"
