#include "system/AlarmFile.h"
#include "system/SystemHarness.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// No alarm of the running program is lost: an alarm whose minute passes while the program is
// stopped runs when it goes on, and the two alarms of the next minute both run, in their minute.
class TestAlarmsNotSkipped : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stoppedAcrossAnAlarmMinute();
};

namespace {

// Alarms that only run a script: it appends "<name> <time the program's clock read>" to a file.
class ScriptedAlarms
{
public:
    ScriptedAlarms()
    {
        QFile file(script());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral("#!/bin/sh\necho \"$1 $(date +%H:%M:%S)\" >> '%1'\n").arg(ranFile()).toUtf8());
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
    }

    QString script() const { return m_dir.filePath(QStringLiteral("ran.sh")); }
    QString ranFile() const { return m_dir.filePath(QStringLiteral("ran.txt")); }

    // Each line of the file: the alarm's name and the time it ran.
    QStringList runs() const
    {
        QFile file(ranFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QStringList names() const
    {
        QStringList result;
        for (const QString& run : runs())
            result.append(run.section(QLatin1Char(' '), 0, 0));
        return result;
    }

    QTime timeOf(const QString& name) const
    {
        for (const QString& run : runs())
            if (run.section(QLatin1Char(' '), 0, 0) == name)
                return QTime::fromString(run.section(QLatin1Char(' '), 1, 1), QStringLiteral("HH:mm:ss"));
        return {};
    }

    // Adds a once-only alarm to the program's file, while the program is not running.
    bool add(const QString& databaseFile, const QString& name, const QDateTime& moment) const
    {
        AlarmRow row;
        row.description = name;
        row.program = QStringLiteral("\"%1\" %2").arg(script(), name);
        row.moment = moment;
        return addAlarmRow(databaseFile, row);
    }

private:
    QTemporaryDir m_dir;
};

// A first start creates the alarm file; the program is ended again so alarms can be added.
bool createAlarmFile(TelloraUnderTest& tellora, const ShiftedClock& clock)
{
    if (!tellora.start(clock.environment()) || !tellora.waitForIcon())
        return false;
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    return tellora.waitForExit();
}

void end(TelloraUnderTest& tellora)
{
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGCONT);
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    tellora.waitForExit();
}

} // namespace

void TestAlarmsNotSkipped::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestAlarmsNotSkipped::stoppedAcrossAnAlarmMinute()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    const QDateTime a(QDate::currentDate(), QTime(7, 31));
    const QDateTime b(QDate::currentDate(), QTime(7, 33));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(a.addSecs(-120))));
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("4")}}));
    QVERIFY(createAlarmFile(tellora, clock));
    ScriptedAlarms alarms;
    QVERIFY(alarms.add(tellora.databaseFile(), QStringLiteral("A"), a));
    QVERIFY(alarms.add(tellora.databaseFile(), QStringLiteral("B"), b));
    QVERIFY(alarms.add(tellora.databaseFile(), QStringLiteral("C"), b));

    QVERIFY(clock.setShift(ShiftedClock::shiftTo(a.addSecs(-20))));
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    QVERIFY2(clock.now() < a.addSecs(-5), "the program took too long to start");
    const pid_t pid = static_cast<pid_t>(tellora.process().processId());
    // Idle, it sleeps from one change to the next: now towards 07:31.
    QVERIFY(waitFor([&] { return clock.now() >= a.addSecs(-5); }, 60000));
    // Stopped from 07:30:55 to 07:32:52, as a suspended laptop or a starved program would be. The
    // clock is moved on while it is stopped, so the gap takes little real time; the program's own
    // sleep ends during the stop all the same, and B and C are still ahead after it.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    QVERIFY(clock.setShift(clock.shift() + 110));
    QVERIFY(waitFor([&] { return clock.now() >= a.addSecs(112); }, 60000));
    QVERIFY(alarms.runs().isEmpty());
    QCOMPARE(::kill(pid, SIGCONT), 0);

    QVERIFY2(waitFor([&] { return !alarms.runs().isEmpty(); }, 60000),
             "the alarm missed while stopped did not run");
    QVERIFY2(waitFor([&] { return alarms.runs().size() >= 3; }, 150000),
             qPrintable(QStringLiteral("ran: ") + alarms.runs().join(QStringLiteral(", "))));
    // A few seconds on, where a fourth run would have come had any of them been left to run again.
    QVERIFY(waitFor([&] { return clock.now() >= b.addSecs(5); }, 60000));
    QCOMPARE(alarms.names(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // A ran late, after the stop; B and C in their own minute.
    QVERIFY2(alarms.timeOf(QStringLiteral("A")) >= QTime(7, 32),
             qPrintable(alarms.runs().join(QStringLiteral(", "))));
    QCOMPARE(alarms.timeOf(QStringLiteral("B")).minute(), 33);
    QCOMPARE(alarms.timeOf(QStringLiteral("C")).minute(), 33);
    QVERIFY(tellora.iconWindow() != 0);
    end(tellora);
    QCOMPARE(tellora.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestAlarmsNotSkipped)
#include "TestAlarmsNotSkipped.moc"
