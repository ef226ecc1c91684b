#include "fakes/FakeClock.h"
#include "fakes/FakeWaiting.h"
#include "platform/Waiting.h"
#include "program/TickSource.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <unistd.h>

namespace {

QDateTime at(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2026, 3, 4), QTime(hour, minute, second, ms));
}

// A tick source on the simulated waiting that records the clock at each tick.
struct SimulatedTicks
{
    explicit SimulatedTicks(const QDateTime& start) : clock(start) {}

    FakeClock clock;
    FakeWaiting waiting{clock};
    QList<QDateTime> seen;
    bool busy = false;
    TickSource source{clock, waiting, [this] {
                          seen.append(clock.now());
                          source.settle();
                      }};

    void start(int periodMs)
    {
        source.busy = [this] { return busy; };
        source.start(periodMs);
    }
    // The ticks from the clock's moment until ms later.
    qsizetype ticksOver(qint64 ms)
    {
        const qsizetype before = seen.size();
        clock.advance(ms);
        return seen.size() - before;
    }
};

} // namespace

// The tick timer: full rate while busy, asleep to the next boundary when idle, on time across a
// suspend and at once when the clock is set. In simulated time, but for the system's own waiting.
class TestTickSource : public QObject
{
    Q_OBJECT

private slots:
    void sleepsWhenIdleAndWakesWhenNudged()
    {
        SimulatedTicks t(at(10, 0, 0));
        t.start(500);
        // Full rate for two seconds after the start, then asleep: the next boundary is a minute away.
        QCOMPARE(t.ticksOver(2000), 4);
        QVERIFY(t.ticksOver(10000) <= 1);
        QCOMPARE(t.ticksOver(40000), 0);

        // A nudge brings the full rate back; a busy program keeps it.
        t.busy = true;
        t.source.nudge();
        QCOMPARE(t.ticksOver(10000), 20);
        t.busy = false;
        QVERIFY(t.ticksOver(3000) >= 3);
        t.seen.clear();
        t.clock.advance(60000);
        // Asleep again: it woke only at the minute boundary, a little after it.
        QCOMPARE(t.seen, QList<QDateTime>{at(10, 2, 0, 5)});

        t.source.stop();
        QCOMPARE(t.ticksOver(120000), 0);
        QVERIFY(!t.waiting.wakeInMs());
    }

    void sleepsUntilTheNextChange_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("nextChangeSecs"); // -1: the default (the next minute boundary)
        QTest::addColumn<QDateTime>("wake");     // the first tick after the full rate's two seconds
        QTest::newRow("a minute boundary 300 ms after the full rate")
            << at(10, 0, 57, 700) << -1 << at(10, 1, 0, 5);
        QTest::newRow("the next minute") << at(10, 0, 10) << -1 << at(10, 1, 0, 5);
        QTest::newRow("a change 50 s on") << at(10, 0, 10) << 50 << at(10, 1, 2, 5);
    }

    void sleepsUntilTheNextChange()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, nextChangeSecs);
        QFETCH(QDateTime, wake);
        SimulatedTicks t(start);
        if (nextChangeSecs >= 0)
            t.source.nextChange = [nextChangeSecs](const QDateTime& now) {
                return now.addSecs(nextChangeSecs);
            };
        t.start(500);
        t.clock.advance(2000);
        t.seen.clear();
        t.clock.advance(t.clock.now().msecsTo(wake) + 1);
        QCOMPARE(t.seen.size(), 1);
        QCOMPARE(t.seen.first(), wake);
    }

    void dueAtOnceKeepsTheFullRate()
    {
        // A pending alarm keeps the full rate; without one the source sleeps.
        SimulatedTicks t(at(10, 0, 10));
        bool pending = true;
        t.source.nextChange = [&](const QDateTime& now) { return pending ? now : now.addSecs(50); };
        t.start(100);
        QCOMPARE(t.ticksOver(10000), 100);
        pending = false;
        t.clock.advance(100);
        QCOMPARE(t.ticksOver(45000), 0);
    }

    void stalledTicksOnceAtOnce_data()
    {
        QTest::addColumn<bool>("idle"); // asleep to the next change, or at the full rate
        QTest::newRow("asleep") << true;
        QTest::newRow("at the full rate") << false;
    }

    void stalledTicksOnceAtOnce()
    {
        // While the program cannot run (suspend, SIGSTOP, a held thread) the wait's deadline passes;
        // the first chance to run ticks once, at once, seeing the clock as it is after the gap.
        QFETCH(bool, idle);
        SimulatedTicks t(at(10, 0, 10));
        t.busy = !idle;
        t.source.nextChange = [](const QDateTime& now) { return now.addMSecs(1500); };
        t.start(100);
        t.clock.advance(5000);
        const qsizetype before = t.seen.size();
        t.clock.stall(2 * 3600 * 1000);
        QCOMPARE(t.seen.size(), before);
        t.clock.advance(0);
        QCOMPARE(t.seen.size(), before + 1);
        QCOMPARE(t.seen.last(), at(12, 0, 15));
    }

    void clockSetTicksAtOnce_data()
    {
        QTest::addColumn<int>("bySecs");
        QTest::newRow("an hour back") << -3600;
        QTest::newRow("an hour forward") << 3600;
        QTest::newRow("a second back") << -1;
    }

    void clockSetTicksAtOnce()
    {
        // Asleep until 10:01; the clock is set meanwhile, and the next boundary is elsewhere now.
        QFETCH(int, bySecs);
        SimulatedTicks t(at(10, 0, 10));
        t.start(500);
        t.clock.advance(5000);
        QVERIFY(*t.waiting.wakeInMs() > 40000);
        const QDateTime set = t.clock.now().addSecs(bySecs);
        t.clock.set(set);
        QCOMPARE(t.ticksOver(500), 1);
        QCOMPARE(t.seen.last(), set.addMSecs(500));
        // Once idle again it sleeps to the boundary of the clock as set.
        t.clock.advance(3000);
        t.seen.clear();
        const QDateTime boundary =
            QDateTime(set.date(), QTime(set.time().hour(), set.time().minute())).addSecs(60);
        t.clock.advance(t.clock.now().msecsTo(boundary) + 100);
        QCOMPARE(t.seen.size(), 1);
        QCOMPARE(t.seen.first(), boundary.addMSecs(5));
    }

    void systemWaitingEndsOnTimeAcrossAGap()
    {
        // The system's waiting counts on the boot-time clock, which goes on during a suspend, and a
        // wait that ended while the program could not run is delivered by the first pass of the event
        // loop, once.
        SystemWaiting waiting;
        QVERIFY(waiting.available());
        QVERIFY2(timerOnClock(CLOCK_BOOTTIME), "no timer on CLOCK_BOOTTIME");
        int wakes = 0;
        waiting.woken = [&] { ++wakes; };
        const qint64 armed = waiting.sinceBootMs();
        waiting.wakeIn(200, 100);
        ::usleep(1000 * 1000);
        QCOMPARE(wakes, 0);
        QCoreApplication::processEvents();
        QCOMPARE(wakes, 1);
        QVERIFY(waiting.sinceBootMs() - armed >= 1000);

        // Cancelled, it stays quiet; armed once, it wakes once.
        waiting.cancel();
        ::usleep(300 * 1000);
        QCoreApplication::processEvents();
        QCOMPARE(wakes, 1);
        waiting.wakeIn(50, 0);
        QTRY_COMPARE_WITH_TIMEOUT(wakes, 2, 20000);
        QTest::qWait(200);
        QCOMPARE(wakes, 2);
    }

private:
    // Whether one of the process's timers is a timerfd on the clock with this id.
    static bool timerOnClock(int id)
    {
        const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
        for (const QString& fd : fdinfo.entryList(QDir::Files)) {
            QFile info(fdinfo.filePath(fd));
            if (info.open(QIODevice::ReadOnly)
                && QString::fromLatin1(info.readAll()).contains(QStringLiteral("clockid: %1\n").arg(id)))
                return true;
        }
        return false;
    }
};

QTEST_GUILESS_MAIN(TestTickSource)
#include "TestTickSource.moc"
