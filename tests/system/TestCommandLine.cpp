#include "system/AlarmFile.h"
#include "system/Announcements.h"

#include "platform/NamedFormats.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <vector>

// tellora started again while it runs, and its command line: a second start shows Properties, the
// commands reach the running program (through its channel, or over D-Bus when it is on a session
// bus), and --say-time speaks by itself when nothing runs.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void helpVersionAndUnknownOptions();
    void secondStartBringsPropertiesToTheFront();
    void secondStartRestoresMinimizedProperties();
    void noSoundServerIsToldOnceAndSayTimeFails_data();
    void noSoundServerIsToldOnceAndSayTimeFails();
    void sayTimeWithNoProgramSpeaksItself();
    void sayTimeWithNoSoundServerFails();
    void sayTimeMakesTheRunningProgramSpeak();
    void quitEndsTheRunningProgram();
    void nextAlarmPrintsTheStoredRow();
    void dbusInterface();
    void sayTimeRequestsJoined();
};

namespace {

constexpr int kRate = SinkRecorder::kRate;

struct Finished
{
    // Stays -1 when the command did not start, did not end in time or crashed, which matches none
    // of the exit codes 0, 1 and 2 that the tests expect.
    int status = -1;
    QString out;
    QString err;
};

// tellora with arguments, on the settings and alarms of home, run to its end.
Finished runTellora(const TelloraUnderTest& home, const QStringList& arguments,
                    const QStringList& environment = {})
{
    // Only the process of this object is wanted; the variables passed to start() point it at the
    // folders of home.
    TelloraUnderTest command;
    command.process().setArguments(arguments);
    // The caller's entries come last, so a test can name a variable again, as
    // nextAlarmPrintsTheStoredRow does with XDG_DATA_HOME. A failed start or a timeout returns the
    // default Finished, and the caller's status check then fails.
    if (!command.start(QStringList{QStringLiteral("XDG_CONFIG_HOME=") + home.configHome(),
                                   QStringLiteral("XDG_DATA_HOME=") + home.dataHome()} +
                       environment) ||
        !command.waitForExit(120000))
        return {};
    Finished done;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // and cannot pass for success.
    done.status = command.process().exitStatus() == QProcess::NormalExit ? command.process().exitCode() : -1;
    done.out = QString::fromUtf8(command.process().readAllStandardOutput());
    done.err = command.standardError();
    return done;
}

// init() skips the test when the variable is empty; without that the path would become
// /tellora.lock in the root folder.
QString lockFile()
{
    return qEnvironmentVariable("TELLORA_INSTANCE_DIR") + QStringLiteral("/tellora.lock");
}

// The process id written in the lock file, read without trying to take the lock. It stays 0 when
// there is no readable lock file.
qint64 lockOwner()
{
    qint64 pid = 0;
    QString host;
    QString application;
    QLockFile(lockFile()).getLockInfo(&pid, &host, &application);
    return pid;
}

// Counts the ids xdotool prints, one to a line; skipping empty parts makes no output count as 0
// and not 1. The title goes into the pattern unescaped, so it must hold no characters special to
// regular expressions. The anchors keep out longer titles that merely contain it.
int windowsTitled(const QString& title)
{
    return int(runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QLatin1Char('^') + title + QLatin1Char('$')})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

// Returns at once, so callers wait for the exit before they read the exit code. Call it only while
// the process runs: QProcess reports id 0 otherwise, and kill() with 0 signals the test's own
// process group.
void terminate(TelloraUnderTest& tellora)
{
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
}

// A session bus of the test's own, ended with the object.
class PrivateBus
{
public:
    // Asks the daemon to end and kills it after ten seconds. The last wait lets the process finish
    // before its QProcess is destroyed.
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10000)) {
                m_daemon.kill();
                m_daemon.waitForFinished();
            }
        }
    }
    bool start()
    {
        // With --nofork the daemon stays the direct child of m_daemon, so the destructor can end
        // it. File descriptor 1 sends its address to the standard output read below.
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        // waitForReadyRead blocks for up to 100 ms a try and needs no event loop. If nothing
        // arrives in 15 seconds the address stays empty and start() returns false.
        waitFor([this] { return m_daemon.canReadLine() || m_daemon.waitForReadyRead(100); }, 15000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }
    QString environment() const { return QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_address; }
    // --print-reply makes dbus-send issue a method call and wait for the answer, so the returned
    // text holds the reply for callers to search.
    QString send(const QStringList& arguments) const
    {
        return runTool(QStringLiteral("dbus-send"),
                       QStringList{QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply")} +
                           arguments);
    }
    // Asks the bus daemon itself, not the owner of the name, so it can be polled before the
    // program has registered.
    bool hasName(const QString& name) const
    {
        return send({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
            .contains(QStringLiteral("boolean true"));
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// The state the window manager gave a window in WM_STATE: "Normal", "Iconic", or empty.
QString windowManagerState(qulonglong window)
{
    const QString shown = runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    return QRegularExpression(QStringLiteral("window state: (\\w+)")).match(shown).captured(1);
}

qulonglong activeWindow()
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong();
}

// Xfce's window manager on the test's display, with its settings daemon on a bus of its own.
class WindowManager
{
public:
    ~WindowManager()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    bool start()
    {
        if (!m_bus.start())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("xfwm4"), {QStringLiteral("--compositor=off"),
                                                  QStringLiteral("--sm-client-disable")});
        if (!m_process.waitForStarted(10000))
            return false;
        // It manages the screen once it has named itself on the root window.
        return waitFor([] {
            return runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        }, 60000);
    }

private:
    PrivateBus m_bus;
    QProcess m_process;
};

// Member names of one interface in introspection XML: "method Name", "property Name type access",
// "signal Name".
QStringList interfaceMembers(const QString& xml, const QString& interfaceName)
{
    // A method or signal is recorded by name alone, while a property also carries its type and
    // access: name Muted, type b and access read would give "property Muted b read".
    QStringList members;
    QXmlStreamReader reader(xml);
    // True between the start and end tags of the wanted interface. Introspection also lists
    // standard interfaces such as org.freedesktop.DBus.Properties, whose members must stay out.
    bool inside = false;
    // Malformed XML also puts the reader at its end, so the loop stops there with the members
    // found so far.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const auto attributes = reader.attributes();
            if (name == QLatin1String("interface"))
                inside = attributes.value(QLatin1String("name")) == interfaceName;
            else if (inside && (name == QLatin1String("method") || name == QLatin1String("signal")))
                members.append(name.toString() + QLatin1Char(' ') +
                               attributes.value(QLatin1String("name")).toString());
            else if (inside && name == QLatin1String("property"))
                members.append(QStringLiteral("property %1 %2 %3")
                                   .arg(attributes.value(QLatin1String("name")).toString(),
                                        attributes.value(QLatin1String("type")).toString(),
                                        attributes.value(QLatin1String("access")).toString()));
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inside = false;
        }
    }
    // Sorted so that two descriptions listing the same members in a different order compare equal.
    members.sort();
    return members;
}

// The announcement that starts now by ask(), recorded to its end.
QList<float> recordAnnouncement(SinkRecorder& recorder, const std::function<bool()>& ask)
{
    // The recorder must already be running, because the sound may begin, or even end, inside
    // ask(). A refused request gives an empty recording.
    if (!ask())
        return {};
    // The result is not checked: after a minute the recording is stopped and returned as it is,
    // and verifyAnnouncement judges it.
    waitFor([&recorder] { return soundHasEnded(recorder, 1.5); }, 60000);
    return recorder.stop();
}

} // namespace

// QtTest calls this before each test function, and a skip here keeps that function from running.
void TestCommandLine::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (qEnvironmentVariableIsEmpty("TELLORA_INSTANCE_DIR"))
        QSKIP("no TELLORA_INSTANCE_DIR: run under tests/system/with-desktop");
}

void TestCommandLine::helpVersionAndUnknownOptions()
{
    TelloraUnderTest home;
    const Finished help = runTellora(home, {QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    for (const char* option : {"--say-time", "--mute", "--unmute", "--quit", "--next-alarm", "--autostart", "--version"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: tellora [options]")));

    const Finished version = runTellora(home, {QStringLiteral("--version")});
    QCOMPARE(version.status, 0);
    const QStringList versionLines = version.out.split(QLatin1Char('\n'));
    QCOMPARE(versionLines.first(), QStringLiteral("tellora " TELLORA_VERSION));
    QVERIFY2(version.out.contains(QLatin1String("GPL-3.0-or-later")), qPrintable(version.out));

    for (const QStringList& wrong :
         {QStringList{QStringLiteral("--frobnicate")}, QStringList{QStringLiteral("now")},
          QStringList{QStringLiteral("--mute"), QStringLiteral("--unmute")},
          QStringList{QStringLiteral("--autostart"), QStringLiteral("--say-time")}}) {
        const Finished refused = runTellora(home, wrong);
        QCOMPARE(refused.status, 2);
        const QStringList lines = refused.err.split(QLatin1Char('\n'));
        QVERIFY2(lines.first().startsWith(QStringLiteral("tellora: ")), qPrintable(refused.err));
        QCOMPARE(lines.at(1), QStringLiteral("Usage: tellora [options]"));
        QVERIFY(refused.out.isEmpty());
    }
    // None of these started the program.
    QVERIFY(!QFile::exists(home.databaseFile()));
    QVERIFY(!QFile::exists(lockFile()));
}

void TestCommandLine::secondStartBringsPropertiesToTheFront()
{
    TelloraUnderTest running;
    QVERIFY(running.start());
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    const QString title = QStringLiteral("Tellora Properties");
    QCOMPARE(windowsTitled(title), 0);
    // The channel beside the lock is the user's alone.
    const QString socket = qEnvironmentVariable("TELLORA_INSTANCE_DIR") + QStringLiteral("/tellora.socket");
    QVERIFY(waitFor([&socket] { return QFile::exists(socket); }));
    QCOMPARE(QFile::permissions(socket) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                           QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    const Finished second = runTellora(running, {});
    QCOMPARE(second.status, 0);
    QCOMPARE(second.err, QString());
    QVERIFY2(waitFor([&] { return windowsTitled(title) == 1; }),
             "the running program's Properties did not open");

    // The session's start at login finds the clock the user started already running: it leaves
    // quietly and the clock goes on.
    const Finished atLogin = runTellora(running, {QStringLiteral("--autostart")});
    QCOMPARE(atLogin.status, 0);
    QCOMPARE(atLogin.err, QString());

    // Started once more with the dialog open: the same dialog, no second one.
    const Finished third = runTellora(running, {});
    QCOMPARE(third.status, 0);
    QTest::qWait(500);
    QCOMPARE(windowsTitled(title), 1);
    QCOMPARE(running.process().state(), QProcess::Running);
    QCOMPARE(lockOwner(), running.process().processId());
    terminate(running);
    QVERIFY(running.waitForExit());
    QCOMPARE(running.process().exitCode(), 0);
}

void TestCommandLine::secondStartRestoresMinimizedProperties()
{
    for (const char* tool : {"xfwm4", "xprop", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    WindowManager windowManager;
    QVERIFY2(windowManager.start(), "xfwm4 did not take the screen");
    TelloraUnderTest running;
    QVERIFY(running.start());
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    const QString title = QStringLiteral("Tellora Properties");
    QCOMPARE(runTellora(running, {}).status, 0);
    qulonglong properties = 0;
    QVERIFY2(waitFor([&] {
                 properties = windowByTitle(title);
                 return properties != 0 && windowManagerState(properties) == QLatin1String("Normal");
             }),
             "the running program's Properties did not open");

    // The user minimizes it, as the title bar's button does.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(properties)});
    QVERIFY2(waitFor([&] { return windowManagerState(properties) == QLatin1String("Iconic"); }),
             qPrintable(windowManagerState(properties)));

    // A start from a launcher that gives an activation token: on X11 the token means nothing, and
    // the request carrying it is still understood.
    const Finished again = runTellora(running, {}, {QStringLiteral("XDG_ACTIVATION_TOKEN=launcher-token-1")});
    QCOMPARE(again.status, 0);
    QCOMPARE(again.err, QString());
    QVERIFY2(waitFor([&] { return windowManagerState(properties) == QLatin1String("Normal"); }),
             qPrintable(QStringLiteral("WM_STATE is %1").arg(windowManagerState(properties))));
    QVERIFY2(waitFor([&] { return activeWindow() == properties; }),
             qPrintable(QStringLiteral("the active window is %1, not %2").arg(activeWindow()).arg(properties)));
    // The same dialog, not a second one.
    QCOMPARE(windowsTitled(title), 1);
    terminate(running);
    QVERIFY(running.waitForExit());
    QCOMPARE(running.process().exitCode(), 0);
}

void TestCommandLine::noSoundServerIsToldOnceAndSayTimeFails_data()
{
    QTest::addColumn<bool>("overBus");
    QTest::newRow("through the instance channel") << false;
    QTest::newRow("over the session bus") << true;
}

void TestCommandLine::noSoundServerIsToldOnceAndSayTimeFails()
{
    QFETCH(bool, overBus);
    if (overBus && QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        QSKIP("dbus-daemon is not installed");
    PrivateBus bus;
    QStringList busEnvironment;
    if (overBus) {
        QVERIFY2(bus.start(), "the private session bus did not start");
        busEnvironment.append(bus.environment());
        // No accessibility bus on this private one: its activation would hold the first window.
        busEnvironment.append(QStringLiteral("NO_AT_BRIDGE=1"));
    }
    // The clock runs where no sound server is; the commands below have one of their own, so only
    // the running program's answer can make them fail.
    TelloraUnderTest running;
    QTemporaryDir nowhere;
    QVERIFY(running.start(QStringList{QStringLiteral("PULSE_SERVER=unix:") + nowhere.filePath(QStringLiteral("none"))}
                          + busEnvironment));
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    if (overBus)
        QVERIFY2(waitFor([&bus] { return bus.hasName(QStringLiteral("org.tellora.Tellora")); }),
                 "the program did not take its name on the bus");
    const auto warnings = [&running] {
        return running.standardError().count(QStringLiteral("no sound server to speak through"));
    };

    // The first silent announcement (a click) says what is missing and how to start it, once.
    // The icon may still be settling into the tray, so a click that did nothing is made again;
    // a second silent click tells nothing more anyway.
    qulonglong box = 0;
    QVERIFY2(waitFor([&] {
                 if ((box = windowByTitle(QStringLiteral("Tellora"))) != 0)
                     return true;
                 running.clickIcon(1);
                 return waitFor([&] { return (box = windowByTitle(QStringLiteral("Tellora"))) != 0; }, 5000);
             }),
             qPrintable(QStringLiteral("no message came; the program said: ") + running.standardError()));
    QVERIFY2(waitFor([&] { return warnings() == 1; }), qPrintable(running.standardError()));
    saveScreenshot(QStringLiteral("no-sound-server.png"));
    QVERIFY(waitFor([&] {
        // Focused first and then a plain key press: a key sent to a window that closes on the press
        // would leave the key held down on the display.
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(box)});
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        return windowByTitle(QStringLiteral("Tellora")) == 0;
    }));

    // --say-time to the running clock fails as it does with none running: status 1, one line.
    const Finished said = runTellora(running, {QStringLiteral("--say-time")}, busEnvironment);
    QCOMPARE(said.status, 1);
    QVERIFY2(said.err.count(QLatin1Char('\n')) == 1, qPrintable(said.err));
    QVERIFY2(said.err.startsWith(QStringLiteral("tellora: ")) && said.err.contains(QStringLiteral("sound server")),
             qPrintable(said.err));
    // The click it made has been taken by the time a later command is answered: no second message.
    QCOMPARE(runTellora(running, {QStringLiteral("--next-alarm")}, busEnvironment).status, 0);
    running.process().waitForReadyRead(1000);
    QCOMPARE(warnings(), 1);
    QCOMPARE(windowByTitle(QStringLiteral("Tellora")), 0ull);
    QCOMPARE(running.process().state(), QProcess::Running);
    terminate(running);
    QVERIFY(running.waitForExit());
    QCOMPARE(running.process().exitCode(), 0);
}

void TestCommandLine::sayTimeWithNoProgramSpeaksItself()
{
    TelloraUnderTest home;
    QVERIFY(writeSettings(home.settingsFile(), femaleTwelveHour(4)));
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    // Taken after the wait for quiet, so that the waiting does not make the expected time stale.
    const QTime asked = QTime::currentTime();
    Finished said;
    // The status is compared after the recording and not in here, because QCOMPARE leaves the
    // function it stands in with a plain return, which does not suit a lambda that returns bool.
    const QList<float> samples = recordAnnouncement(recorder, [&] {
        said = runTellora(home, {QStringLiteral("--say-time")});
        return true;
    });
    QCOMPARE(said.status, 0);
    QCOMPARE(said.err, QString());
    verifyAnnouncement(samples, femaleTwelveHourClips(asked));
    // It spoke and left: no icon, no lock, no alarm file.
    QVERIFY(!QFile::exists(lockFile()));
    QVERIFY(!QFile::exists(home.databaseFile()));
}

void TestCommandLine::sayTimeWithNoSoundServerFails()
{
    TelloraUnderTest home;
    QTemporaryDir nowhere;
    const Finished said =
        runTellora(home, {QStringLiteral("--say-time")},
                   {QStringLiteral("PULSE_SERVER=unix:") + nowhere.filePath(QStringLiteral("none"))});
    QCOMPARE(said.status, 1);
    QVERIFY2(said.err.count(QLatin1Char('\n')) == 1, qPrintable(said.err));
    QVERIFY2(said.err.startsWith(QStringLiteral("tellora: ")), qPrintable(said.err));
}

void TestCommandLine::sayTimeMakesTheRunningProgramSpeak()
{
    TelloraUnderTest running;
    QVERIFY(writeSettings(running.settingsFile(), femaleTwelveHour(4)));
    QVERIFY(running.start());
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    const QTime asked = QTime::currentTime();
    // With no sound server of its own the command could only have the program speak.
    QTemporaryDir nowhere;
    Finished said;
    const QList<float> samples = recordAnnouncement(recorder, [&] {
        said = runTellora(running, {QStringLiteral("--say-time")},
                          {QStringLiteral("PULSE_SERVER=unix:") + nowhere.filePath(QStringLiteral("none"))});
        return true;
    });
    QCOMPARE(said.status, 0);
    QCOMPARE(said.err, QString());
    verifyAnnouncement(samples, femaleTwelveHourClips(asked));
    QCOMPARE(lockOwner(), running.process().processId());
    terminate(running);
    QVERIFY(running.waitForExit());
}

void TestCommandLine::quitEndsTheRunningProgram()
{
    TelloraUnderTest running;
    QVERIFY(running.start());
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    // The command may return before the program has finished closing, so its exit is waited for
    // separately.
    const Finished quit = runTellora(running, {QStringLiteral("--quit")});
    QCOMPARE(quit.status, 0);
    QVERIFY2(running.waitForExit(), "--quit did not end the program");
    QCOMPARE(running.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.process().exitCode(), 0);
    QVERIFY(running.waitForNoIcon());
    // With nothing running there is nothing to end, which is what was asked.
    QCOMPARE(runTellora(running, {QStringLiteral("--quit")}).status, 0);
    // Mute has nothing to act on.
    const Finished mute = runTellora(running, {QStringLiteral("--mute")});
    // The option itself is valid, hence 1 and not the 2 of a usage error.
    QCOMPARE(mute.status, 1);
    QCOMPARE(mute.err.count(QLatin1Char('\n')), 1);
}

void TestCommandLine::nextAlarmPrintsTheStoredRow()
{
    TelloraUnderTest running;
    // A first start makes the alarm file; the alarm is added while the program is off.
    QVERIFY(running.start());
    QVERIFY(running.waitForIcon());
    terminate(running);
    QVERIFY(running.waitForExit());
    QCOMPARE(runTellora(running, {QStringLiteral("--next-alarm")}).out, QString());

    const QDateTime moment(QDate::currentDate().addDays(3), QTime(19, 5));
    AlarmRow dentist;
    dentist.description = QStringLiteral("Dentist");
    dentist.moment = moment;
    dentist.other = QStringLiteral("1,1,1,1,1,1,1,");
    QVERIFY(addAlarmRow(running.databaseFile(), dentist));
    // ISO 8601 with the offset the moment has in the tests' zone, Europe/London.
    const QString offset = moment.offsetFromUtc() == 3600 ? QStringLiteral("+01:00") : QStringLiteral("+00:00");
    const QString expected = QStringLiteral("Dentist\t") + moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                             + offset + QLatin1Char('\n');
    // Read from the file when nothing runs, asked of the program when it does.
    const Finished alone = runTellora(running, {QStringLiteral("--next-alarm")});
    QCOMPARE(alone.status, 0);
    QCOMPARE(alone.out, expected);
    QVERIFY(running.start());
    QVERIFY(running.waitForIcon());
    const Finished asked =
        runTellora(running, {QStringLiteral("--next-alarm")},
                   {QStringLiteral("XDG_DATA_HOME=") + running.dataHome() + QStringLiteral("-none")});
    QCOMPARE(asked.status, 0);
    QCOMPARE(asked.out, expected);
    QCOMPARE(asked.err, QString());
    terminate(running);
    QVERIFY(running.waitForExit());
}

void TestCommandLine::dbusInterface()
{
    for (const char* tool : {"dbus-daemon", "dbus-send", "gdbus"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    // Declared before the program, so it is destroyed after it and the bus outlasts the program's
    // connection.
    PrivateBus bus;
    QVERIFY2(bus.start(), "the private session bus did not start");
    TelloraUnderTest running;
    QVERIFY(writeSettings(running.settingsFile(), femaleTwelveHour(4)));
    QVERIFY(running.start({bus.environment()}));
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    // A docked icon does not prove that the name is taken, and the calls below address the program
    // by that name.
    QVERIFY2(waitFor([&bus] { return bus.hasName(QStringLiteral("org.tellora.Tellora")); }),
             "the program did not take its name on the bus");

    // What the bus shows is the checked-in interface.
    QFile checkedIn(QStringLiteral(TELLORA_SOURCE_DIR "/app/tellora/org.tellora.Tellora.xml"));
    QVERIFY(checkedIn.open(QIODevice::ReadOnly));
    const QString shown = runTool(QStringLiteral("gdbus"),
                                  {QStringLiteral("introspect"), QStringLiteral("--address"), bus.address(),
                                   QStringLiteral("--dest"), QStringLiteral("org.tellora.Tellora"),
                                   QStringLiteral("--object-path"), QStringLiteral("/org/tellora/Tellora"),
                                   QStringLiteral("--xml")});
    const QStringList expected =
        interfaceMembers(QString::fromUtf8(checkedIn.readAll()), QStringLiteral("org.tellora.Tellora"));
    // Two empty lists would compare equal, so an interface not found in the file must fail here.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(interfaceMembers(shown, QStringLiteral("org.tellora.Tellora")), expected);

    // SayTime speaks as a click does.
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    const QTime asked = QTime::currentTime();
    const QList<float> samples = recordAnnouncement(recorder, [&bus] {
        return !bus.send({QStringLiteral("--dest=org.tellora.Tellora"),
                          QStringLiteral("/org/tellora/Tellora"),
                          QStringLiteral("org.tellora.Tellora.SayTime")})
                    .isEmpty();
    });
    verifyAnnouncement(samples, femaleTwelveHourClips(asked));

    // Mute announces its change; the property follows.
    QProcess monitor;
    // Started before the mute, because the bus does not keep signals for listeners that come
    // later.
    monitor.start(QStringLiteral("gdbus"),
                  {QStringLiteral("monitor"), QStringLiteral("--address"), bus.address(),
                   QStringLiteral("--dest"), QStringLiteral("org.tellora.Tellora")});
    QVERIFY(monitor.waitForStarted(10000));
    QString watched;
    // Reading empties the process's buffer and the text may come in pieces, so it is gathered in
    // watched. Going on before gdbus reports that it is monitoring could miss the signal.
    QVERIFY(waitFor(
        [&] {
            return (watched += QString::fromUtf8(monitor.readAllStandardOutput()))
                .contains(QStringLiteral("Monitoring"));
        },
        15000));
    auto muted = [&bus] {
        return bus.send({QStringLiteral("--dest=org.tellora.Tellora"), QStringLiteral("/org/tellora/Tellora"),
                         QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                         QStringLiteral("string:org.tellora.Tellora"), QStringLiteral("string:Muted")});
    };
    // Checked before the command, so that the later true must come from --mute.
    QVERIFY2(muted().contains(QStringLiteral("boolean false")), qPrintable(muted()));
    QCOMPARE(runTellora(running, {QStringLiteral("--mute")}, {bus.environment()}).status, 0);
    // Read once without waiting: the property must already have changed when the command returns.
    // The signal below reaches the test through another process, so it is polled for.
    QVERIFY2(muted().contains(QStringLiteral("boolean true")), qPrintable(muted()));
    QVERIFY2(waitFor([&] {
                 watched += QString::fromUtf8(monitor.readAllStandardOutput());
                 return watched.contains(QStringLiteral("PropertiesChanged")) &&
                        watched.contains(QStringLiteral("'Muted': <true>"));
             }),
             qPrintable(watched));
    monitor.kill();
    monitor.waitForFinished();

    // The command line goes over the bus: with no instance folder it could reach the program no
    // other way.
    QTemporaryDir elsewhere;
    const Finished quit =
        runTellora(running, {QStringLiteral("--quit")},
                   {bus.environment(), QStringLiteral("TELLORA_INSTANCE_DIR=") + elsewhere.path()});
    QCOMPARE(quit.status, 0);
    QVERIFY2(running.waitForExit(), "Quit over the bus did not end the program");
    QCOMPARE(running.process().exitCode(), 0);
}

void TestCommandLine::sayTimeRequestsJoined()
{
    for (const char* tool : {"dbus-daemon", "dbus-send"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    PrivateBus bus;
    QVERIFY2(bus.start(), "the private session bus did not start");
    TelloraUnderTest running;
    QVERIFY(writeSettings(running.settingsFile(), femaleTwelveHour(4)));
    QVERIFY(running.start({bus.environment()}));
    QVERIFY2(running.waitForIcon(), "the icon never docked in the tray");
    QVERIFY2(waitFor([&bus] { return bus.hasName(QStringLiteral("org.tellora.Tellora")); }),
             "the program did not take its name on the bus");

    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    const QTime asked = QTime::currentTime();
    // Thirty requests at once, none waiting for its answer, as a script in a loop sends them: the
    // first is spoken, and those that come while it is are joined into one more at most.
    std::vector<std::unique_ptr<QProcess>> senders;
    for (int i = 0; i < 30; ++i) {
        auto& sender = senders.emplace_back(std::make_unique<QProcess>());
        sender->start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--type=method_call"),
                       QStringLiteral("--dest=org.tellora.Tellora"), QStringLiteral("/org/tellora/Tellora"),
                       QStringLiteral("org.tellora.Tellora.SayTime")});
    }
    for (const auto& sender : senders) {
        QVERIFY(sender->waitForFinished(60000));
        QCOMPARE(sender->exitCode(), 0);
    }
    QVERIFY2(waitFor([&recorder] { return soundHasEnded(recorder, 3.0); }, 240000), "the time was not spoken");

    double oneAnnouncement = 0;
    for (int n : femaleTwelveHourClips(asked)) {
        const std::optional<MonoSound> clip = committedClip(n);
        QVERIFY2(clip, qPrintable(QStringLiteral("clip %1 cannot be read").arg(n)));
        oneAnnouncement += clip->seconds();
    }
    const double heard = soundSpan(recorder.peek()).seconds(kRate);
    const QString what = QStringLiteral("%1 s of speech heard, one announcement is %2 s").arg(heard).arg(oneAnnouncement);
    qInfo("%s", qPrintable(what));
    QVERIFY2(heard > 0.5 * oneAnnouncement && heard < 2.5 * oneAnnouncement, qPrintable(what));
    terminate(running);
    QVERIFY(running.waitForExit());
}

// A QCoreApplication is enough, since the windows belong to the tellora processes and are only
// looked at through xdotool.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
