#include "system/AlarmFile.h"
#include "system/SoundMatch.h"
#include "system/SystemHarness.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program on an XEmbed tray host: with an alarm's message box or the alarm editor open,
// the icon still speaks and opens its menu, and Exit from that menu (or SIGTERM) ends the program
// cleanly, without carrying out the rest of the alarm. A message that is markup shows as its text.
class TestOwnWindowsOnDesktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void alarmBoxWithMarkupLeavesTheIconWorking_data();
    void alarmBoxWithMarkupLeavesTheIconWorking();
    void exitWithTheEditorOpen();
    void propertiesKeepChangesAcrossAnotherProgram();
};

namespace {

QString xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

void press(const QStringList& keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                        QStringLiteral("80")} +
            keys);
}

qulonglong windowTitled(const QString& title)
{
    const QStringList ids =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.first().toULongLong();
}

bool focus(qulonglong window)
{
    return waitFor(
        [window] {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            return xdotool({QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window;
        },
        30000);
}

// Right-clicks the icon until a menu window of the program shows beside the known windows.
qulonglong openMenu(TelloraUnderTest& tellora, const QList<qulonglong>& known)
{
    qulonglong menu = 0;
    waitFor(
        [&] {
            if ((menu = otherWindow(tellora, known)) != 0)
                return true;
            tellora.clickIcon(3);
            return waitFor([&] { return (menu = otherWindow(tellora, known)) != 0; }, 3000);
        },
        60000);
    return menu;
}

// Chooses "&Exit Tellora" by its access letter until the program has ended.
bool exitFromMenu(TelloraUnderTest& tellora)
{
    return waitFor(
        [&tellora] {
            press({QStringLiteral("e")});
            return tellora.waitForExit(2000);
        },
        60000);
}

} // namespace

void TestOwnWindowsOnDesktop::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestOwnWindowsOnDesktop::alarmBoxWithMarkupLeavesTheIconWorking_data()
{
    QTest::addColumn<bool>("sigterm");
    QTest::newRow("Exit from the tray menu over the box") << false;
    QTest::newRow("SIGTERM while the box is open") << true;
}

void TestOwnWindowsOnDesktop::alarmBoxWithMarkupLeavesTheIconWorking()
{
    QFETCH(bool, sigterm);
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    QTemporaryDir files;
    const QString script = files.filePath(QStringLiteral("pour.sh"));
    const QString ran = files.filePath(QStringLiteral("ran.txt"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(ran).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }

    const QDateTime alarm(QDate::currentDate(), QTime(15, 40));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-180))));
    TelloraUnderTest tellora;
    // Hourly announcements only, so what is heard comes from the alarm and the clicks.
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("4")}}));
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    // A message that would make a rich-text box read /dev/zero until memory runs out.
    QVERIFY(onAlarmFile(
                tellora.databaseFile(),
                QStringLiteral("INSERT INTO Alarms (Description, Message, Program, Frequency, Date, Time, "
                               "Other) VALUES ('Img', ?, ?, 0, ?, ?, '1,1,1,1,1,1,1,')"),
                {QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("\"%1\"").arg(script),
                 alarm.date().toString(Qt::ISODate), alarm.time().toString(QStringLiteral("HH:mm:ss"))})
                .has_value());

    QVERIFY(tellora.start(clock.environment()));
    const auto stop = qScopeGuard([&tellora] {
        if (tellora.process().state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
            tellora.waitForExit(30000);
        }
    });
    QVERIFY(tellora.waitForIcon());
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-6))));

    qulonglong box = 0;
    QVERIFY2(waitFor([&box] { return (box = windowTitled(QStringLiteral("Img Alarm"))) != 0; }, 90000),
             qPrintable(QStringLiteral("the alarm's message box did not appear; the program is %1")
                            .arg(tellora.process().state() == QProcess::Running ? QStringLiteral("running")
                                                                                : QStringLiteral("gone"))));
    // The box shows the text; the program goes on running with it open.
    const QDateTime shown = clock.now();
    QVERIFY(waitFor([&] { return clock.now() >= shown.addSecs(4); }));
    QCOMPARE(tellora.process().state(), QProcess::Running);
    QVERIFY(windowTitled(QStringLiteral("Img Alarm")) == box);
    saveScreenshot(QStringLiteral("alarm-message-markup.png"));

    if (sigterm) {
        // What a desktop's logout sends: the program ends and the alarm's program never runs.
        ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
        QVERIFY2(tellora.waitForExit(), "SIGTERM did not end the program over the alarm's box");
    } else {
        // A left click on the icon speaks the time over the box.
        const qsizetype spoken = soundBursts(recorder.peek(), SinkRecorder::kRate).size();
        QVERIFY2(spoken >= 1, "the time was not spoken when the alarm came");
        QVERIFY2(
            waitFor(
                [&] {
                    tellora.clickIcon(1);
                    return waitFor(
                        [&] { return soundBursts(recorder.peek(), SinkRecorder::kRate).size() > spoken; },
                        10000);
                },
                60000),
            "a left click on the icon did not speak while the alarm's box was open");

        // A right click opens the menu; its Exit ends the program.
        QVERIFY2(openMenu(tellora, {box}) != 0,
                 "a right click on the icon opened no menu over the alarm's box");
        QVERIFY2(exitFromMenu(tellora), "Exit from the tray menu did not end the program");
    }
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
    recorder.stop();
    QVERIFY2(!waitFor([&ran] { return QFile::exists(ran); }, 3000), "the alarm's program ran on the way out");
}

void TestOwnWindowsOnDesktop::exitWithTheEditorOpen()
{
    TelloraUnderTest tellora;
    QVERIFY(tellora.start());
    const auto stop = qScopeGuard([&tellora] {
        if (tellora.process().state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
            tellora.waitForExit(30000);
        }
    });
    QVERIFY(tellora.waitForIcon());

    // Tray menu, Properties..., the Alarms tab, Add Alarm.
    qulonglong properties = 0;
    QVERIFY2(
        waitFor(
            [&] {
                if ((properties = windowTitled(QStringLiteral("Tellora Properties"))) != 0)
                    return true;
                if (openMenu(tellora, {}) != 0)
                    press({QStringLiteral("p")});
                return waitFor(
                    [&] { return (properties = windowTitled(QStringLiteral("Tellora Properties"))) != 0; },
                    5000);
            },
            60000),
        "Properties... opened no dialog");
    QVERIFY(focus(properties));
    press({QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab")});
    qulonglong editor = 0;
    // Alt+A moves between "&Add Alarm" and "&Apply" on this tab; Space presses the one it is on.
    QVERIFY2(waitFor(
                 [&] {
                     focus(properties);
                     press({QStringLiteral("alt+a"), QStringLiteral("space")});
                     return waitFor(
                         [&] { return (editor = windowTitled(QStringLiteral("Schedule a New Alarm"))) != 0; },
                         5000);
                 },
                 60000),
             "Add Alarm opened no editor");

    QVERIFY2(openMenu(tellora, {properties, editor}) != 0,
             "a right click on the icon opened no menu over the editor");
    saveScreenshot(QStringLiteral("menu-over-editor.png"));
    QVERIFY2(exitFromMenu(tellora), "Exit from the tray menu did not end the program");
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
}

// The stored "Interval" index, read afresh from the settings file.
QString storedInterval(const TelloraUnderTest& tellora)
{
    QSettings settings(tellora.settingsFile(), QSettings::IniFormat);
    return settings.value(QStringLiteral("Options/Interval")).toString();
}

void TestOwnWindowsOnDesktop::propertiesKeepChangesAcrossAnotherProgram()
{
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("2")}}));
    QVERIFY(tellora.start());
    QProcess other;
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(10000);
        if (tellora.process().state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
            tellora.waitForExit(30000);
        }
    });
    QVERIFY(tellora.waitForIcon());
    qulonglong properties = 0;
    QVERIFY2(
        waitFor(
            [&] {
                if ((properties = windowTitled(QStringLiteral("Tellora Properties"))) != 0)
                    return true;
                if (openMenu(tellora, {}) != 0)
                    press({QStringLiteral("p")});
                return waitFor(
                    [&] { return (properties = windowTitled(QStringLiteral("Tellora Properties"))) != 0; },
                    5000);
            },
            60000),
        "Properties... opened no dialog");
    QVERIFY(focus(properties));

    // Every 60 minutes, not applied; a window of another program takes the focus and gives it back.
    press({QStringLiteral("alt+e"), QStringLiteral("End")});
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("Another Program"),
                                             QStringLiteral("Another program's window")});
    qulonglong otherWindow = 0;
    QVERIFY2(waitFor([&] { return (otherWindow = windowTitled(QStringLiteral("Another Program"))) != 0; }),
             "xmessage showed no window");
    QVERIFY(focus(otherWindow));
    // Qt counts its window as left only when none of its windows gets the focus back within
    // 400 ms; the other program keeps it well beyond that, as a user working there would.
    QTest::qWait(3000);
    QVERIFY(focus(properties));
    // Apply stores what the dialog holds: the change survived the visit.
    press({QStringLiteral("alt+a")});
    QVERIFY2(waitFor([&] { return storedInterval(tellora) == QLatin1String("4"); }),
             qPrintable(QStringLiteral("Apply stored interval index %1 after another program had the focus")
                            .arg(storedInterval(tellora))));

    // Every 5 minutes, not applied; then About, one of the program's own windows, opens and closes.
    focus(properties);
    press({QStringLiteral("alt+e"), QStringLiteral("Home")});
    qulonglong about = 0;
    QVERIFY2(waitFor(
                 [&] {
                     if ((about = windowTitled(QStringLiteral("About Tellora"))) != 0)
                         return true;
                     if (openMenu(tellora, {properties}) != 0)
                         press({QStringLiteral("a")});
                     return waitFor(
                         [&] { return (about = windowTitled(QStringLiteral("About Tellora"))) != 0; }, 5000);
                 },
                 60000),
             "About... opened no window");
    QVERIFY(focus(about));
    press({QStringLiteral("Return")});
    QVERIFY(waitFor([] { return windowTitled(QStringLiteral("About Tellora")) == 0; }));
    QVERIFY(focus(properties));
    // The return reloaded the stored 60 minutes: one step up is 30 (a kept change would give 5).
    press({QStringLiteral("alt+e"), QStringLiteral("Up"), QStringLiteral("alt+a")});
    QVERIFY2(waitFor([&] { return storedInterval(tellora) != QLatin1String("4"); }),
             "Apply stored nothing new");
    QCOMPARE(storedInterval(tellora), QStringLiteral("3"));
}

QTEST_GUILESS_MAIN(TestOwnWindowsOnDesktop)
#include "TestOwnWindowsOnDesktop.moc"
