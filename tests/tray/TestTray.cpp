/*
 * Runs the tray program against the fixture's fakes and reads what it did from their records: icon
 * commands, announcements, menu pop-ups and message boxes. What start-up reads, such as settings
 * and the database file, is put in place first. A test then takes a running program from start(),
 * or takes one from make() and calls StartProgram itself to look at the error, and feeds in tray
 * messages, ticks or menu clicks. tooltipFitting and menuPlacement need no program; they test the
 * icon record and a free function.
 */
#include "TrayFixture.h"

#include "alarms/core/AlarmDatabase.h"
#include "art/Art.h"
#include "platform/NamedFormats.h"
#include "program/TrayMenu.h"

#include <QMenu>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

// QIcon has no equality operator, so two icons are compared by the pixels they draw at 16 by 16.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

// The notification record, the tooltip rules, message dispatch, start-up and shutdown.
class TestTray : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, to fill the table of the slot it is named after,
    // so the two names must stay in step.
    void tooltipFitting_data();
    void tooltipFitting();
    void formatToolTip_data();
    void formatToolTip();
    void dispatch_data();
    void dispatch();
    void startUpOnEmptyStore();
    void startUpChoices_data();
    void startUpChoices();
    void startUpStopsOnBadDatabase();
    void alarmsFallenDueMoveOnOnceTheIconIsUp();
    void exitRemovesIconAndStopsTicks();
    void muteTogglesIconOnly();
    void rightClickShowsOneMenu_data();
    void rightClickShowsOneMenu();
    void startUpAttachesTheMenuAndWaitsForTheTray_data();
    void startUpAttachesTheMenuAndWaitsForTheTray();
    void noSoundServerIsToldOnce();
    void startUpStopsWithoutNotificationArea();
    void menuPlacement_data();
    void menuPlacement();
};

void TestTray::tooltipFitting_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shown");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("63 shown whole") << 63 << 63;
    QTest::newRow("64 shows 63") << 64 << 63;
    QTest::newRow("65 shows 63") << 65 << 63;
    QTest::newRow("200 shows 63") << 200 << 63;
}

void TestTray::tooltipFitting()
{
    QFETCH(int, length);
    QFETCH(int, shown);
    FakeTrayService service;
    TrayIcon icon(service);
    QString text;
    // A running alphabet makes a shifted or reordered copy visible, which one repeated letter
    // would not.
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'a' + i % 26));
    icon.SetToolTipText(text);
    QCOMPARE(icon.shownToolTip(), text.left(shown));
    const auto& tip = icon.record().szTip;
    // A short text is followed by one terminator and then spaces: with length 0, position 0 holds
    // the terminator and the rest is blank. From 64 characters on the record holds no terminator
    // at all, so shownToolTip has to stop at 63 by itself.
    if (length < 64) {
        QCOMPARE(tip[std::size_t(length)], u'\0');
        for (std::size_t i = std::size_t(length) + 1; i < tip.size(); ++i)
            QCOMPARE(tip[i], u' ');
    } else {
        QVERIFY(std::find(tip.begin(), tip.end(), u'\0') == tip.end());
    }
}

// The meaning of the format index depends on the mode, and an index outside the mode's list gives
// the mode's first format: 3 in date mode gives the long date, as 0 does.
void TestTray::formatToolTip_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    // Wednesday 4 March 2026, 19:05:30, in the en_GB locale the tests pin.
    QTest::newRow("time medium") << 1 << 0 << "07:05 PM";
    QTest::newRow("time short") << 1 << 1 << "19:05";
    QTest::newRow("time index 5 falls back") << 1 << 5 << "07:05 PM";
    QTest::newRow("time index -1 falls back") << 1 << -1 << "07:05 PM";
    QTest::newRow("date long") << 2 << 0 << "Wednesday, 4 March 2026";
    QTest::newRow("date medium") << 2 << 1 << "04-Mar-26";
    QTest::newRow("date short four-digit year") << 2 << 2 << "04/03/2026";
    QTest::newRow("date index 3 falls back") << 2 << 3 << "Wednesday, 4 March 2026";
    QTest::newRow("next alarm, none known") << 3 << 0 << "Next Alarm: ";
    QTest::newRow("none") << 4 << 0 << "";
}

void TestTray::formatToolTip()
{
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(QString, expected);
    TrayFixture f;
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(19, 5, 30)));
    QCOMPARE(f.make().FormatToolTip(ToolTipMode(mode), format), expected);
}

// 1025 is the callback message set in the icon record, with the mouse event in lParam; 275 is the
// timer message. The last row pairs a left-button-up with another message number, so the mouse
// code alone must not be enough. Announcements and menus are counted per message, and the body
// sends two.
void TestTray::dispatch_data()
{
    QTest::addColumn<uint>("message");
    QTest::addColumn<qintptr>("lParam");
    QTest::addColumn<int>("announcements");
    QTest::addColumn<int>("menus");
    QTest::addColumn<int>("ticks");
    QTest::newRow("left button up speaks") << 1025u << qintptr(514) << 1 << 0 << 0;
    QTest::newRow("right button up pops the menu") << 1025u << qintptr(517) << 0 << 1 << 0;
    QTest::newRow("left button down ignored") << 1025u << qintptr(513) << 0 << 0 << 0;
    QTest::newRow("double click ignored") << 1025u << qintptr(515) << 0 << 0 << 0;
    QTest::newRow("right button down ignored") << 1025u << qintptr(516) << 0 << 0 << 0;
    QTest::newRow("middle button ignored") << 1025u << qintptr(520) << 0 << 0 << 0;
    QTest::newRow("pointer move ignored") << 1025u << qintptr(512) << 0 << 0 << 0;
    QTest::newRow("timer ticks") << 275u << qintptr(0) << 0 << 0 << 1;
    QTest::newRow("other message ignored") << 1024u << qintptr(514) << 0 << 0 << 0;
}

void TestTray::dispatch()
{
    QFETCH(uint, message);
    QFETCH(qintptr, lParam);
    QFETCH(int, announcements);
    QFETCH(int, menus);
    QFETCH(int, ticks);
    TrayFixture f;
    // 09:07 is off the quarter hours of the default 15-minute interval, so the timer row brings no
    // announcement.
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 7)));
    f.store().WriteSetting(Setting::ToolTip.key, QStringLiteral("Time"));
    Program& p = f.start();
    QCOMPARE(p.toolTip().mode(), ToolTipMode::Time);
    // Drops the icon's Add from start-up, so what is counted below comes from the messages alone.
    f.tray.clear();

    // The icon id and timer id in wParam are not looked at.
    for (std::uintptr_t wParam : {std::uintptr_t(1), std::uintptr_t(7)})
        p.TrayWindowProc(p.mainForm(), message, wParam, lParam);
    QCOMPARE(f.announcements.size(), 2 * announcements);
    QCOMPARE(f.menuPopUps, 2 * menus);
    // A tick in time-tooltip mode sends the tooltip once (the first tick after start-up).
    QCOMPARE(f.tray.sent().size(), ticks);

    // Messages for another window are not ours.
    QObject other;
    p.TrayWindowProc(&other, message, 1, lParam);
    QCOMPARE(f.announcements.size(), 2 * announcements);
}

// With no settings stored the defaults show: icon 2, the long date as tooltip, 15 minutes, not
// muted. The database file is created at start while the settings file is not.
void TestTray::startUpOnEmptyStore()
{
    TrayFixture f;
    Program& p = f.start();
    QCOMPARE(f.tray.sent().size(), 1);
    const auto& add = f.tray.sent().first();
    QCOMPARE(add.command, TrayCommand::Add);
    QCOMPARE(add.record.uID, 1u);
    QCOMPARE(add.record.uCallbackMessage, 1025u);
    // The record must name the main form, because TrayWindowProc passes over messages for other
    // windows.
    QCOMPARE(add.record.hWnd.data(), p.mainForm());
    QCOMPARE(imageOf(add.record.hIcon), imageOf(Art::iconSetIcon(2)));
    QCOMPARE(add.toolTip, formatNamed(f.clock.now(), NamedFormat::LongDate));
    QCOMPARE(p.options().IntervalMinutes, 15);
    QVERIFY(!p.options().Muted);
    QVERIFY(QFile::exists(f.databasePath()));
    // Nothing is written to the settings store at start.
    QVERIFY(!QFile::exists(f.settingsPath()));
}

// An empty cell in the first three columns leaves that setting unwritten, so its default applies.
// Icon 10 is taken while 0 and 11 fall back to the program's own icon. The tooltip word is matched
// with its case, so "time" ends as the default date.
void TestTray::startUpChoices_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("toolTipType");
    QTest::addColumn<int>("expectedIcon"); // 0: the program's own icon
    QTest::addColumn<QString>("expectedTip");
    QTest::newRow("icon 0 own icon") << "0" << "" << "" << 0 << "Wednesday, 4 March 2026";
    QTest::newRow("icon 11 own icon") << "11" << "" << "" << 0 << "Wednesday, 4 March 2026";
    QTest::newRow("icon 10") << "10" << "" << "" << 10 << "Wednesday, 4 March 2026";
    QTest::newRow("lower-case time is a date") << "" << "time" << "" << 2 << "Wednesday, 4 March 2026";
    QTest::newRow("Time type 5 is medium time") << "" << "Time" << "5" << 2 << "09:00 AM";
    QTest::newRow("Alarm on an empty table") << "" << "Alarm" << "" << 2 << "Next Alarm: ";
    QTest::newRow("None") << "" << "None" << "" << 2 << "";
}

void TestTray::startUpChoices()
{
    QFETCH(QString, icon);
    QFETCH(QString, toolTip);
    QFETCH(QString, toolTipType);
    QFETCH(int, expectedIcon);
    QFETCH(QString, expectedTip);
    TrayFixture f;
    SettingsStore store = f.store();
    if (!icon.isEmpty())
        store.WriteSetting(Setting::Icon.key, icon);
    if (!toolTip.isEmpty())
        store.WriteSetting(Setting::ToolTip.key, toolTip);
    if (!toolTipType.isEmpty())
        store.WriteSetting(Setting::ToolTipType.key, toolTipType);
    f.start();
    const auto& add = f.tray.sent().first();
    QCOMPARE(imageOf(add.record.hIcon), imageOf(expectedIcon ? Art::iconSetIcon(expectedIcon) : Art::programIcon()));
    QCOMPARE(add.toolTip, expectedTip);
}

// A file that is not a database stops the start before an icon is sent; the error names the file,
// and its bytes are left as they were.
void TestTray::startUpStopsOnBadDatabase()
{
    TrayFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.databasePath()).absolutePath()));
    QFile file(f.databasePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray garbage("this is not an alarm database\n");
    file.write(garbage);
    file.close();

    Program& p = f.make();
    QString error;
    QVERIFY(!p.StartProgram(&error));
    QVERIFY2(error.contains(f.databasePath()), qPrintable(error));
    QVERIFY(f.tray.sent().isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
}

void TestTray::alarmsFallenDueMoveOnOnceTheIconIsUp()
{
    // An hourly alarm at :30 last run a day before the start: it has fallen due since.
    TrayFixture f;
    // The fixture's clock starts at 09:00 on 4 March 2026, so the next half hour after it is
    // 09:30: the stored 08:30 of 3 March must become 09:30 of 4 March.
    const AlarmDatabase database(f.databasePath());
    QVERIFY(database.prepare());
    AlarmRow row;
    row.description = QStringLiteral("Hourly");
    row.frequency = 1;
    row.date = QStringLiteral("2026-03-03");
    row.time = QStringLiteral("08:30:00");
    row.other = QStringLiteral("30");
    QVERIFY(database.insertRow(row));
    // Reads the file again on each call, so it shows what is stored at that moment; value(0) gives
    // a default row when none was read.
    const auto storedRow = [&] {
        QList<AlarmRow> rows;
        database.readRows(rows);
        return rows.value(0);
    };
    QStringList seenAtAdd;
    // Looks into the database while the Add is being sent. The old date and time seen there prove
    // that the row is moved after the icon is up, not before.
    f.tray.onSend = [&](TrayCommand command) {
        if (command == TrayCommand::Add)
            seenAtAdd = {storedRow().date.toString(), storedRow().time.toString()};
    };
    Program& p = f.make();
    QString error;
    QVERIFY2(p.StartProgram(&error), qPrintable(error));
    QCOMPARE(seenAtAdd, (QStringList{"2026-03-03", "08:30:00"}));
    QCOMPARE(storedRow().date.toString(), QStringLiteral("2026-03-04"));
    QCOMPARE(storedRow().time.toString(), QStringLiteral("09:30:00"));
    QCOMPARE(p.nextAlarmDescription(), QStringLiteral("Hourly"));
    p.EndProgram();

    // When that first look fails (another program holds the file for writing), the start stops
    // with the file's message and the icon goes again.
    TrayFixture busy;
    // The second fixture works on a copy of the first one's file, so its database holds an alarm;
    // QFile::copy does not create the folder.
    QVERIFY(QDir().mkpath(QFileInfo(busy.databasePath()).absolutePath()));
    QVERIFY(QFile::copy(f.databasePath(), busy.databasePath()));
    const AlarmDatabase busyFile(busy.databasePath());
    AlarmConnection writer(busyFile);
    // Declared after the connection it uses, so it is destroyed before it.
    QSqlQuery lock(writer.db());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, and holds it
    // until the ROLLBACK below.
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    Program& stopped = busy.make();
    QVERIFY(!stopped.StartProgram(&error));
    QVERIFY2(error.contains(busy.databasePath()), qPrintable(error));
    // The icon had gone up before the failure, so two records are expected: the Add and the Delete
    // that takes it back.
    QCOMPARE(busy.tray.sent().size(), 2);
    QCOMPARE(busy.tray.sent().first().command, TrayCommand::Add);
    QCOMPARE(busy.tray.sent().last().command, TrayCommand::Delete);
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
}

void TestTray::exitRemovesIconAndStopsTicks()
{
    TrayFixture f;
    Program& p = f.start();
    QSignalSpy ended(&p, &Program::ended);
    p.mnuCmdExit_Click();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(f.tray.sent().last().command, TrayCommand::Delete);

    // No timer message reaches the program any more.
    f.tray.clear();
    // Runs the event loop for over a second, so that a timer left running would get to send
    // something.
    QTest::qWait(1200);
    QVERIFY(f.tray.sent().isEmpty());
}

void TestTray::muteTogglesIconOnly()
{
    TrayFixture f;
    // Icon 5 differs from the default 2, so unmuting below proves the return to the stored choice.
    f.store().WriteSetting(Setting::Icon.key, QStringLiteral("5"));
    Program& p = f.start();
    const QString tip = f.tray.sent().last().toolTip;
    p.mnuCmdMute()->trigger();
    QVERIFY(p.options().Muted);
    QVERIFY(p.mnuCmdMute()->isChecked());
    QCOMPARE(f.tray.sent().last().command, TrayCommand::Modify);
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::mutedIcon()));
    QCOMPARE(f.tray.sent().last().toolTip, tip);
    p.mnuCmdMute()->trigger();
    QVERIFY(!p.options().Muted);
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::iconSetIcon(5)));
    // Muting is never stored.
    QCOMPARE(f.store().ReadSetting(Setting::Icon.key, QString()), QStringLiteral("5"));
    // The one key is the Icon written above; a stored mute state would make it two.
    QCOMPARE(QSettings(f.settingsPath(), QSettings::IniFormat).allKeys().size(), 1);
}

void TestTray::rightClickShowsOneMenu_data()
{
    QTest::addColumn<bool>("hostShowsMenu");
    QTest::addColumn<int>("popUps");
    // Qt's XEmbed icon, or a StatusNotifierItem host drawing the DBusMenu: already on screen.
    QTest::newRow("host shows the attached menu") << true << 0;
    // A host that only asks the program for its menu (ContextMenu over D-Bus).
    QTest::newRow("host asks the program") << false << 1;
}

// A right click must lead to one menu on screen: if the host draws the attached one the program
// pops up none, otherwise it pops up its own.
void TestTray::rightClickShowsOneMenu()
{
    QFETCH(bool, hostShowsMenu);
    QFETCH(int, popUps);
    TrayFixture f;
    Program& p = f.start();
    f.tray.hostShowsMenu = hostShowsMenu;
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 517);
    QCOMPARE(f.menuPopUps, popUps);
    // The left click still speaks wherever the menu is drawn.
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 514);
    QCOMPARE(f.announcements.size(), 1);
}

void TestTray::startUpAttachesTheMenuAndWaitsForTheTray_data()
{
    QTest::addColumn<bool>("atLogin");
    QTest::addColumn<int>("leastWaitMs");
    QTest::addColumn<int>("mostWaitMs");
    // At login the panel may come well after the program; by hand the desktop is there already
    // and a missing notification area is said at once.
    QTest::newRow("at login") << true << 10000 << 30000;
    QTest::newRow("by hand") << false << 1000 << 3000;
}

void TestTray::startUpAttachesTheMenuAndWaitsForTheTray()
{
    QFETCH(bool, atLogin);
    QFETCH(int, leastWaitMs);
    QFETCH(int, mostWaitMs);
    TrayFixture f;
    // Has to come between make() and StartProgram, which picks the length of the wait.
    f.make().setStartedAtLogin(atLogin);
    QString error;
    QVERIFY2(f.program->StartProgram(&error), qPrintable(error));
    Program& p = *f.program;
    QCOMPARE(f.tray.attachedMenu, p.mnuMain());
    QCOMPARE(f.tray.waitedMs.size(), 1);
    QVERIFY2(f.tray.waitedMs.first() >= leastWaitMs && f.tray.waitedMs.first() <= mostWaitMs,
             qPrintable(QString::number(f.tray.waitedMs.first())));
    QCOMPARE(f.tray.sent().size(), 1);
    QCOMPARE(f.tray.sent().first().command, TrayCommand::Add);

    // What the host shows: the four commands with their access keys, Mute as a check item.
    QStringList captions;
    for (const QAction* action : p.mnuMain()->actions())
        if (!action->isSeparator())
            captions.append(action->text());
    QCOMPARE(captions, (QStringList{QStringLiteral("&Mute"), QStringLiteral("&Properties..."),
                                    QStringLiteral("&About..."), QStringLiteral("&Exit Tellora")}));
    // Four commands and three separators, which the loop above left out.
    QCOMPARE(p.mnuMain()->actions().size(), 7);
    QVERIFY(p.mnuCmdMute()->isCheckable());
    QVERIFY(!p.mnuCmdMute()->isChecked());
}

// Without a notification area the start fails with its own message, sends no record and leaves no
// splash form in view.
void TestTray::startUpStopsWithoutNotificationArea()
{
    TrayFixture f;
    f.tray.notificationArea = false;
    Program& p = f.make();
    QString error;
    QVERIFY(!p.StartProgram(&error));
    QCOMPARE(error, noNotificationAreaMessage());
    // What is missing and what to install.
    QVERIFY(error.contains(QStringLiteral("notification area")));
    QVERIFY(error.contains(QStringLiteral("gnome-shell-extension-appindicator")));
    QVERIFY(f.tray.sent().isEmpty());
    QVERIFY(!p.splashForm() || !p.splashForm()->isVisible());
    // Nothing runs: no tick reaches the program.
    QTest::qWait(1200);
    QVERIFY(f.tray.sent().isEmpty());
    QVERIFY(f.announcements.isEmpty());
}

// The box appears once in a run while the announcements go on. Four clicks and one tick are made
// in all; the clicks alone account for the four announcements demanded at the end.
void TestTray::noSoundServerIsToldOnce()
{
    TrayFixture f;
    Program& p = f.start();
    f.sound.noServer = true;
    // A click, then an interval minute: one box for the run, after the first silent announcement.
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 514);
    QCOMPARE(f.messages.shown().size(), 1);
    QCOMPARE(f.messages.shown().first().text, noSoundServerMessage());
    QCOMPARE(f.messages.shown().first().icon, MessageBoxes::Icon::Warning);
    QVERIFY(noSoundServerMessage().contains(QStringLiteral("no sound server is running")));
    QVERIFY(noSoundServerMessage().contains(QStringLiteral("pulseaudio --start")));
    // 09:15 with an interval of 1 makes the tick below an announcing one, so the missing server is
    // met by another path than a click.
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 15)));
    p.options().IntervalMinutes = 1;
    p.ClockTick();
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 514);
    QCOMPARE(f.messages.shown().size(), 1);
    // A server that went away again later in the run is not told a second time either.
    f.sound.noServer = false;
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 514);
    f.sound.noServer = true;
    p.TrayWindowProc(p.mainForm(), 1025u, 1, 514);
    QCOMPARE(f.messages.shown().size(), 1);
    // Each try was made: the program kept speaking into the silence.
    QVERIFY(f.announcements.size() >= 4);
}

// With an unknown pointer the menu is centred in the work area, whose offset counts: below a
// 32-pixel top panel x = (1280 - 140) / 2 = 570 and y = 32 + (768 - 110) / 2 = 361.
void TestTray::menuPlacement_data()
{
    QTest::addColumn<bool>("pointerKnown");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<QSize>("menu");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1280, 800);
    const QRect belowTopPanel(0, 32, 1280, 768);
    // A known pointer position is returned unchanged, with no clamping to the work area.
    QTest::newRow("X11: at the pointer") << true << QPoint(1250, 790) << screen << QSize(140, 110) << QPoint(1250, 790);
    QTest::newRow("Wayland: not the corner") << false << QPoint(0, 0) << screen << QSize(140, 110) << QPoint(570, 345);
    QTest::newRow("Wayland: middle of the work area") << false << QPoint(0, 0) << belowTopPanel << QSize(140, 110)
                                                       << QPoint(570, 361);
    QTest::newRow("Wayland: second screen") << false << QPoint(0, 0) << QRect(1280, 0, 1920, 1080) << QSize(200, 100)
                                             << QPoint(2140, 490);
    // Plain centring would give x = (300 - 400) / 2 = -50 and y = 32 - 50 = -18; the result is
    // held at the area's top left corner instead.
    QTest::newRow("Wayland: menu larger than the area stays inside") << false << QPoint(0, 0) << QRect(0, 32, 300, 200)
                                                                      << QSize(400, 300) << QPoint(0, 32);
    // An empty QRect has no middle to offer, so the pointer is used even though it is marked as
    // unknown.
    QTest::newRow("no screen known: the pointer") << false << QPoint(5, 6) << QRect() << QSize(140, 110) << QPoint(5, 6);
}

void TestTray::menuPlacement()
{
    QFETCH(bool, pointerKnown);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, workArea);
    QFETCH(QSize, menu);
    QFETCH(QPoint, expected);
    QCOMPARE(trayMenuPosition(pointerKnown, pointer, workArea, menu), expected);
}

QTEST_MAIN(TestTray)
#include "TestTray.moc"
