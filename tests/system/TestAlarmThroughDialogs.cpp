#include "system/SystemHarness.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <csignal>
#include <numbers>

// A daily alarm made the way a user makes it, through the tray menu, the Properties dialog, the
// alarm editor and the schedule dialog, fires a couple of minutes later in the running program:
// its sound plays, its message box appears, its program runs, and the list then shows tomorrow.
// The program runs on a shifted clock, moved on to shortly before the alarm once it is stored.
class TestAlarmThroughDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dailyAlarmAddedThroughTheDialogsFires();
};

namespace {

constexpr int kToneRate = 22050;
constexpr double kToneHz = 880.0;
constexpr double kToneSeconds = 1.0;

QString xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// Keys in xdotool's names ("alt+a", "Tab", "Return"), one after the other.
void press(const QStringList& keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                        QStringLiteral("80")}
            + keys);
}

void type(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// The visible window whose title is exactly title. xdotool reads the pattern as a POSIX
// extended expression, in which an escaped quote is an anchor: any quote here matches as a dot.
qulonglong windowTitled(const QString& title)
{
    QString pattern = QRegularExpression::escape(title);
    pattern.replace(QStringLiteral("\\'"), QStringLiteral("."));
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QLatin1Char('^') + pattern + QLatin1Char('$')})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.first().toULongLong();
}

qulonglong waitForWindow(const QString& title, int limitMs = 60000)
{
    qulonglong id = 0;
    waitFor([&] { return (id = windowTitled(title)) != 0; }, limitMs);
    return id;
}

// Gives the window the keyboard, as a click on it would, and waits until it has it.
bool focus(qulonglong window)
{
    return waitFor(
        [window] {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            return xdotool({QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window;
        },
        30000);
}

// Right-clicks the icon and chooses "&Properties..." by its access letter; returns the dialog.
// A click or a key can be lost while windows come and go, so each step is repeated until it shows.
qulonglong openProperties(TelloraUnderTest& tellora)
{
    const QString title = QStringLiteral("Tellora Properties");
    qulonglong dialog = 0;
    waitFor(
        [&] {
            if ((dialog = windowTitled(title)) != 0)
                return true;
            if (otherWindow(tellora, {}) == 0) {
                tellora.clickIcon(3);
                waitFor([&] { return otherWindow(tellora, {}) != 0; }, 3000);
            }
            if (otherWindow(tellora, {}) != 0)
                press({QStringLiteral("p")});
            return (dialog = waitForWindow(title, 5000)) != 0;
        },
        60000);
    return dialog;
}

// The Properties dialog opens on its first tab; Ctrl+Tab steps through General, Advanced,
// Appearance to Alarms.
void toAlarmsTab()
{
    press({QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+Tab")});
}

bool writeTone(const QString& path)
{
    QByteArray data;
    const int count = int(kToneRate * kToneSeconds);
    for (int i = 0; i < count; ++i) {
        const double s = 0.4 * std::sin(2 * std::numbers::pi * kToneHz * i / kToneRate);
        char bytes[2];
        qToLittleEndian<qint16>(qint16(std::lround(s * 32767.0)), bytes);
        data.append(bytes, 2);
    }
    QByteArray wave;
    auto add32 = [&wave](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wave.append(b, 4);
    };
    auto add16 = [&wave](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wave.append(b, 2);
    };
    wave.append("RIFF", 4);
    add32(quint32(36 + data.size()));
    wave.append("WAVEfmt ", 8);
    add32(16);
    add16(1);                 // PCM
    add16(1);                 // mono
    add32(kToneRate);
    add32(kToneRate * 2);     // bytes per second
    add16(2);                 // bytes per frame
    add16(16);
    wave.append("data", 4);
    add32(quint32(data.size()));
    wave.append(data);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wave) == wave.size();
}

// Seconds of the recording in which the alarm's tone stands out: 50 ms windows, loud enough,
// whose energy lies almost all at the tone's pitch (Goertzel).
double toneSeconds(const QList<float>& samples, int rate)
{
    const int window = rate / 20;
    const double w = 2 * std::numbers::pi * kToneHz / rate;
    int toneWindows = 0;
    for (qsizetype start = 0; start + window <= samples.size(); start += window) {
        double s1 = 0, s2 = 0, energy = 0;
        for (int i = 0; i < window; ++i) {
            const double x = samples[start + i];
            energy += x * x;
            const double s0 = x + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
        // A pure tone puts energy * window / 2 into its bin.
        const double share = energy > 0 ? power / (energy * window / 2) : 0;
        if (std::sqrt(energy / window) > 0.05 && share > 0.8)
            ++toneWindows;
    }
    return toneWindows * double(window) / rate;
}

// The one alarm of the alarm file, field by field; empty when there is not exactly one.
QSqlRecord onlyAlarm(const QString& path)
{
    QSqlRecord record;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT * FROM Alarms")) && query.next()) {
                record = query.record();
                if (query.next())
                    record = QSqlRecord();
            } else if (query.lastError().isValid()) {
                qWarning("%s", qPrintable(query.lastError().text()));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return record;
}

} // namespace

void TestAlarmThroughDialogs::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestAlarmThroughDialogs::dailyAlarmAddedThroughTheDialogsFires()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString sound = files.filePath(QStringLiteral("gong.wav"));
    QVERIFY(writeTone(sound));
    const QString marker = files.filePath(QStringLiteral("stood-up.txt"));
    const QString script = files.filePath(QStringLiteral("standup.sh"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(marker).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    const QString message = QStringLiteral("Time for the team meeting.");

    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    // The program's minute begins as it starts, leaving the whole minute for the dialogs.
    const QDateTime realNow = QDateTime::currentDateTime();
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(realNow.addSecs(60 - realNow.time().second()).addMSecs(-realNow.time().msec()))));
    TelloraUnderTest tellora;
    QVERIFY(tellora.start(clock.environment()));
    // Whatever happens below, the program is asked to end as a user's session would end it.
    const auto stop = qScopeGuard([&tellora] {
        if (tellora.process().state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
            tellora.waitForExit(30000);
        }
    });
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    SinkRecorder recorder;
    QVERIFY(recorder.start());

    // Tray menu, Properties..., the Alarms tab, Add Alarm.
    qulonglong properties = openProperties(tellora);
    QVERIFY2(properties != 0, "Properties... opened no dialog");
    QVERIFY(focus(properties));
    toAlarmsTab();
    // Alt+A belongs to both "&Add Alarm" and "&Apply" on this tab: each press moves the focus
    // between the two, and Space presses the one that has it (Apply only stores the settings).
    qulonglong editor = 0;
    const QString editorTitle = QStringLiteral("Schedule a New Alarm");
    QVERIFY2(waitFor(
                 [&] {
                     focus(properties);
                     press({QStringLiteral("alt+a"), QStringLiteral("space")});
                     return (editor = waitForWindow(editorTitle, 5000)) != 0;
                 },
                 60000),
             "Add Alarm opened no editor");
    saveScreenshot(QStringLiteral("alarm-editor-opened.png"));

    // The editor opens with the keyboard in the description; Tab goes on, in the order of the
    // layout, past each check box to its box, and past the browse button to the next row.
    QVERIFY(focus(editor));
    press({QStringLiteral("alt+d")});
    type(QStringLiteral("Standup"));
    press({QStringLiteral("Tab"), QStringLiteral("Tab")});
    type(message);
    press({QStringLiteral("Tab"), QStringLiteral("Tab")});
    type(sound);
    press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    type(script);
    saveScreenshot(QStringLiteral("alarm-editor-filled.png"));

    press({QStringLiteral("alt+w")});
    const qulonglong schedule = waitForWindow(QStringLiteral("Change schedule of 'Standup'"));
    QVERIFY2(schedule != 0, "When To Run opened no schedule dialog");
    QVERIFY(focus(schedule));
    press({QStringLiteral("alt+d")});

    // The start of a minute at least a minute and a half ahead, leaving time for the rest of the
    // dialogs.
    const QDateTime now = clock.now();
    const QDateTime alarm = now.addSecs((now.time().second() < 30 ? 120 : 180) - now.time().second())
                                .addMSecs(-now.time().msec());
    const QString alarmTime = QLocale::c().toString(alarm.time(), QStringLiteral("hh:mm AP"));
    // Daily takes the focus; Tab goes on past Which Days... to the time.
    press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
    type(alarmTime);
    saveScreenshot(QStringLiteral("alarm-schedule-daily.png"));
    press({QStringLiteral("Return")});
    QVERIFY2(waitFor([&] { return windowTitled(QStringLiteral("Change schedule of 'Standup'")) == 0; }),
             "OK did not close the schedule dialog");

    QVERIFY(focus(editor));
    press({QStringLiteral("Return")});
    QVERIFY2(waitFor([&] { return windowTitled(editorTitle) == 0; }), "OK did not close the editor");

    // The editor's OK has written the alarm as typed, moved on to its first run ahead.
    const QSqlRecord added = onlyAlarm(tellora.databaseFile());
    QVERIFY2(!added.isEmpty(), "the alarm file does not hold exactly one alarm");
    QCOMPARE(added.value(QStringLiteral("Description")).toString(), QStringLiteral("Standup"));
    QCOMPARE(added.value(QStringLiteral("Message")).toString(), message);
    QCOMPARE(added.value(QStringLiteral("Sound")).toString(), sound);
    QCOMPARE(added.value(QStringLiteral("Program")).toString(), script);
    QCOMPARE(added.value(QStringLiteral("Frequency")).toInt(), 2);
    QCOMPARE(added.value(QStringLiteral("Date")).toString(), alarm.date().toString(Qt::ISODate));
    QCOMPARE(added.value(QStringLiteral("Time")).toString(), alarm.time().toString(QStringLiteral("HH:mm:ss")));

    // The program's clock moves on to shortly before the alarm while the dialog is still open: the
    // program ticks at its full rate then, and after the dialog closes it sleeps from the new time.
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-15))));

    // OK on the Properties dialog makes it the next alarm.
    QVERIFY(focus(properties));
    press({QStringLiteral("Return")});
    QVERIFY2(waitFor([] { return windowTitled(QStringLiteral("Tellora Properties")) == 0; }),
             "OK did not close the Properties dialog");
    QVERIFY2(clock.now() < alarm,
             "the dialogs took so long that the alarm's minute came before Properties was closed");

    // The alarm's minute comes; the sound plays before the message box shows.
    const QString boxTitle = QStringLiteral("Standup Alarm");
    qulonglong box = 0;
    const int untilAlarm = int(clock.now().msecsTo(alarm));
    QVERIFY2(waitFor([&] { return (box = windowTitled(boxTitle)) != 0; }, untilAlarm + 120000),
             "the alarm's message box did not appear");
    const double heard = toneSeconds(recorder.peek(), SinkRecorder::kRate);
    saveScreenshot(QStringLiteral("alarm-message-box.png"));
    qInfo("the alarm's tone was heard for %.2f s before its box showed", heard);
    QVERIFY2(heard >= 0.7 * kToneSeconds,
             qPrintable(QStringLiteral("the alarm's sound was heard for %1 s before the box").arg(heard)));
    QVERIFY2(clock.now() >= alarm, "the alarm fired before its minute");
    QVERIFY2(!QFile::exists(marker), "the program ran before the message box was closed");

    const bool closed = waitFor(
        [&] {
            focus(box);
            press({QStringLiteral("Return")});
            return waitFor([&] { return windowTitled(boxTitle) == 0; }, 3000);
        },
        60000);
    QVERIFY2(closed, "Return did not close the alarm's message box");
    QVERIFY2(waitFor([&] { return QFile::exists(marker); }), "the alarm's program did not run");

    // A daily alarm moves on to the same time tomorrow.
    const QString tomorrow = alarm.date().addDays(1).toString(Qt::ISODate);
    QVERIFY2(waitFor([&] { return onlyAlarm(tellora.databaseFile()).value(QStringLiteral("Date")).toString() == tomorrow; }),
             "the daily alarm did not move on to tomorrow");
    QCOMPARE(onlyAlarm(tellora.databaseFile()).value(QStringLiteral("Time")).toString(),
             alarm.time().toString(QStringLiteral("HH:mm:ss")));

    // And the list says so; the picture is kept for people to look at.
    properties = openProperties(tellora);
    QVERIFY2(properties != 0, "Properties... opened no dialog the second time");
    QVERIFY(focus(properties));
    const QImage general = screenshot();
    toAlarmsTab();
    // The picture is taken once the other tab has been painted and the screen holds still.
    QVERIFY(waitFor([&] {
        const QImage shown = screenshot();
        return shown != general && shown == screenshot();
    }));
    saveScreenshot(QStringLiteral("alarm-list-after.png"));
    press({QStringLiteral("Escape")});
    QVERIFY2(waitFor([] { return windowTitled(QStringLiteral("Tellora Properties")) == 0; }),
             "Esc did not close the Properties dialog");

    recorder.stop();
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestAlarmThroughDialogs)
#include "TestAlarmThroughDialogs.moc"
