#include "system/AlarmFile.h"
#include "system/SystemHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

// The program as a blind user meets it: a real Orca on the test desktop, speaking through a
// speech-dispatcher of its own that writes every utterance to a file (tests/system/screen-reader).
// What the user would hear is what that file holds.
class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void alarmMessageIsSpokenAsTheBoxAppears();
    void startupErrorIsSpoken();
    void listEntryIsSpokenOnFocusAndChange();
    void alarmListSaysItsCurrentAlarmOnFocus();
};

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// A private session bus with its accessibility bus, and Orca listening on it.
class ScreenReader
{
public:
    ~ScreenReader() { stop(); }

    bool start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000) ||
            !waitFor([this] { return m_bus.canReadLine() || m_bus.waitForReadyRead(100); }, 15000))
            return false;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // The accessibility bus is started on demand; Orca and the program find it at start-up.
        runTool(QStringLiteral("dbus-send"),
                {QStringLiteral("--bus=") + m_address, QStringLiteral("--dest=org.a11y.Bus"),
                 QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                 QStringLiteral("org.a11y.Bus.GetAddress")});

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_reader.setProcessEnvironment(environment);
        m_reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_reader.start(QStringLiteral(TELLORA_SOURCE_DIR "/tests/system/screen-reader"), {m_dir.path()});
        if (!m_reader.waitForStarted(10000))
            return false;
        // Orca takes a while to come up on a busy machine.
        return waitFor(
                   [this] {
                       m_readerOutput += m_reader.readAllStandardOutput();
                       return m_readerOutput.contains("ready\n") || m_reader.state() == QProcess::NotRunning;
                   },
                   180000) &&
               m_readerOutput.contains("ready\n");
    }

    void stop()
    {
        for (QProcess* process : {&m_reader, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // What the program needs to be seen by this screen reader.
    QStringList programEnvironment() const
    {
        return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_address,
                QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};
    }

    // Everything Orca has said, one utterance a line.
    QString spoken() const
    {
        QFile file(m_dir.filePath(QStringLiteral("spoken.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // What Orca has said since mark (a length of spoken()).
    QString spokenSince(qsizetype mark) const { return spoken().mid(mark); }

    // Waits until what Orca has said since mark holds text.
    bool waitToHear(qsizetype mark, const QString& text, int limitMs = 60000) const
    {
        return waitFor([&] { return spokenSince(mark).contains(text); }, limitMs);
    }

    // Orca's own record of the events it met, for a failure's message.
    QString lastOfItsLog() const
    {
        QFile file(m_dir.filePath(QStringLiteral("orca-debug.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().right(4000)) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_reader;
    QString m_address;
    QByteArray m_readerOutput;
};

QString failure(const char* what, const ScreenReader& reader, qsizetype mark = 0)
{
    return QStringLiteral("%1; Orca said:\n%2").arg(QLatin1String(what), reader.spokenSince(mark));
}

void endProgram(TelloraUnderTest& tellora)
{
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

// Presses a key in the given window, as the user would with the window in front.
void press(qulonglong window, const QString& key)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}

// A second start opens the running program's Properties dialog; *dialog is its window once Orca
// has announced it and its page tabs, which have the focus.
void openProperties(const ScreenReader& reader, const TelloraUnderTest& tellora, qulonglong* dialog)
{
    TelloraUnderTest again;
    QVERIFY(again.start(reader.programEnvironment() +
                        QStringList{QStringLiteral("XDG_CONFIG_HOME=") + tellora.configHome(),
                                    QStringLiteral("XDG_DATA_HOME=") + tellora.dataHome()}));
    QVERIFY(again.waitForExit());
    QVERIFY2(
        waitFor([dialog] { return (*dialog = windowByTitle(QStringLiteral("Tellora Properties"))) != 0; }),
        "the Properties dialog did not open");
    QVERIFY2(reader.waitToHear(0, QStringLiteral("Tellora Properties")),
             qPrintable(failure("the Properties dialog was not announced", reader)));
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(*dialog)});
    QVERIFY2(reader.waitToHear(0, QStringLiteral("page tab list")),
             qPrintable(failure("the page tabs were not announced", reader)));
}

} // namespace

void TestScreenReader::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        QSKIP("dbus-daemon or at-spi2-core is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/lib/speech-dispatcher-modules/sd_generic")))
        QSKIP("speech-dispatcher is not installed");
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import orca.orca_platform")}) != 0)
        QSKIP("orca is not installed");
}

void TestScreenReader::alarmMessageIsSpokenAsTheBoxAppears()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    ScreenReader reader;
    QVERIFY2(reader.start(), "the screen reader did not start");

    // The program's clock: a minute before the alarm, later moved to just before it.
    const QDateTime alarm(QDate::currentDate(), QTime(10, 30));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-60))));
    const QStringList environment = clock.environment() + reader.programEnvironment();
    TelloraUnderTest tellora;
    // A first start creates the alarm file; the alarm is added to it while the program is off.
    QVERIFY(tellora.start(environment));
    QVERIFY(tellora.waitForIcon());
    endProgram(tellora);
    AlarmRow row;
    row.description = QStringLiteral("Test");
    row.message = QStringLiteral("Hello from Tellora");
    row.moment = alarm;
    row.other = QStringLiteral("1,1,1,1,1,1,1,");
    QVERIFY(addAlarmRow(tellora.databaseFile(), row));

    QVERIFY(tellora.start(environment));
    QVERIFY(tellora.waitForIcon());
    const qsizetype mark = reader.spoken().size();
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-5))));
    qulonglong box = 0;
    QVERIFY2(waitFor([&box] { return (box = windowByTitle(QStringLiteral("Test Alarm"))) != 0; }, 90000),
             "the alarm's message box did not appear");
    // No key is pressed: the box announces itself, with its title and its message.
    QVERIFY2(reader.waitToHear(mark, QStringLiteral("Hello from Tellora")),
             qPrintable(failure("the alarm's message was not spoken", reader, mark) + reader.lastOfItsLog()));
    const QString heard = reader.spokenSince(mark);
    QVERIFY2(heard.contains(QStringLiteral("Test Alarm")),
             qPrintable(failure("the box's title was not spoken", reader, mark)));
    QVERIFY2(heard.indexOf(QStringLiteral("Test Alarm")) <
                 heard.indexOf(QStringLiteral("Hello from Tellora")),
             qPrintable(failure("the message was spoken before the box's title", reader, mark)));
    qInfo("Orca said as the box appeared: %s", qPrintable(heard.simplified()));

    QVERIFY2(waitFor(
                 [box] {
                     press(box, QStringLiteral("Return"));
                     return waitFor([] { return windowByTitle(QStringLiteral("Test Alarm")) == 0; }, 3000);
                 },
                 60000),
             "Return did not close the alarm's message box");
    endProgram(tellora);
}

void TestScreenReader::startupErrorIsSpoken()
{
    ScreenReader reader;
    QVERIFY2(reader.start(), "the screen reader did not start");
    TelloraUnderTest tellora;
    QVERIFY(QDir().mkpath(QFileInfo(tellora.databaseFile()).absolutePath()));
    QFile file(tellora.databaseFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();

    const qsizetype mark = reader.spoken().size();
    QVERIFY(tellora.start(reader.programEnvironment()));
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora")) != 0; }, 60000),
             "the start-up error box did not appear");
    QVERIFY2(reader.waitToHear(mark, QStringLiteral("is not an SQLite database")),
             qPrintable(failure("the reason of the start-up error was not spoken", reader, mark)));
    endProgram(tellora);
}

void TestScreenReader::listEntryIsSpokenOnFocusAndChange()
{
    ScreenReader reader;
    QVERIFY2(reader.start(), "the screen reader did not start");
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("3")}}));
    QVERIFY(tellora.start(reader.programEnvironment()));
    QVERIFY(tellora.waitForIcon());
    qulonglong dialog = 0;
    openProperties(reader, tellora, &dialog);
    if (QTest::currentTestFailed())
        return;

    // The dialog opens with the focus on its page tabs; one Tab moves it to the interval list,
    // and its label and entry are spoken.
    const QString label = QStringLiteral("Announce the time every");
    qsizetype mark = reader.spoken().size();
    press(dialog, QStringLiteral("Tab"));
    QVERIFY2(reader.waitToHear(mark, label),
             qPrintable(failure("Tab did not reach the interval list", reader)));
    // The entry, as a word of its own after the label (5, 10, 15, 30 and 60 are the entries).
    const QRegularExpression entry(QStringLiteral("\\b30\\b"));
    const auto heardAfterLabel = [&](const QRegularExpression& pattern, qsizetype from) {
        const QString heard = reader.spokenSince(from);
        return heard.indexOf(pattern, std::max<qsizetype>(0, heard.indexOf(label))) >= 0;
    };
    QVERIFY2(waitFor([&] { return heardAfterLabel(entry, mark); }),
             qPrintable(failure("the interval list's entry was not spoken on focus", reader, mark)));

    // An arrow key chooses the next entry, which is spoken.
    mark = reader.spoken().size();
    press(dialog, QStringLiteral("Down"));
    QVERIFY2(waitFor([&] {
                 return reader.spokenSince(mark).contains(QRegularExpression(QStringLiteral("\\b60\\b")));
             }),
             qPrintable(failure("the interval list's new entry was not spoken", reader, mark) +
                        reader.lastOfItsLog()));
    mark = reader.spoken().size();
    press(dialog, QStringLiteral("Up"));
    QVERIFY2(waitFor([&] { return reader.spokenSince(mark).contains(entry); }),
             qPrintable(failure("the interval list's entry was not spoken after Up", reader, mark)));
    qInfo("Orca said: %s", qPrintable(reader.spoken().simplified()));

    press(dialog, QStringLiteral("Escape"));
    QVERIFY(waitFor([] { return windowByTitle(QStringLiteral("Tellora Properties")) == 0; }));
    endProgram(tellora);
}

// Tab into the Alarms tab's list: beside the table, the alarm that Delete and Properties would act
// on is spoken.
void TestScreenReader::alarmListSaysItsCurrentAlarmOnFocus()
{
    ScreenReader reader;
    QVERIFY2(reader.start(), "the screen reader did not start");
    TelloraUnderTest tellora;
    // A first start creates the alarm file; the alarms are added while the program is off.
    QVERIFY(tellora.start(reader.programEnvironment()));
    QVERIFY(tellora.waitForIcon());
    endProgram(tellora);
    for (const QString& description : {QStringLiteral("Wake up"), QStringLiteral("Pills")}) {
        AlarmRow row;
        row.description = description;
        row.moment = QDateTime(QDate::currentDate().addDays(1), QTime(7, 30));
        QVERIFY(addAlarmRow(tellora.databaseFile(), row));
    }
    QVERIFY(tellora.start(reader.programEnvironment()));
    QVERIFY(tellora.waitForIcon());
    qulonglong dialog = 0;
    openProperties(reader, tellora, &dialog);
    if (QTest::currentTestFailed())
        return;
    qsizetype mark = reader.spoken().size();
    QVERIFY2(waitFor(
                 [&] {
                     press(dialog, QStringLiteral("ctrl+Tab"));
                     return reader.waitToHear(mark, QStringLiteral("Alarms page tab"), 5000);
                 },
                 60000),
             qPrintable(failure("Ctrl+Tab did not reach the Alarms tab", reader, mark)));
    // Tab until the list has the focus.
    mark = reader.spoken().size();
    QVERIFY2(waitFor(
                 [&] {
                     press(dialog, QStringLiteral("Tab"));
                     return reader.waitToHear(mark, QStringLiteral("table with 2 rows"), 5000);
                 },
                 60000),
             qPrintable(failure("Tab did not reach the alarm list", reader, mark)));
    const auto heardAfterTable = [&] {
        const QString heard = reader.spokenSince(mark);
        return heard.indexOf(QStringLiteral("Wake up"), heard.indexOf(QStringLiteral("table with 2 rows"))) >=
               0;
    };
    QVERIFY2(waitFor(heardAfterTable), qPrintable(failure("the current alarm was not spoken", reader, mark)));
    qInfo("Orca said: %s", qPrintable(reader.spokenSince(mark).simplified()));

    press(dialog, QStringLiteral("Escape"));
    QVERIFY(waitFor([] { return windowByTitle(QStringLiteral("Tellora Properties")) == 0; }));
    endProgram(tellora);
}

QTEST_GUILESS_MAIN(TestScreenReader)
#include "TestScreenReader.moc"
