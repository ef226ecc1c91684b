#include "fakes/FakeClock.h"
#include "tray/TickSource.h"

#include <QSignalSpy>
#include <QTest>

// The tick timer: full rate while busy, asleep to the next boundary when idle.
class TestTickSource : public QObject
{
    Q_OBJECT

private slots:
    void idleDelay_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QList<QTime>>("boundaries");
        QTest::addColumn<qint64>("delay");
        QTest::newRow("start of a minute") << QTime(10, 0) << QList<QTime>{} << qint64(60000);
        QTest::newRow("mid minute") << QTime(10, 0, 30, 250) << QList<QTime>{} << qint64(29750);
        QTest::newRow("last millisecond") << QTime(10, 0, 59, 999) << QList<QTime>{} << qint64(1);
        QTest::newRow("quiet period ends at a second") << QTime(10, 0, 30) << QList<QTime>{QTime(10, 0, 40)}
                                                       << qint64(10000);
        QTest::newRow("boundary later in the day") << QTime(10, 0, 30) << QList<QTime>{QTime(22, 0)}
                                                   << qint64(30000);
        QTest::newRow("boundary just passed waits a day") << QTime(10, 0, 30) << QList<QTime>{QTime(10, 0, 30)}
                                                          << qint64(30000);
        QTest::newRow("before midnight") << QTime(23, 59, 59, 500) << QList<QTime>{QTime(0, 0, 0, 100)}
                                         << qint64(500);
    }

    void idleDelay()
    {
        QFETCH(QTime, now);
        QFETCH(QList<QTime>, boundaries);
        QFETCH(qint64, delay);
        QCOMPARE(TickSource::idleDelayMs(QDateTime(QDate(2026, 3, 4), now), boundaries), delay);
    }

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
};

QTEST_GUILESS_MAIN(TestTickSource)
#include "TestTickSource.moc"
