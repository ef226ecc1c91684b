/*
 * Runs the tray program inside the test's own process on a simulated clock and checks when it
 * speaks, opens message boxes and sends its tooltip. Each test sets the clock and stores its
 * settings or alarm rows, starts the program, then runs time on to a chosen moment. The fixture
 * collects announcements, messages and tray updates, and the tests compare these lists with the
 * expected ones. Several tests write no interval and so rest on the default of a quarter of an
 * hour. The dates are 4 and 5 March 2026.
 */
#include "TrayFixture.h"

#include "alarms/AlarmRunRows.h"
#include "platform/NamedFormats.h"

#include <QTest>

namespace {

// The moment is split into the text forms of the alarm file: at(4, 3, 7) becomes date "2026-03-04"
// and time "03:07:00".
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
    // The fixture has to be made before its database path is used, and the rows have to be stored
    // before StartProgram, so that the alarms are there from the first tick. The first row that
    // fails to go in ends the set-up with false, which the callers check with QVERIFY.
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
    // Qt Test runs a slot ending in _data first, then its namesake once for each row it added; the
    // QFETCH names and types must match the columns.
    void intervalAnnouncements_data();
    void intervalAnnouncements();
    void mutedAcrossABoundaryAnnouncesOnUnmute();
    void quietPeriod_data();
    void quietPeriod();
    void alarmMinute_data();
    void alarmMinute();
    void alarmWhileMutedOrQuiet();
    void nestedTicksInsideTheMessageDoNotFireAgain();
    void tooltipSendsOncePerChange();
    void alarmTooltipFollowsTheNextAlarm();
};

namespace {

} // namespace

void TestClockTick::intervalAnnouncements_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QList<QTime>>("expected");
    // The interval is a stored code, not a number of minutes: "2" gives quarter hours. From
    // 8:59:50 to 10:59:59 that makes eight announcements, 9:00 to 10:45.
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
    // Ten seconds before the hour, so 9:00 is reached by ticking and not at start-up. The run ends
    // one second short of 11:00, which keeps that boundary out of the lists.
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
    // The same action mutes and unmutes. At 10:15:20 the boundary minute is still running, so the
    // missed announcement is made at once.
    p.mnuCmdMute()->trigger();
    // Running on past 10:16 shows that the late announcement is not repeated.
    f.runUntil(at(4, 10, 17));
    QCOMPARE(f.announcements.size(), 1);
    QCOMPARE(f.announcements.first().time(), QTime(10, 15, 20));
}

// With half-hour announcements the run from 22:59:55 to 6:59 crosses sixteen boundaries, 23:00 to
// 6:30. The start of the period is silent and its end is spoken: "12:00 AM" to "6:00 AM" drops
// 0:00 but keeps 6:00.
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
    // All sixteen boundaries are expected here, since an empty period silences nothing.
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
    // An empty start leaves the key out altogether, which is a different case from storing an
    // empty text.
    if (!start.isEmpty())
        store.WriteSetting(Setting::SnoozeStart.key, start);
    store.WriteSetting(Setting::SnoozeStop.key, stop);
    f.clock.set(at(4, 22, 59, 55));
    f.start();
    f.runUntil(at(5, 6, 59));
    // This comparison must come first: once the lists match, an index found in expected is also
    // valid in announcements.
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
    // Off the interval the alarm adds an announcement of its own, so 7:31 stands beside 7:30.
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
    // The alarm minute spans many half-second ticks, yet the box may open only once.
    QCOMPARE(f.messages.shown().size(), 1);
    QCOMPARE(f.messages.shown().first().title, QStringLiteral("Tea Alarm"));
    QCOMPARE(f.messages.shown().first().text, QStringLiteral("Kettle"));
}

// Neither mute nor the quiet period holds back an alarm: 3:07 is spoken in the night and 7:07
// while muted, though the interval announcement at 7:00 is not.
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
    // Only announcements are cleared, so the next comparison covers the muted stretch alone, while
    // the message count at the end still includes both alarms.
    f.announcements.clear();
    f.runUntil(at(4, 7, 10));
    QCOMPARE(times(f.announcements), (QList<QTime>{{7, 7}}));
    QCOMPARE(f.messages.shown().size(), 2);
}

void TestClockTick::nestedTicksInsideTheMessageDoNotFireAgain()
{
    TrayFixture f;
    f.clock.set(at(4, 8, 14));
    AlarmRow row = onceAlarm(QStringLiteral("Call"), at(4, 8, 14), QStringLiteral("ring"));
    QVERIFY(startWithAlarms(f, {row}));
    // While the box is open, ticks go on for two minutes: the interval boundary at 8:15 is spoken.
    int nested = 0;
    // ClockTick is called again from within the tick that opened the box, as a nested event loop
    // would do. 240 steps of 500 ms are two minutes, so the box closes at about 8:16, after the
    // alarm's minute has passed.
    f.messages.onShow = [&](const FakeMessageBoxes::Shown&) {
        for (int i = 0; i < 240; ++i, ++nested) {
            f.program->ClockTick();
            f.clock.advance(500);
        }
    };
    f.runUntil(at(4, 8, 20));
    // A second box would have run the handler again and made this 480.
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
    // Drops what start-up sent, so that the list holds only what the ticks send.
    f.tray.clear();
    f.runUntil(at(4, 9, 4, 10));
    QStringList tips;
    for (const auto& sent : f.tray.sent())
        tips.append(sent.toolTip);
    // The first tick after start-up resends the unchanged text, then once a minute.
    QCOMPARE(tips, (QStringList{"09:01 AM", "09:02 AM", "09:03 AM", "09:04 AM"}));

    // With no tooltip setting stored the text is the date, so three minutes across midnight change
    // it just once.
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
    // Checked before the list is cleared: start-up alone must already name the earliest alarm.
    QCOMPARE(f.tray.sent().last().toolTip, QStringLiteral("Next Alarm: First"));
    f.tray.clear();
    f.runUntil(at(4, 9, 7));
    QStringList tips;
    for (const auto& sent : f.tray.sent())
        tips.append(sent.toolTip);
    // Each alarm carried out moves the tooltip on to its successor, once.
    QCOMPARE(tips, (QStringList{"Next Alarm: Second", "Next Alarm: none"}));
}

// The program's menu and tray code run in this process, so a full application object is needed,
// which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(TestClockTick)
#include "TestClockTick.moc"
