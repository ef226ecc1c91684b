#include "alarms/core/AlarmRun.h"

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "alarms/AlarmRunRows.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include <functional>

Q_DECLARE_METATYPE(AlarmRun::Step)

namespace {

QStringList expectedActions(const QString& name, const QString& kinds)
{
    QStringList result;
    for (const QChar kind : QStringLiteral("smp"))
        if (kinds.contains(kind))
            result.append(name + QLatin1Char(' ') + kind);
    return result;
}

// The alarm run over a real alarm file in a temporary folder, every seam faked. A sound takes
// 400 ms of clock time and speaking the time two seconds, as the blocking output would; the time
// counts as spoken already on the interval's minutes (every quarter hour), as the program's
// interval announcement does.
struct RunFixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Tellora Alarms.db"));
    AlarmDatabase database{path};
    FakeClock clock{at(4, 8, 0)};
    FakeSoundOutput sound;
    ClipPlayer player{sound};
    FakeMessageBoxes boxes;
    FakeShell shell;
    AlarmScheduler scheduler{database, clock, player, boxes, shell};
    AlarmRun run{scheduler, clock, boxes};
    int intervalMinutes = 15;
    QList<QDateTime> spoken; // when the run had the time spoken

    RunFixture()
    {
        sound.onPlay = [this] { clock.advance(400); };
        run.speakTime = [this] {
            spoken.append(clock.now());
            clock.advance(2000);
        };
        run.timeSpokenIn = [this](const QDateTime& now) {
            return intervalMinutes > 0 && now.time().minute() % intervalMinutes == 0;
        };
    }

    // The file with these alarms, and the first look at them as at start-up.
    bool start(const QList<AlarmRow>& rows)
    {
        if (!database.prepare())
            return false;
        for (AlarmRow row : rows)
            if (!database.insertRow(row))
                return false;
        return scheduler.FindNextAlarm().ok();
    }

    // Steps as the tick source does when nothing is open: the next step comes at the run's next
    // change or the next minute, whichever is first (a little late, as the real timer), or half a
    // second on when that is now.
    void runIdle(const QDateTime& until)
    {
        while (clock.now() < until) {
            run.step(clock.now());
            const QDateTime now = clock.now();
            QDateTime next = AlarmRun::minuteOf(now).addSecs(60);
            if (const QDateTime change = run.nextChange(now); change.isValid())
                next = std::min(next, change);
            const qint64 delay = now.msecsTo(next);
            clock.advance(delay <= 0 ? 500 : delay + 5);
        }
    }

    // Steps every half second for the given time, as ticks go on inside a message box.
    void stepFor(int seconds)
    {
        for (int i = 0; i < seconds * 2; ++i) {
            run.step(clock.now());
            clock.advance(500);
        }
    }

    QList<AlarmRow> stored() const
    {
        QList<AlarmRow> rows;
        database.readRows(rows);
        return rows;
    }
};

// What the alarms did, in order: "<name> m|s|p" with the moment each action began.
struct ActionLog
{
    QStringList actions;
    QList<QDateTime> moments;
    int openBoxes = 0;
    int mostOpenBoxes = 0;

    void add(const QString& name, char kind, const QDateTime& when)
    {
        actions.append(name + QLatin1Char(' ') + QLatin1Char(kind));
        moments.append(when);
    }

    // Records every action of the fixture's alarms; a message box may keep steps running meanwhile.
    void attach(RunFixture& f, std::function<void(const FakeMessageBoxes::Shown&)> whileOpen = {})
    {
        f.shell.openResult = [this, &f](const QString& file, const QString&) {
            add(file.section(QLatin1Char('/'), -1), 'p', f.clock.now());
            return true;
        };
        f.sound.onPlay = [this, &f] {
            add(f.sound.files().last().section(QLatin1Char('/'), -1).chopped(4), 's', f.clock.now());
            f.clock.advance(400);
        };
        f.boxes.onShow = [this, &f, whileOpen](const FakeMessageBoxes::Shown& box) {
            if (box.title.endsWith(QStringLiteral(" Alarm")))
                add(box.title.chopped(6), 'm', f.clock.now());
            mostOpenBoxes = std::max(mostOpenBoxes, ++openBoxes);
            if (whileOpen)
                whileOpen(box);
            --openBoxes;
        };
    }

    // The first moment the named alarm did anything.
    QDateTime firstOf(const QString& name) const
    {
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (actions[i].section(QLatin1Char(' '), 0, 0) == name)
                return moments[i];
        return {};
    }
};

QByteArray fileHash(const QString& path)
{
    QFile bytes(path);
    return bytes.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256)
               : QByteArray("unreadable");
}

// While it lives, no file of this process can be written (as on a full disk): every write fails.
class NoFileWrites
{
public:
    NoFileWrites()
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_was);
        rlimit none = m_was;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileWrites() { ::setrlimit(RLIMIT_FSIZE, &m_was); }
    NoFileWrites(const NoFileWrites&) = delete;
    NoFileWrites& operator=(const NoFileWrites&) = delete;

private:
    rlimit m_was{};
};

// What is done to the run before the step a row of oneStep looks at.
enum class Before {
    Nothing,
    CarriedOutBack, // the alarm ran at its minute, then the clock was set back before it
    Ending,         // the program is ending
    FileGone,       // the alarm file cannot be opened
};

} // namespace

Q_DECLARE_METATYPE(Before)

// The alarm run on its own, stepped as the program's ticks step it, over a real alarm file.
class TestAlarmRun : public QObject
{
    Q_OBJECT

private slots:
    void oneStep_data();
    void oneStep();
    void stepsInsideTheBoxDoNothing();
    void failingFileToldAfterAMinute_data();
    void failingFileToldAfterAMinute();
    void alarmsSharingAMinute_data();
    void alarmsSharingAMinute();
    void backToBackMinutes_data();
    void backToBackMinutes();
    void missedWhileStopped_data();
    void missedWhileStopped();
    void recurringMissingThreeRunsFiresOnce();
    void clockForwardThenBack();
    void alarmFileFailing_data();
    void alarmFileFailing();
    void alarmFileNotWritable();
};

void TestAlarmRun::oneStep_data()
{
    // One alarm "Tea" (a program) at 08:10 once, the run started at 08:00; then one step at stepAt.
    QTest::addColumn<Before>("before");
    QTest::addColumn<QTime>("stepAt");
    QTest::addColumn<AlarmRun::Step>("step");
    QTest::addColumn<QStringList>("opened");   // the programs the step opened
    QTest::addColumn<int>("spoken");           // times the step had the time spoken
    QTest::addColumn<QDateTime>("nextChange"); // the run's next change after the step, at stepAt
    const QDateTime none;
    const QStringList tea{QStringLiteral("/opt/Tea")};
    QTest::newRow("before its minute")
        << Before::Nothing << QTime(8, 9, 59) << AlarmRun::Step::Idle << QStringList() << 0 << at(4, 8, 10);
    QTest::newRow("at its minute") << Before::Nothing << QTime(8, 10) << AlarmRun::Step::CarriedOut << tea
                                   << 1 << none;
    QTest::newRow("late in its minute")
        << Before::Nothing << QTime(8, 10, 59) << AlarmRun::Step::CarriedOut << tea << 1 << none;
    QTest::newRow("late, after a stop over its minute")
        << Before::Nothing << QTime(9, 42, 8) << AlarmRun::Step::CarriedOut << tea << 1 << none;
    QTest::newRow("clock set back over its minute")
        << Before::CarriedOutBack << QTime(8, 10, 20) << AlarmRun::Step::PassedOver << QStringList() << 0
        << none;
    QTest::newRow("ending") << Before::Ending << QTime(8, 10) << AlarmRun::Step::Ending << QStringList() << 0
                            << at(4, 8, 10);
    QTest::newRow("file gone") << Before::FileGone << QTime(8, 10) << AlarmRun::Step::Waiting << QStringList()
                               << 1 << at(4, 8, 10);
}

void TestAlarmRun::oneStep()
{
    QFETCH(Before, before);
    QFETCH(QTime, stepAt);
    QFETCH(AlarmRun::Step, step);
    QFETCH(QStringList, opened);
    QFETCH(int, spoken);
    QFETCH(QDateTime, nextChange);
    RunFixture f;
    f.shell.openResult = [](const QString&, const QString&) { return true; };
    QVERIFY(f.start({alarmWith(QStringLiteral("Tea"), at(4, 8, 10), QStringLiteral("p"))}));
    QCOMPARE(f.run.nextChange(f.clock.now()), at(4, 8, 10));
    switch (before) {
    case Before::Nothing:
        break;
    case Before::CarriedOutBack:
        f.clock.set(at(4, 8, 10, 5));
        QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::CarriedOut);
        f.shell.clear();
        f.spoken.clear();
        // The once-only alarm found again after the clock was set back is the one that has run.
        f.clock.set(at(4, 8, 9));
        QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::Idle);
        QCOMPARE(f.run.nextChange(f.clock.now()), at(4, 8, 10));
        break;
    case Before::Ending:
        f.scheduler.endRun();
        break;
    case Before::FileGone:
        QVERIFY(QFile::rename(f.path, f.path + QStringLiteral(".away")));
        break;
    }
    f.clock.set(QDateTime(QDate(2026, 3, 4), stepAt));
    const QDateTime stepMoment = f.clock.now();
    QCOMPARE(f.run.step(stepMoment), step);
    QStringList files;
    for (const FakeShell::Opened& o : f.shell.opened())
        files.append(o.file);
    QCOMPARE(files, opened);
    QCOMPARE(f.spoken.size(), spoken);
    // An alarm still due (the file could not be read, or no alarm may start) asks for a step at once.
    QCOMPARE(f.run.nextChange(stepMoment), nextChange);
    QVERIFY(f.boxes.shown().isEmpty());
}

void TestAlarmRun::stepsInsideTheBoxDoNothing()
{
    // Ticks go on inside the alarm's box for two minutes, past the next alarm's minute: each of
    // them leaves the alarms alone, and the run asks for no wake-up meanwhile.
    RunFixture f;
    f.clock.set(at(4, 8, 14));
    QList<AlarmRun::Step> inside;
    QList<QDateTime> changes;
    f.boxes.onShow = [&](const FakeMessageBoxes::Shown&) {
        for (int i = 0; i < 240; ++i) {
            inside.append(f.run.step(f.clock.now()));
            changes.append(f.run.nextChange(f.clock.now()));
            f.clock.advance(500);
        }
    };
    QVERIFY(f.start({alarmWith(QStringLiteral("Call"), at(4, 8, 14), QStringLiteral("m")),
                     alarmWith(QStringLiteral("Next"), at(4, 8, 15), QStringLiteral("p"))}));
    QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::CarriedOut);
    QCOMPARE(inside, QList<AlarmRun::Step>(240, AlarmRun::Step::Inside));
    QCOMPARE(changes, QList<QDateTime>(240, QDateTime()));
    QCOMPARE(f.boxes.shown().size(), 1);
    QVERIFY(f.shell.opened().isEmpty());
    QCOMPARE(times(f.spoken), (QList<QTime>{{8, 14}}));
    // The late one is next, due at once, and runs at the next step.
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Next"));
    QCOMPARE(f.run.nextChange(f.clock.now()), f.clock.now());
    QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::CarriedOut);
    QCOMPARE(f.shell.opened().size(), 1);
}

void TestAlarmRun::failingFileToldAfterAMinute_data()
{
    QTest::addColumn<int>("ms");   // how long after the first failure the last step comes
    QTest::addColumn<int>("told"); // boxes shown by then
    QTest::newRow("half a second on") << 500 << 0;
    QTest::newRow("after 30 s") << 30000 << 0;
    QTest::newRow("after 59.5 s") << 59500 << 0;
    QTest::newRow("after a minute") << 60000 << 1;
    QTest::newRow("after three minutes, still once") << 180000 << 1;
}

void TestAlarmRun::failingFileToldAfterAMinute()
{
    QFETCH(int, ms);
    QFETCH(int, told);
    RunFixture f;
    f.clock.set(at(4, 8, 10));
    QVERIFY(f.start({alarmWith(QStringLiteral("Tea"), at(4, 8, 10), QStringLiteral("p"))}));
    QVERIFY(QFile::rename(f.path, f.path + QStringLiteral(".away")));
    QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::Waiting);
    // The failure counts from the end of that step (the time was spoken first).
    const QDateTime first = f.clock.now();
    f.clock.advance(500);
    while (first.msecsTo(f.clock.now()) < ms) {
        QCOMPARE(f.run.step(f.clock.now()), AlarmRun::Step::Waiting);
        f.clock.advance(500);
    }
    f.run.step(f.clock.now());
    QCOMPARE(f.boxes.shown().size(), told);
    if (told) {
        QCOMPARE(f.boxes.shown().first().title, QStringLiteral("Tellora"));
        QCOMPARE(f.boxes.shown().first().icon, MessageBoxes::Icon::Warning);
        QVERIFY2(f.boxes.shown().first().text.contains(f.path), qPrintable(f.boxes.shown().first().text));
    }
    // The time is spoken once for the waiting alarm, not at every try.
    QCOMPARE(f.spoken.size(), 1);
}

void TestAlarmRun::alarmsSharingAMinute_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("boxSeconds"); // how long each alarm's box stays open
    QTest::addColumn<bool>("stopped");   // the program cannot run from 08:02:53 to 08:06:08
    QTest::addColumn<QList<QTime>>("spoken");
    QTest::newRow("2 alarms, programs") << 2 << "p" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("3 alarms, sounds and programs")
        << 3 << "sp" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("3 alarms, messages") << 3 << "mp" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("10 alarms, programs") << 10 << "p" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("10 alarms, messages") << 10 << "mp" << 5 << false << QList<QTime>{{8, 3}, {8, 10}};
    // Each box holds the next alarm past a minute boundary: it speaks the new minute.
    QTest::newRow("3 alarms, boxes open 40 s")
        << 3 << "mp" << 40 << false << QList<QTime>{{8, 3}, {8, 4}, {8, 10}};
    QTest::newRow("3 alarms after a stop") << 3 << "p" << 0 << true << QList<QTime>{{8, 6}, {8, 10}};
    QTest::newRow("10 alarms with messages after a stop")
        << 10 << "mp" << 2 << true << QList<QTime>{{8, 6}, {8, 10}};
}

void TestAlarmRun::alarmsSharingAMinute()
{
    // Alarms at 08:03, once, hourly and daily in turn, and one more at 08:10: every one runs once,
    // in the order of the table, one after another; the time is spoken before them as before one
    // alarm, and again only when the minute has changed meanwhile; each recurring one moves on once.
    QFETCH(int, count);
    QFETCH(QString, actions);
    QFETCH(int, boxSeconds);
    QFETCH(bool, stopped);
    QFETCH(QList<QTime>, spoken);
    RunFixture f;
    f.clock.set(at(4, 8, 1));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown&) { f.stepFor(boxSeconds); });
    QList<AlarmRow> rows;
    QStringList expected;
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("A%1").arg(k);
        const int frequency = k % 3 == 0 ? 0 : (k % 3 == 1 ? 1 : 2);
        rows.append(alarmWith(name, at(4, 8, 3), actions, frequency,
                              frequency == 1 ? QStringLiteral("3") : QStringLiteral("1,1,1,1,1,1,1,")));
        expected += expectedActions(name, actions);
    }
    rows.append(alarmWith(QStringLiteral("After"), at(4, 8, 10), QStringLiteral("p")));
    expected += expectedActions(QStringLiteral("After"), QStringLiteral("p"));
    QVERIFY(f.start(rows));

    if (stopped) {
        f.runIdle(at(4, 8, 2, 53));
        f.clock.set(at(4, 8, 6, 8));
    }
    f.runIdle(at(4, 8, 12));
    QCOMPARE(log.actions, expected);
    QCOMPARE(log.mostOpenBoxes, actions.contains(QLatin1Char('m')) ? 1 : 0);
    QCOMPARE(AlarmRun::minuteOf(log.firstOf(QStringLiteral("After"))), at(4, 8, 10));
    QCOMPARE(times(f.spoken), spoken);

    for (const AlarmRow& row : f.stored()) {
        const int k = row.description.toString().mid(1).toInt();
        if (row.description == QStringLiteral("After"))
            continue;
        const QString want = k % 3 == 0 ? QStringLiteral("2026-03-04 08:03:00")
                                        : (k % 3 == 1 ? QStringLiteral("2026-03-04 09:03:00")
                                                      : QStringLiteral("2026-03-05 08:03:00"));
        QCOMPARE(row.date.toString() + QLatin1Char(' ') + row.time.toString(), want);
    }
    // A clock set back over the minute carries none of them out again.
    log.actions.clear();
    f.clock.set(at(4, 8, 1));
    f.runIdle(at(4, 8, 12));
    QCOMPARE(log.actions, QStringList());
}

void TestAlarmRun::backToBackMinutes_data()
{
    QTest::addColumn<QString>("first");   // actions of the 09:00 alarm
    QTest::addColumn<QString>("second");  // actions of the 09:01 alarm
    QTest::addColumn<int>("openSeconds"); // how long the first alarm's box stays open
    QTest::newRow("program, program") << "p"
                                      << "p" << 0;
    QTest::newRow("sound, program") << "s"
                                    << "p" << 0;
    QTest::newRow("nothing, program") << ""
                                      << "p" << 0;
    QTest::newRow("nothing, message") << ""
                                      << "m" << 0;
    QTest::newRow("message, message") << "m"
                                      << "m" << 0;
    QTest::newRow("all three, all three") << "msp"
                                          << "msp" << 0;
    QTest::newRow("box open past the next minute, then a program") << "m"
                                                                   << "p" << 90;
    QTest::newRow("box open past the next minute, then a message") << "mp"
                                                                   << "m" << 90;
}

void TestAlarmRun::backToBackMinutes()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, openSeconds);
    RunFixture f;
    f.clock.set(at(4, 8, 58, 30));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown& box) {
        // Steps go on at the full rate while the first alarm's box is open.
        if (box.title == QStringLiteral("First Alarm"))
            f.stepFor(openSeconds);
    });
    QVERIFY(f.start({alarmWith(QStringLiteral("First"), at(4, 9, 0), first),
                     alarmWith(QStringLiteral("Second"), at(4, 9, 1), second)}));
    f.runIdle(at(4, 9, 5));
    QCOMPARE(log.actions, expectedActions(QStringLiteral("First"), first) +
                              expectedActions(QStringLiteral("Second"), second));
    const QDateTime secondAt = log.firstOf(QStringLiteral("Second"));
    if (openSeconds == 0)
        QCOMPARE(AlarmRun::minuteOf(secondAt), at(4, 9, 1));
    else
        QVERIFY2(secondAt >= at(4, 9, 0, openSeconds), "the second alarm ran beside the first one's box");
    // At 09:00 the interval has spoken the time already; the second alarm has it spoken.
    QCOMPARE(times(f.spoken), (QList<QTime>{{9, 1}}));
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("none"));
}

void TestAlarmRun::missedWhileStopped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("messages");
    QTest::newRow("one alarm") << 1 << false;
    QTest::newRow("two alarms") << 2 << false;
    QTest::newRow("ten alarms") << 10 << false;
    QTest::newRow("ten alarms with messages") << 10 << true;
}

void TestAlarmRun::missedWhileStopped()
{
    // Alarms from 07:31, one a minute; the program cannot run from 07:30:53 until a minute after the
    // last of them. One more alarm comes after the gap.
    QFETCH(int, count);
    QFETCH(bool, messages);
    RunFixture f;
    f.clock.set(at(4, 7, 25));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown&) { f.stepFor(3); });
    QList<AlarmRow> rows;
    QStringList expected;
    const QString actions = messages ? QStringLiteral("mp") : QStringLiteral("p");
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("A%1").arg(k);
        // One of them is a daily alarm: it fires once and moves on to tomorrow.
        rows.append(alarmWith(name, at(4, 7, 31 + k), actions, k == count / 2 ? 2 : 0));
        expected += expectedActions(name, actions);
    }
    const QDateTime wake = at(4, 7, 31 + count, 8);
    const QDateTime after = at(4, 7, 32 + count);
    rows.append(alarmWith(QStringLiteral("After"), after, QStringLiteral("p")));
    expected += expectedActions(QStringLiteral("After"), QStringLiteral("p"));
    QVERIFY(f.start(rows));

    f.runIdle(at(4, 7, 30, 53));
    f.clock.set(wake);
    f.runIdle(after.addSecs(120));
    QCOMPARE(log.actions, expected);
    for (int k = 0; k < count; ++k)
        QVERIFY(log.firstOf(QStringLiteral("A%1").arg(k)) >= wake);
    QCOMPARE(AlarmRun::minuteOf(log.firstOf(QStringLiteral("After"))), after);
    QCOMPARE(log.mostOpenBoxes, messages ? 1 : 0);
    // The time is spoken once for the late alarms, which run one after another in one minute (the
    // same sentence before each would only repeat itself), and for the one after the gap.
    QCOMPARE(times(f.spoken), (QList<QTime>{AlarmRun::minuteOf(wake).time(), after.time()}));
    bool movedOn = false;
    for (const AlarmRow& row : f.stored())
        if (row.description == QStringLiteral("A%1").arg(count / 2))
            movedOn = row.date.toString() == QStringLiteral("2026-03-05");
    QVERIFY2(movedOn, "the daily alarm did not move on to tomorrow");
}

void TestAlarmRun::recurringMissingThreeRunsFiresOnce()
{
    RunFixture f;
    f.clock.set(at(4, 9, 0));
    ActionLog log;
    log.attach(f);
    QVERIFY(f.start(
        {alarmWith(QStringLiteral("Hourly"), at(4, 9, 10), QStringLiteral("p"), 1, QStringLiteral("10"))}));
    f.runIdle(at(4, 9, 5));
    f.clock.set(at(4, 12, 30)); // 09:10, 10:10, 11:10 and 12:10 all passed unseen
    f.runIdle(at(4, 12, 31));
    QCOMPARE(log.actions, QStringList{QStringLiteral("Hourly p")});
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(13, 10));
    f.runIdle(at(4, 13, 15));
    QCOMPARE(log.actions.size(), 2);
    QCOMPARE(AlarmRun::minuteOf(log.moments.last()), at(4, 13, 10));
}

void TestAlarmRun::clockForwardThenBack()
{
    RunFixture f;
    f.clock.set(at(4, 9, 0));
    ActionLog log;
    log.attach(f);
    QVERIFY(f.start(
        {alarmWith(QStringLiteral("Once930"), at(4, 9, 30), QStringLiteral("p")),
         alarmWith(QStringLiteral("Hourly"), at(4, 9, 45), QStringLiteral("p"), 1, QStringLiteral("45")),
         alarmWith(QStringLiteral("Daily1000"), at(4, 10, 0), QStringLiteral("p"), 2),
         alarmWith(QStringLiteral("Once1130"), at(4, 11, 30), QStringLiteral("p")),
         alarmWith(QStringLiteral("Once1215"), at(4, 12, 15), QStringLiteral("p"))}));
    f.runIdle(at(4, 9, 10));
    // Three hours forward: the alarms passed over fire once each, late, in order of their moments.
    f.clock.set(at(4, 12, 10));
    f.runIdle(at(4, 12, 20));
    QCOMPARE(log.actions, (QStringList{"Once930 p", "Hourly p", "Daily1000 p", "Once1130 p", "Once1215 p"}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(AlarmRun::minuteOf(log.moments[i]), at(4, 12, 10));
    QCOMPARE(AlarmRun::minuteOf(log.moments[4]), at(4, 12, 15));
    // One hour back: what has fired does not fire again; the hourly alarm's runs go on.
    log.actions.clear();
    log.moments.clear();
    f.clock.set(at(4, 11, 20));
    f.runIdle(at(4, 12, 50));
    QCOMPARE(log.actions, (QStringList{"Hourly p", "Hourly p"}));
    QCOMPARE(AlarmRun::minuteOf(log.moments[0]), at(4, 11, 45));
    QCOMPARE(AlarmRun::minuteOf(log.moments[1]), at(4, 12, 45));
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmTime, QTime(13, 45));
}

void TestAlarmRun::alarmFileFailing_data()
{
    QTest::addColumn<bool>("whileOpen"); // the file goes while the alarm's box is open
    QTest::newRow("gone at the alarm's minute") << false;
    QTest::newRow("gone while finding the next alarm") << true;
}

void TestAlarmRun::alarmFileFailing()
{
    QFETCH(bool, whileOpen);
    RunFixture f;
    f.clock.set(at(4, 8, 58));
    const QString away = f.path + QStringLiteral(".away");
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown& box) {
        if (whileOpen && box.title == QStringLiteral("Nine Alarm"))
            QFile::rename(f.path, away);
    });
    QVERIFY(f.start({alarmWith(QStringLiteral("Nine"), at(4, 9, 0),
                               whileOpen ? QStringLiteral("mp") : QStringLiteral("p")),
                     alarmWith(QStringLiteral("Later"), at(4, 9, 5), QStringLiteral("p"))}));
    f.runIdle(at(4, 8, 59, 50));
    if (!whileOpen)
        QVERIFY(QFile::rename(f.path, away));
    f.runIdle(at(4, 9, 0, 59));
    QCOMPARE(log.actions, whileOpen ? (QStringList{"Nine m", "Nine p"}) : QStringList());
    QCOMPARE(f.boxes.shown().size(), whileOpen ? 1 : 0);
    // After a minute the user is told once, with the file and the failure; the run goes on.
    f.runIdle(at(4, 9, 3));
    QCOMPARE(f.boxes.shown().size(), whileOpen ? 2 : 1);
    const FakeMessageBoxes::Shown& told = f.boxes.shown().last();
    QCOMPARE(told.icon, MessageBoxes::Icon::Warning);
    QVERIFY2(told.text.contains(f.path), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("cannot")), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("as soon as the file can be read")), qPrintable(told.text));

    // Back again: the waiting alarm is carried out (once), and the later one on time.
    QVERIFY(QFile::rename(away, f.path));
    f.runIdle(at(4, 9, 7));
    QCOMPARE(log.actions,
             whileOpen ? (QStringList{"Nine m", "Nine p", "Later p"}) : (QStringList{"Nine p", "Later p"}));
    QCOMPARE(AlarmRun::minuteOf(log.firstOf(QStringLiteral("Later"))), at(4, 9, 5));
    QCOMPARE(f.boxes.shown().size(), whileOpen ? 2 : 1);
}

void TestAlarmRun::alarmFileNotWritable()
{
    // The file can be read but not written from 08:59:50 to 09:07: the daily alarm that ran at 09:00
    // cannot be moved on. After a minute one box says so, with the file and the reason; the alarm at
    // 09:05 still runs, and the file keeps all it held.
    RunFixture f;
    f.clock.set(at(4, 8, 58));
    ActionLog log;
    log.attach(f);
    QVERIFY(f.start({alarmWith(QStringLiteral("Daily"), at(4, 9, 0), QStringLiteral("p"), 2),
                     alarmWith(QStringLiteral("Later"), at(4, 9, 5), QStringLiteral("p"))}));
    f.runIdle(at(4, 8, 59, 50));
    const QByteArray before = fileHash(f.path);
    {
        NoFileWrites full;
        f.runIdle(at(4, 9, 0, 59));
        QCOMPARE(log.actions, QStringList{QStringLiteral("Daily p")});
        QVERIFY(f.boxes.shown().isEmpty());
        f.runIdle(at(4, 9, 7));
    }
    QCOMPARE(log.actions, (QStringList{QStringLiteral("Daily p"), QStringLiteral("Later p")}));
    QCOMPARE(AlarmRun::minuteOf(log.firstOf(QStringLiteral("Later"))), at(4, 9, 5));
    QCOMPARE(f.boxes.shown().size(), 1);
    const FakeMessageBoxes::Shown& told = f.boxes.shown().first();
    QCOMPARE(told.icon, MessageBoxes::Icon::Warning);
    QVERIFY2(told.text.contains(f.path), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("cannot be changed: ")), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("can be written again")), qPrintable(told.text));
    QVERIFY2(!told.text.contains(QStringLiteral("can be read")), qPrintable(told.text));
    QCOMPARE(fileHash(f.path), before);

    // Writable again: the daily alarm moves on to tomorrow at the next try, and nothing is told again.
    f.runIdle(at(4, 9, 8));
    const QList<AlarmRow> stored = f.stored();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.first().date.toString(), QStringLiteral("2026-03-05"));
    QCOMPARE(stored.last().date.toString(), QStringLiteral("2026-03-04"));
    QCOMPARE(f.boxes.shown().size(), 1);
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Daily"));
}

QTEST_GUILESS_MAIN(TestAlarmRun)
#include "TestAlarmRun.moc"
