#include "fakes/FakeClock.h"
#include "tray/TickSource.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <unistd.h>

// The tick timer: full rate while busy, asleep to the next boundary when idle.
class TestTickSource : public QObject
{
    Q_OBJECT

private slots:
    void sleepsWhenIdleAndWakesWhenNudged()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
        int ticks = 0;
        TickSource* source = nullptr;
        TickSource ticker(clock, [&] {
            ++ticks;
            source->settle();
        });
        source = &ticker;
        bool busy = false;
        ticker.busy = [&] { return busy; };
        ticker.start(500);

        // Full rate for a while after the start...
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 10000);
        // ...then asleep: the next boundary is a whole (fake) minute away.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const int before = ticks;
            QTest::qWait(1500);
            return ticks == before;
        }(), 20000);
        const int asleep = ticks;
        QTest::qWait(2500);
        QCOMPARE(ticks, asleep);

        // A nudge brings the full rate back; a busy program keeps it.
        busy = true;
        ticker.nudge();
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= asleep + 6, 20000);

        ticker.stop();
        const int stopped = ticks;
        QTest::qWait(1200);
        QCOMPARE(ticks, stopped);
    }

    void wakesAtTheBoundary()
    {
        // 300 ms before the next minute: asleep, it still ticks right after the boundary.
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 59, 700)));
        int ticks = 0;
        TickSource* source = nullptr;
        TickSource ticker(clock, [&] {
            ++ticks;
            source->settle();
        });
        source = &ticker;
        ticker.busy = [] { return false; };
        ticker.start(500);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 20000); // at most a second apart throughout
    }

    void asksWhenTheNextChangeComes()
    {
        // A pending alarm keeps the full rate; without one the source sleeps.
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 10)));
        int ticks = 0;
        TickSource* source = nullptr;
        TickSource ticker(clock, [&] {
            ++ticks;
            source->settle();
        });
        source = &ticker;
        ticker.busy = [] { return false; };
        bool pending = true;
        ticker.nextChange = [&](const QDateTime& now) { return pending ? now : now.addSecs(50); };
        ticker.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 40, 30000); // well past the two seconds of full rate after start
        pending = false;
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const int before = ticks;
            QTest::qWait(1000);
            return ticks == before;
        }(), 20000);
    }

    void resumeTicksAtOnce()
    {
        // While the program cannot run (suspend, SIGSTOP, a held thread) the sleep's deadline passes;
        // the first chance to run must tick at once, seeing the clock as it is after the gap.
        FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(10, 0, 10)));
        QList<QDateTime> seen;
        TickSource* source = nullptr;
        TickSource ticker(clock, [&] {
            seen.append(clock.now());
            source->settle();
        });
        source = &ticker;
        ticker.busy = [] { return false; };
        ticker.nextChange = [](const QDateTime& now) { return now.addMSecs(1500); };
        ticker.start(100);
        // Wait until it sleeps: no tick for longer than the full rate would allow.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            const qsizetype before = seen.size();
            QTest::qWait(400);
            return seen.size() == before;
        }(), 20000);
        const qsizetype asleep = seen.size();

        // The timer counts on the boot-time clock, which goes on during a suspend.
        QVERIFY2(timerOnClock(CLOCK_BOOTTIME), "no timer on CLOCK_BOOTTIME");

        // Not running for longer than the sleep; meanwhile the wall clock has moved on two hours.
        ::usleep(2500 * 1000);
        clock.advance(2 * 3600 * 1000);
        // The expiry is already waiting: the very first pass of the event loop ticks.
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), asleep + 1);
        QCOMPARE(seen.last(), QDateTime(QDate(2026, 3, 4), QTime(12, 0, 10)));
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
