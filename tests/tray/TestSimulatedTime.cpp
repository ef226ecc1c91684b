#include "TrayFixture.h"

#include "program/TickRule.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

// The running program on its own tick source, waiting in simulated time: what a user hears and sees
// of the spoken time and the alarms over minutes and hours when the machine is left alone, stopped,
// suspended, or has its clock set. Every tick comes from a wake of the waiting, as in the program.
class TestSimulatedTime : public QObject
{
    Q_OBJECT

private slots:
    void eachAlarmRunsOnceInItsMinute_data();
    void eachAlarmRunsOnceInItsMinute();
    void intervalSpokenOnceAtItsBoundary_data();
    void intervalSpokenOnceAtItsBoundary();
};

namespace {

QDateTime on4th(const QString& time)
{
    return QDateTime(QDate(2026, 3, 4), QTime::fromString(time, time.size() > 5 ? QStringLiteral("HH:mm:ss")
                                                                                : QStringLiteral("HH:mm")));
}

// A once-only alarm from "Name HH:mm [m]": it runs a program named after it, and with m it first
// shows a message.
AlarmRow alarmFrom(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    const QDateTime moment = on4th(parts.at(1));
    AlarmRow row;
    row.description = parts.at(0);
    if (parts.size() > 2 && parts.at(2).contains(QLatin1Char('m')))
        row.message = parts.at(0) + QStringLiteral(" is due");
    row.program = QStringLiteral("/opt/alarms/") + parts.at(0);
    row.frequency = int(Frequency::Once);
    row.date = moment.date().toString(Qt::ISODate);
    row.time = moment.time().toString(QStringLiteral("HH:mm:ss"));
    row.other = QStringLiteral("1,1,1,1,1,1,1,");
    return row;
}

// What the alarms did: "Name HH:mm" for each program run, with the minute of the program's clock.
struct Runs
{
    QStringList runs;
    QStringList boxes;
    int openBoxes = 0;
    bool boxBesideBox = false;
};

// Moves the fixture's clock through steps: "HH:mm[:ss]" lets the program run until then; "stall
// HH:mm:ss" keeps it from running until then (stopped or suspended: the same to a waiting that counts
// on boot time); "set HH:mm[:ss]" sets the clock.
void runSteps(TrayFixture& f, const QStringList& steps)
{
    for (const QString& step : steps) {
        if (step.startsWith(QStringLiteral("stall ")))
            f.clock.stall(f.clock.now().msecsTo(on4th(step.mid(6))));
        else if (step.startsWith(QStringLiteral("set ")))
            f.clock.set(on4th(step.mid(4)));
        else
            f.clock.advance(std::max<qint64>(0, f.clock.now().msecsTo(on4th(step))));
    }
}

} // namespace

void TestSimulatedTime::eachAlarmRunsOnceInItsMinute_data()
{
    // steps: as runSteps takes them. runs: each program run with the minute it came in, in order.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("alarms");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("boxOpenSecs"); // how long each alarm's message stays open
    QTest::addColumn<QStringList>("runs");

    QTest::newRow("back-to-back minutes")
        << "08:59:40" << QStringList{"Nine 09:00", "NineOhOne 09:01"} << QStringList{"09:03"} << 0
        << QStringList{"Nine 09:00", "NineOhOne 09:01"};
    QTest::newRow("back-to-back minutes, started a second before the first")
        << "08:59:59" << QStringList{"Nine 09:00", "NineOhOne 09:01"} << QStringList{"09:03"} << 0
        << QStringList{"Nine 09:00", "NineOhOne 09:01"};
    QTest::newRow("back-to-back minutes with messages")
        << "08:59:40" << QStringList{"Nine 09:00 m", "NineOhOne 09:01 m"} << QStringList{"09:03"} << 10
        << QStringList{"Nine 09:00", "NineOhOne 09:01"};
    QTest::newRow("the first message open past the next minute")
        << "08:59:40" << QStringList{"Nine 09:00 m", "NineOhOne 09:01"} << QStringList{"09:04"} << 80
        << QStringList{"Nine 09:01", "NineOhOne 09:01"};
    QTest::newRow("three alarms of one minute")
        << "07:29:40" << QStringList{"Wake 07:30", "Pills 07:30", "Radio 07:30"} << QStringList{"07:33"} << 0
        << QStringList{"Wake 07:30", "Pills 07:30", "Radio 07:30"};
    QTest::newRow("three alarms of one minute with messages")
        << "07:29:40" << QStringList{"Wake 07:30 m", "Pills 07:30 m", "Radio 07:30 m"} << QStringList{"07:33"}
        << 5 << QStringList{"Wake 07:30", "Pills 07:30", "Radio 07:30"};
    QTest::newRow("stopped across an alarm minute")
        << "07:30:30" << QStringList{"A 07:31", "B 07:33"}
        << QStringList{"07:30:53", "stall 07:32:40", "07:36"} << 0 << QStringList{"A 07:32", "B 07:33"};
    QTest::newRow("stopped across two alarm minutes, with messages")
        << "07:30:30" << QStringList{"A 07:31 m", "B 07:32 m", "C 07:34"}
        << QStringList{"07:30:53", "stall 07:33:10", "07:36"} << 10
        << QStringList{"A 07:33", "B 07:33", "C 07:34"};
    QTest::newRow("suspended across a minute boundary and an alarm")
        << "10:14:20" << QStringList{"A 10:15", "B 10:16"}
        << QStringList{"10:14:50", "stall 10:15:10", "10:18"} << 0 << QStringList{"A 10:15", "B 10:16"};
    QTest::newRow("suspended into the next alarm's minute")
        << "10:14:20" << QStringList{"A 10:15", "B 10:16", "C 10:17"}
        << QStringList{"10:14:50", "stall 10:16:20", "10:19"} << 0
        << QStringList{"A 10:16", "B 10:16", "C 10:17"};
    QTest::newRow("suspended for a night") << "22:59:30" << QStringList{"Late 23:00", "Later 23:30"}
                                           << QStringList{"22:59:50", "stall 23:58:00", "23:59:50"} << 0
                                           << QStringList{"Late 23:58", "Later 23:58"};
    // An asleep program must hear of the change at once: sleeping on to its old boundary, it would
    // run them a minute late.
    QTest::newRow("clock set forward past alarms")
        << "09:00:00" << QStringList{"Half 09:30", "Ten 10:00", "Quarter 12:15"}
        << QStringList{"09:10:02", "set 12:10:30", "12:20"} << 0
        << QStringList{"Half 12:10", "Ten 12:10", "Quarter 12:15"};
    QTest::newRow("clock set back over a run alarm")
        << "09:28:00" << QStringList{"A 09:30", "B 09:32"} << QStringList{"09:31:00", "set 09:20", "09:40"}
        << 0 << QStringList{"A 09:30", "B 09:32"};
    QTest::newRow("clock set back a second at the alarm's minute")
        << "09:29:30" << QStringList{"A 09:30", "B 09:31"} << QStringList{"09:30:20", "set 09:29:59", "09:33"}
        << 0 << QStringList{"A 09:30", "B 09:31"};
}

void TestSimulatedTime::eachAlarmRunsOnceInItsMinute()
{
    QFETCH(QString, start);
    QFETCH(QStringList, alarms);
    QFETCH(QStringList, steps);
    QFETCH(int, boxOpenSecs);
    QFETCH(QStringList, runs);

    TrayFixture f;
    f.clock.set(on4th(start));
    f.simulateWaiting();
    Runs seen;
    f.shell.openResult = [&](const QString& file, const QString&) {
        seen.runs.append(file.section(QLatin1Char('/'), -1) +
                         TickRule::minuteOf(f.clock.now()).toString(QStringLiteral(" HH:mm")));
        return true;
    };
    f.messages.onShow = [&](const FakeMessageBoxes::Shown& box) {
        seen.boxes.append(box.title);
        seen.boxBesideBox = seen.boxBesideBox || seen.openBoxes > 0;
        ++seen.openBoxes;
        // The box is open: the program's loop goes on, and its ticks with it.
        f.clock.advance(qint64(boxOpenSecs) * 1000);
        --seen.openBoxes;
    };
    f.make();
    {
        AlarmDatabase file(f.databasePath());
        QVERIFY(file.prepare());
        for (const QString& text : alarms) {
            AlarmRow row = alarmFrom(text);
            QVERIFY(file.insertRow(row));
        }
    }
    QString error;
    QVERIFY2(f.program->StartProgram(&error), qPrintable(error));

    runSteps(f, steps);
    QCOMPARE(seen.runs, runs);
    QVERIFY2(!seen.boxBesideBox, "an alarm's message opened beside another");
    QCOMPARE(seen.boxes.size(), alarms.filter(QRegularExpression(QStringLiteral(" m$"))).size());
    QCOMPARE(f.program->nextAlarmDescription(), QStringLiteral("none"));
    // Left alone it sleeps: half a minute on, it has woken at most once, at a minute boundary.
    const int wakes = f.simulatedWaiting()->wakes();
    f.clock.advance(30000);
    QVERIFY(f.simulatedWaiting()->wakes() - wakes <= 1);
}

void TestSimulatedTime::intervalSpokenOnceAtItsBoundary_data()
{
    // Every five minutes; heard: when each announcement began, to the second.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("left alone") << "19:02:30" << QStringList{"19:11"} << QStringList{"19:05:00", "19:10:00"};
    // The program sleeps towards 19:03 when the clock is set; it must sleep from the new time.
    QTest::newRow("clock set to just before a boundary")
        << "19:02:30" << QStringList{"19:02:40", "set 19:04:52", "19:07"} << QStringList{"19:05:00"};
    QTest::newRow("clock set back across a boundary")
        << "19:04:30" << QStringList{"19:05:30", "set 19:04:40", "19:07"}
        << QStringList{"19:05:00", "19:05:00"};
    QTest::newRow("suspended across a boundary")
        << "19:04:30" << QStringList{"19:04:50", "stall 19:05:20", "19:07"} << QStringList{"19:05:20"};
    QTest::newRow("stopped within the boundary's minute")
        << "19:04:30" << QStringList{"19:05:10", "stall 19:05:50", "19:07"} << QStringList{"19:05:00"};
}

void TestSimulatedTime::intervalSpokenOnceAtItsBoundary()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, heard);
    TrayFixture f;
    {
        QSettings settings(f.settingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/Interval"), QStringLiteral("0"));
    }
    f.clock.set(on4th(start));
    f.simulateWaiting();
    f.start();
    runSteps(f, steps);
    QStringList began;
    for (const QDateTime& moment : f.announcements)
        began.append(moment.toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(began, heard);
}

QTEST_MAIN(TestSimulatedTime)
#include "TestSimulatedTime.moc"
