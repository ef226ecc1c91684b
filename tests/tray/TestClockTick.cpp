#include "TrayFixture.h"

#include "platform/NamedFormats.h"
#include "tray/TickRule.h"

#include <QCryptographicHash>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

#include <QTest>

namespace {

QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

QList<QTime> times(const QList<QDateTime>& moments)
{
    QList<QTime> result;
    for (const QDateTime& m : moments)
        result.append(QTime(m.time().hour(), m.time().minute()));
    return result;
}

AlarmRow onceAlarm(const QString& description, const QDateTime& moment, const QString& message)
{
    AlarmRow row;
    row.description = description;
    row.message = message;
    row.frequency = 0;
    row.date = moment.date().toString(Qt::ISODate);
    row.time = moment.time().toString(QStringLiteral("HH:mm:ss"));
    row.other = QStringLiteral("1,1,1,1,1,1,1,");
    return row;
}

// Starts the program with the given alarms already in its file.
bool startWithAlarms(TrayFixture& f, QList<AlarmRow> rows)
{
    f.make();
    AlarmDatabase db(f.databasePath());
    if (!db.prepare())
        return false;
    for (AlarmRow& row : rows)
        if (!db.insertRow(row))
            return false;
    QString error;
    return f.program->StartProgram(&error);
}

} // namespace

// The half-second tick run through simulated hours: announcements, quiet period, alarms, tooltip.
class TestClockTick : public QObject
{
    Q_OBJECT

private slots:
    void intervalAnnouncements_data();
    void intervalAnnouncements();
    void mutedAcrossABoundaryAnnouncesOnUnmute();
    void quietPeriod_data();
    void quietPeriod();
    void alarmMinute_data();
    void alarmMinute();
    void alarmWhileMutedOrQuiet();
    void alarmsSharingAMinute_data();
    void alarmsSharingAMinute();
    void nestedTicksInsideTheMessageDoNotFireAgain();
    void tooltipSendsOncePerChange();
    void alarmTooltipFollowsTheNextAlarm();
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

namespace {

// An alarm whose actions are named after it: "m" a message, "s" a sound, "p" a program.
AlarmRow alarmWith(const QString& description, const QDateTime& moment, const QString& actions, int frequency = 0,
                   const QString& other = QStringLiteral("1,1,1,1,1,1,1,"))
{
    AlarmRow row = onceAlarm(description, moment, QString());
    row.frequency = frequency;
    row.other = other;
    if (actions.contains(QLatin1Char('m')))
        row.message = description + QStringLiteral(" text");
    if (actions.contains(QLatin1Char('s')))
        row.sound = QStringLiteral("/sounds/") + description + QStringLiteral(".wav");
    if (actions.contains(QLatin1Char('p')))
        row.program = QStringLiteral("/opt/") + description;
    return row;
}

// What the alarms did, in order: "<name> m|s|p" with the moment each action began.
struct ActionLog
{
    QStringList actions;
    QList<QDateTime> moments;
    int openBoxes = 0;
    int mostOpenBoxes = 0;

    void add(const QString& name, char kind, const QDateTime& at)
    {
        actions.append(name + QLatin1Char(' ') + QLatin1Char(kind));
        moments.append(at);
    }

    // Records every action of the fixture's alarms; a message box may keep ticks running meanwhile.
    void attach(TrayFixture& f, std::function<void(const FakeMessageBoxes::Shown&)> whileOpen = {})
    {
        f.shell.openResult = [this, &f](const QString& file, const QString&) {
            add(file.section(QLatin1Char('/'), -1), 'p', f.clock.now());
            return true;
        };
        auto clips = f.sound.onPlay;
        f.sound.onPlay = [this, &f, clips] {
            if (f.sound.files().size() > m_files) {
                m_files = f.sound.files().size();
                add(f.sound.files().last().section(QLatin1Char('/'), -1).chopped(4), 's', f.clock.now());
            }
            clips();
        };
        f.messages.onShow = [this, &f, whileOpen](const FakeMessageBoxes::Shown& box) {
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

private:
    qsizetype m_files = 0;
};

QStringList expectedActions(const QString& name, const QString& kinds)
{
    QStringList result;
    for (const QChar kind : QStringLiteral("smp"))
        if (kinds.contains(kind))
            result.append(name + QLatin1Char(' ') + kind);
    return result;
}

} // namespace

void TestClockTick::intervalAnnouncements_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QList<QTime>>("expected");
    QTest::newRow("15 minutes") << "2"
                                << QList<QTime>{{9, 0}, {9, 15}, {9, 30}, {9, 45}, {10, 0}, {10, 15}, {10, 30},
                                                {10, 45}};
    QTest::newRow("60 minutes") << "4" << QList<QTime>{{9, 0}, {10, 0}};
    QTest::newRow("30 minutes") << "3" << QList<QTime>{{9, 0}, {9, 30}, {10, 0}, {10, 30}};
}

void TestClockTick::intervalAnnouncements()
{
    QFETCH(QString, interval);
    QFETCH(QList<QTime>, expected);
    TrayFixture f;
    f.store().WriteSetting(Setting::Interval.key, interval);
    f.clock.set(at(4, 8, 59, 50));
    f.start();
    f.runUntil(at(4, 10, 59, 59));
    QCOMPARE(times(f.announcements), expected);
}

void TestClockTick::mutedAcrossABoundaryAnnouncesOnUnmute()
{
    TrayFixture f;
    f.clock.set(at(4, 10, 13));
    Program& p = f.start();
    f.runUntil(at(4, 10, 14));
    p.mnuCmdMute()->trigger();
    f.runUntil(at(4, 10, 15, 20));
    QVERIFY(f.announcements.isEmpty());
    p.mnuCmdMute()->trigger();
    f.runUntil(at(4, 10, 17));
    QCOMPARE(f.announcements.size(), 1);
    QCOMPARE(f.announcements.first().time(), QTime(10, 15, 20));
}

void TestClockTick::quietPeriod_data()
{
    QTest::addColumn<QString>("start"); // empty: no "Snooze Start" key
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QList<QTime>>("expected");
    QTest::newRow("midnight to six") << "12:00 AM" << "6:00 AM"
                                     << QList<QTime>{{23, 0}, {23, 30}, {6, 0}, {6, 30}};
    QTest::newRow("ten to six silences across midnight") << "10:00 PM" << "6:00 AM"
                                                         << QList<QTime>{{6, 0}, {6, 30}};
    QTest::newRow("eleven thirty to six") << "11:30 PM" << "6:00 AM"
                                          << QList<QTime>{{23, 0}, {6, 0}, {6, 30}};
    QTest::newRow("start equal to end is no period") << "6:00 AM" << "6:00 AM"
                                                     << QList<QTime>{{23, 0}, {23, 30}, {0, 0}, {0, 30}, {1, 0},
                                                                     {1, 30}, {2, 0}, {2, 30}, {3, 0}, {3, 30},
                                                                     {4, 0}, {4, 30}, {5, 0}, {5, 30}, {6, 0},
                                                                     {6, 30}};
    QTest::newRow("no start key: from midnight") << "" << "6:00 AM"
                                                 << QList<QTime>{{23, 0}, {23, 30}, {6, 0}, {6, 30}};
    QTest::newRow("unreadable stop reads as 6:00 AM") << "12:00 AM" << "soon"
                                                      << QList<QTime>{{23, 0}, {23, 30}, {6, 0}, {6, 30}};
}

void TestClockTick::quietPeriod()
{
    QFETCH(QString, start);
    QFETCH(QString, stop);
    QFETCH(QList<QTime>, expected);
    TrayFixture f;
    SettingsStore store = f.store();
    store.WriteSetting(Setting::Interval.key, QStringLiteral("3"));
    store.WriteSetting(Setting::Snooze.key, QStringLiteral("True"));
    if (!start.isEmpty())
        store.WriteSetting(Setting::SnoozeStart.key, start);
    store.WriteSetting(Setting::SnoozeStop.key, stop);
    f.clock.set(at(4, 22, 59, 55));
    f.start();
    f.runUntil(at(5, 6, 59));
    QCOMPARE(times(f.announcements), expected);
    // At six the first tick restores the interval and announces in the same tick.
    if (expected.contains(QTime(6, 0)))
        QVERIFY(f.announcements.at(expected.indexOf(QTime(6, 0))).time() < QTime(6, 0, 1));
}

void TestClockTick::alarmMinute_data()
{
    QTest::addColumn<QTime>("alarm");
    QTest::addColumn<QList<QTime>>("expected");
    // On an interval minute the interval announcement is the only one.
    QTest::newRow("07:30 on the interval") << QTime(7, 30) << QList<QTime>{{7, 15}, {7, 30}, {7, 45}};
    QTest::newRow("07:31 off the interval") << QTime(7, 31)
                                            << QList<QTime>{{7, 15}, {7, 30}, {7, 31}, {7, 45}};
}

void TestClockTick::alarmMinute()
{
    QFETCH(QTime, alarm);
    QFETCH(QList<QTime>, expected);
    TrayFixture f;
    f.clock.set(at(4, 7, 10));
    AlarmRow row = onceAlarm(QStringLiteral("Tea"), QDateTime(QDate(2026, 3, 4), alarm), QStringLiteral("Kettle"));
    QVERIFY(startWithAlarms(f, {row}));
    f.runUntil(at(4, 7, 50));
    QCOMPARE(times(f.announcements), expected);
    QCOMPARE(f.messages.shown().size(), 1);
    QCOMPARE(f.messages.shown().first().title, QStringLiteral("Tea Alarm"));
    QCOMPARE(f.messages.shown().first().text, QStringLiteral("Kettle"));
}

void TestClockTick::alarmWhileMutedOrQuiet()
{
    TrayFixture f;
    SettingsStore store = f.store();
    store.WriteSetting(Setting::Snooze.key, QStringLiteral("True"));
    f.clock.set(at(4, 2, 0));
    AlarmRow quiet = onceAlarm(QStringLiteral("Night"), at(4, 3, 7), QStringLiteral("quiet"));
    AlarmRow muted = onceAlarm(QStringLiteral("Muted"), at(4, 7, 7), QStringLiteral("muted"));
    QVERIFY(startWithAlarms(f, {quiet, muted}));
    f.runUntil(at(4, 6, 50));
    QCOMPARE(times(f.announcements), (QList<QTime>{{3, 7}, {6, 0}, {6, 15}, {6, 30}, {6, 45}}));
    f.program->mnuCmdMute()->trigger();
    f.announcements.clear();
    f.runUntil(at(4, 7, 10));
    QCOMPARE(times(f.announcements), (QList<QTime>{{7, 7}}));
    QCOMPARE(f.messages.shown().size(), 2);
}

void TestClockTick::alarmsSharingAMinute_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("boxSeconds");  // how long each alarm's box stays open
    QTest::addColumn<bool>("stopped");    // the program cannot run from 08:02:53 to 08:06:08
    QTest::addColumn<QList<QTime>>("spoken");
    QTest::newRow("2 alarms, programs") << 2 << "p" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("3 alarms, sounds and programs") << 3 << "sp" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("3 alarms, messages") << 3 << "mp" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("10 alarms, programs") << 10 << "p" << 0 << false << QList<QTime>{{8, 3}, {8, 10}};
    QTest::newRow("10 alarms, messages") << 10 << "mp" << 5 << false << QList<QTime>{{8, 3}, {8, 10}};
    // Each box holds the next alarm past a minute boundary: it speaks the new minute.
    QTest::newRow("3 alarms, boxes open 40 s") << 3 << "mp" << 40 << false << QList<QTime>{{8, 3}, {8, 4}, {8, 10}};
    QTest::newRow("3 alarms after a stop") << 3 << "p" << 0 << true << QList<QTime>{{8, 6}, {8, 10}};
    QTest::newRow("10 alarms with messages after a stop") << 10 << "mp" << 2 << true << QList<QTime>{{8, 6}, {8, 10}};
}

void TestClockTick::alarmsSharingAMinute()
{
    // Alarms at 08:03, once, hourly and daily in turn, and one more at 08:10: every one runs once,
    // in the order of the table, one after another; the time is spoken before them as before one
    // alarm, and again only when the minute has changed meanwhile; each recurring one moves on once.
    QFETCH(int, count);
    QFETCH(QString, actions);
    QFETCH(int, boxSeconds);
    QFETCH(bool, stopped);
    QFETCH(QList<QTime>, spoken);
    TrayFixture f;
    f.clock.set(at(4, 8, 1));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown&) {
        for (int i = 0; i < boxSeconds * 2; ++i) {
            f.program->ClockTick();
            f.clock.advance(500);
        }
    });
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
    QVERIFY(startWithAlarms(f, rows));

    if (stopped) {
        f.runIdle(at(4, 8, 2, 53));
        f.clock.set(at(4, 8, 6, 8));
    }
    f.runIdle(at(4, 8, 12));
    QCOMPARE(log.actions, expected);
    QCOMPARE(log.mostOpenBoxes, actions.contains(QLatin1Char('m')) ? 1 : 0);
    QCOMPARE(TickRule::minuteOf(log.firstOf(QStringLiteral("After"))), at(4, 8, 10));
    QCOMPARE(times(f.announcements), spoken);

    AlarmDatabase db(f.databasePath());
    QList<AlarmRow> stored;
    QVERIFY(db.readRows(stored));
    for (const AlarmRow& row : std::as_const(stored)) {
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

void TestClockTick::nestedTicksInsideTheMessageDoNotFireAgain()
{
    TrayFixture f;
    f.clock.set(at(4, 8, 14));
    AlarmRow row = onceAlarm(QStringLiteral("Call"), at(4, 8, 14), QStringLiteral("ring"));
    QVERIFY(startWithAlarms(f, {row}));
    // While the box is open, ticks go on for two minutes: the interval boundary at 8:15 is spoken.
    int nested = 0;
    f.messages.onShow = [&](const FakeMessageBoxes::Shown&) {
        for (int i = 0; i < 240; ++i, ++nested) {
            f.program->ClockTick();
            f.clock.advance(500);
        }
    };
    f.runUntil(at(4, 8, 20));
    QCOMPARE(nested, 240);
    QCOMPARE(f.messages.shown().size(), 1);
    QCOMPARE(times(f.announcements), (QList<QTime>{{8, 14}, {8, 15}}));
}

void TestClockTick::tooltipSendsOncePerChange()
{
    TrayFixture f;
    f.store().WriteSetting(Setting::ToolTip.key, QStringLiteral("Time"));
    f.store().WriteSetting(Setting::Chime.key, QStringLiteral("0"));
    f.clock.set(at(4, 9, 1, 10));
    f.start();
    f.tray.clear();
    f.runUntil(at(4, 9, 4, 10));
    QStringList tips;
    for (const auto& sent : f.tray.sent())
        tips.append(sent.toolTip);
    // The first tick after start-up resends the unchanged text, then once a minute.
    QCOMPARE(tips, (QStringList{"09:01 AM", "09:02 AM", "09:03 AM", "09:04 AM"}));

    TrayFixture d;
    d.clock.set(at(4, 23, 59));
    d.start();
    d.tray.clear();
    d.runUntil(at(5, 0, 2));
    QCOMPARE(d.tray.sent().size(), 2); // the first tick, then the new day
    QCOMPARE(d.tray.sent().last().toolTip, QStringLiteral("Thursday, 5 March 2026"));
}

void TestClockTick::alarmTooltipFollowsTheNextAlarm()
{
    TrayFixture f;
    f.store().WriteSetting(Setting::ToolTip.key, QStringLiteral("Alarm"));
    f.clock.set(at(4, 9, 0));
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("First"), at(4, 9, 2), QStringLiteral("p")),
                                alarmWith(QStringLiteral("Second"), at(4, 9, 5), QStringLiteral("p"))}));
    QCOMPARE(f.tray.sent().last().toolTip, QStringLiteral("Next Alarm: First"));
    f.tray.clear();
    f.runUntil(at(4, 9, 7));
    QStringList tips;
    for (const auto& sent : f.tray.sent())
        tips.append(sent.toolTip);
    // Each alarm carried out moves the tooltip on to its successor, once.
    QCOMPARE(tips, (QStringList{"Next Alarm: Second", "Next Alarm: none"}));
}

void TestClockTick::backToBackMinutes_data()
{
    QTest::addColumn<QString>("first");  // actions of the 09:00 alarm
    QTest::addColumn<QString>("second"); // actions of the 09:01 alarm
    QTest::addColumn<int>("openSeconds"); // how long the first alarm's box stays open
    QTest::newRow("program, program") << "p" << "p" << 0;
    QTest::newRow("sound, program") << "s" << "p" << 0;
    QTest::newRow("nothing, program") << "" << "p" << 0;
    QTest::newRow("nothing, message") << "" << "m" << 0;
    QTest::newRow("message, message") << "m" << "m" << 0;
    QTest::newRow("all three, all three") << "msp" << "msp" << 0;
    QTest::newRow("box open past the next minute, then a program") << "m" << "p" << 90;
    QTest::newRow("box open past the next minute, then a message") << "mp" << "m" << 90;
}

void TestClockTick::backToBackMinutes()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, openSeconds);
    TrayFixture f;
    f.clock.set(at(4, 8, 58, 30));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown& box) {
        // Ticks go on at the full rate while the first alarm's box is open.
        if (box.title == QStringLiteral("First Alarm"))
            for (int i = 0; i < openSeconds * 2; ++i) {
                f.program->ClockTick();
                f.clock.advance(500);
            }
    });
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("First"), at(4, 9, 0), first),
                                alarmWith(QStringLiteral("Second"), at(4, 9, 1), second)}));
    f.runIdle(at(4, 9, 5));
    QCOMPARE(log.actions, expectedActions(QStringLiteral("First"), first) + expectedActions(QStringLiteral("Second"), second));
    const QDateTime secondAt = log.firstOf(QStringLiteral("Second"));
    if (openSeconds == 0)
        QCOMPARE(TickRule::minuteOf(secondAt), at(4, 9, 1));
    else
        QVERIFY2(secondAt >= at(4, 9, 0, openSeconds), "the second alarm ran beside the first one's box");
    // The time is spoken for each alarm: at 09:00 by the interval, then for the second alarm.
    QCOMPARE(times(f.announcements), (QList<QTime>{{9, 0}, {9, 1}}));
    QCOMPARE(f.program->nextAlarmDescription(), QStringLiteral("none"));
}

void TestClockTick::missedWhileStopped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("messages");
    QTest::newRow("one alarm") << 1 << false;
    QTest::newRow("two alarms") << 2 << false;
    QTest::newRow("ten alarms") << 10 << false;
    QTest::newRow("ten alarms with messages") << 10 << true;
}

void TestClockTick::missedWhileStopped()
{
    // Alarms from 07:31, one a minute; the program cannot run from 07:30:53 until a minute after the
    // last of them. One more alarm comes after the gap.
    QFETCH(int, count);
    QFETCH(bool, messages);
    TrayFixture f;
    f.clock.set(at(4, 7, 25));
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown&) {
        for (int i = 0; i < 6; ++i) {
            f.program->ClockTick();
            f.clock.advance(500);
        }
    });
    QList<AlarmRow> rows;
    QStringList expected;
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("A%1").arg(k);
        // One of them is a daily alarm: it fires once and moves on to tomorrow.
        rows.append(alarmWith(name, at(4, 7, 31 + k), messages ? QStringLiteral("mp") : QStringLiteral("p"),
                              k == count / 2 ? 2 : 0));
        expected += expectedActions(name, messages ? QStringLiteral("mp") : QStringLiteral("p"));
    }
    const QDateTime wake = at(4, 7, 31 + count, 8);
    const QDateTime after = at(4, 7, 32 + count);
    rows.append(alarmWith(QStringLiteral("After"), after, QStringLiteral("p")));
    expected += expectedActions(QStringLiteral("After"), QStringLiteral("p"));
    QVERIFY(startWithAlarms(f, rows));

    f.runIdle(at(4, 7, 30, 53));
    f.clock.set(wake);
    f.runIdle(after.addSecs(120));
    QCOMPARE(log.actions, expected);
    for (int k = 0; k < count; ++k)
        QVERIFY(log.firstOf(QStringLiteral("A%1").arg(k)) >= wake);
    QCOMPARE(TickRule::minuteOf(log.firstOf(QStringLiteral("After"))), after);
    QCOMPARE(log.mostOpenBoxes, messages ? 1 : 0);
    // The time is spoken at 07:30 by the interval, then once for the late alarms, which run one
    // after another in one minute (the same sentence before each would only repeat itself), and
    // for the one after the gap.
    QCOMPARE(times(f.announcements), (QList<QTime>{{7, 30}, TickRule::minuteOf(wake).time(), after.time()}));
    AlarmDatabase db(f.databasePath());
    QList<AlarmRow> stored;
    QVERIFY(db.readRows(stored));
    bool movedOn = false;
    for (const AlarmRow& row : stored)
        if (row.description == QStringLiteral("A%1").arg(count / 2))
            movedOn = row.date.toString() == QStringLiteral("2026-03-05");
    QVERIFY2(movedOn, "the daily alarm did not move on to tomorrow");
}

void TestClockTick::recurringMissingThreeRunsFiresOnce()
{
    TrayFixture f;
    f.clock.set(at(4, 9, 0));
    ActionLog log;
    log.attach(f);
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("Hourly"), at(4, 9, 10), QStringLiteral("p"), 1,
                                          QStringLiteral("10"))}));
    f.runIdle(at(4, 9, 5));
    f.clock.set(at(4, 12, 30)); // 09:10, 10:10, 11:10 and 12:10 all passed unseen
    f.runIdle(at(4, 12, 31));
    QCOMPARE(log.actions, QStringList{QStringLiteral("Hourly p")});
    QCOMPARE(f.program->scheduler().nextAlarm().NextAlarmTime, QTime(13, 10));
    f.runIdle(at(4, 13, 15));
    QCOMPARE(log.actions.size(), 2);
    QCOMPARE(TickRule::minuteOf(log.moments.last()), at(4, 13, 10));
}

void TestClockTick::clockForwardThenBack()
{
    TrayFixture f;
    f.clock.set(at(4, 9, 0));
    ActionLog log;
    log.attach(f);
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("Once930"), at(4, 9, 30), QStringLiteral("p")),
                                alarmWith(QStringLiteral("Hourly"), at(4, 9, 45), QStringLiteral("p"), 1,
                                          QStringLiteral("45")),
                                alarmWith(QStringLiteral("Daily1000"), at(4, 10, 0), QStringLiteral("p"), 2),
                                alarmWith(QStringLiteral("Once1130"), at(4, 11, 30), QStringLiteral("p")),
                                alarmWith(QStringLiteral("Once1215"), at(4, 12, 15), QStringLiteral("p"))}));
    f.runIdle(at(4, 9, 10));
    // Three hours forward: the alarms passed over fire once each, late, in order of their moments.
    f.clock.set(at(4, 12, 10));
    f.runIdle(at(4, 12, 20));
    QCOMPARE(log.actions, (QStringList{"Once930 p", "Hourly p", "Daily1000 p", "Once1130 p", "Once1215 p"}));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(TickRule::minuteOf(log.moments[i]), at(4, 12, 10));
    QCOMPARE(TickRule::minuteOf(log.moments[4]), at(4, 12, 15));
    // One hour back: what has fired does not fire again; the hourly alarm's runs go on.
    log.actions.clear();
    log.moments.clear();
    f.clock.set(at(4, 11, 20));
    f.runIdle(at(4, 12, 50));
    QCOMPARE(log.actions, (QStringList{"Hourly p", "Hourly p"}));
    QCOMPARE(TickRule::minuteOf(log.moments[0]), at(4, 11, 45));
    QCOMPARE(TickRule::minuteOf(log.moments[1]), at(4, 12, 45));
    QCOMPARE(f.program->scheduler().nextAlarm().NextAlarmTime, QTime(13, 45));
}

void TestClockTick::alarmFileFailing_data()
{
    QTest::addColumn<bool>("whileOpen"); // the file goes while the alarm's box is open
    QTest::newRow("gone at the alarm's minute") << false;
    QTest::newRow("gone while finding the next alarm") << true;
}

void TestClockTick::alarmFileFailing()
{
    QFETCH(bool, whileOpen);
    TrayFixture f;
    f.clock.set(at(4, 8, 58));
    const QString file = f.databasePath();
    const QString away = file + QStringLiteral(".away");
    ActionLog log;
    log.attach(f, [&](const FakeMessageBoxes::Shown& box) {
        if (whileOpen && box.title == QStringLiteral("Nine Alarm"))
            QFile::rename(file, away);
    });
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("Nine"), at(4, 9, 0), whileOpen ? QStringLiteral("mp") : QStringLiteral("p")),
                                alarmWith(QStringLiteral("Later"), at(4, 9, 5), QStringLiteral("p"))}));
    f.runIdle(at(4, 8, 59, 50));
    if (!whileOpen)
        QVERIFY(QFile::rename(file, away));
    f.runIdle(at(4, 9, 0, 59));
    QCOMPARE(log.actions, whileOpen ? (QStringList{"Nine m", "Nine p"}) : QStringList());
    QCOMPARE(f.messages.shown().size(), whileOpen ? 1 : 0);
    // After a minute the user is told once, with the file and the failure; the program goes on.
    f.runIdle(at(4, 9, 3));
    QCOMPARE(f.messages.shown().size(), whileOpen ? 2 : 1);
    const FakeMessageBoxes::Shown& told = f.messages.shown().last();
    QCOMPARE(told.icon, MessageBoxes::Icon::Warning);
    QVERIFY2(told.text.contains(file), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("cannot")), qPrintable(told.text));
    QVERIFY(f.program->mainForm() != nullptr);

    // Back again: the waiting alarm is carried out (once), and the later one on time.
    QVERIFY(QFile::rename(away, file));
    f.runIdle(at(4, 9, 7));
    QCOMPARE(log.actions, whileOpen ? (QStringList{"Nine m", "Nine p", "Later p"}) : (QStringList{"Nine p", "Later p"}));
    QCOMPARE(TickRule::minuteOf(log.firstOf(QStringLiteral("Later"))), at(4, 9, 5));
    QCOMPARE(f.messages.shown().size(), whileOpen ? 2 : 1);
}

namespace {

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

} // namespace

void TestClockTick::alarmFileNotWritable()
{
    // The file can be read but not written from 08:59:50 to 09:07: the daily alarm that ran at 09:00
    // cannot be moved on. After a minute one box says so, with the file and the reason; the alarm at
    // 09:05 still runs, and the file keeps all it held.
    TrayFixture f;
    f.clock.set(at(4, 8, 58));
    const QString file = f.databasePath();
    ActionLog log;
    log.attach(f);
    QVERIFY(startWithAlarms(f, {alarmWith(QStringLiteral("Daily"), at(4, 9, 0), QStringLiteral("p"), 2),
                                alarmWith(QStringLiteral("Later"), at(4, 9, 5), QStringLiteral("p"))}));
    f.runIdle(at(4, 8, 59, 50));
    const QByteArray before = QCryptographicHash::hash([&] {
        QFile bytes(file);
        return bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray();
    }(), QCryptographicHash::Sha256);
    {
        NoFileWrites full;
        f.runIdle(at(4, 9, 0, 59));
        QCOMPARE(log.actions, QStringList{QStringLiteral("Daily p")});
        QVERIFY(f.messages.shown().isEmpty());
        f.runIdle(at(4, 9, 7));
    }
    QCOMPARE(log.actions, (QStringList{QStringLiteral("Daily p"), QStringLiteral("Later p")}));
    QCOMPARE(TickRule::minuteOf(log.firstOf(QStringLiteral("Later"))), at(4, 9, 5));
    QCOMPARE(f.messages.shown().size(), 1);
    const FakeMessageBoxes::Shown& told = f.messages.shown().first();
    QCOMPARE(told.icon, MessageBoxes::Icon::Warning);
    QVERIFY2(told.text.contains(file), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("cannot be changed: ")), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("can be written again")), qPrintable(told.text));
    QVERIFY2(!told.text.contains(QStringLiteral("can be read")), qPrintable(told.text));
    const QByteArray during = QCryptographicHash::hash([&] {
        QFile bytes(file);
        return bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray();
    }(), QCryptographicHash::Sha256);
    QCOMPARE(during, before);

    // Writable again: the daily alarm moves on to tomorrow at the next try, and nothing is told again.
    f.runIdle(at(4, 9, 8));
    AlarmDatabase db(file);
    QList<AlarmRow> stored;
    QVERIFY(db.readRows(stored));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.first().date.toString(), QStringLiteral("2026-03-05"));
    QCOMPARE(stored.last().date.toString(), QStringLiteral("2026-03-04"));
    QCOMPARE(f.messages.shown().size(), 1);
    QCOMPARE(f.program->nextAlarmDescription(), QStringLiteral("Daily"));
}

QTEST_MAIN(TestClockTick)
#include "TestClockTick.moc"
