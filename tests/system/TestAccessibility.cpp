/*
 * Runs the program on a session bus of its own and lets a Python script judge its dialogs: the
 * script's exit code is the verdict and its output the failure report. The order matters: the
 * accessibility bus is woken before the program starts, and the alarm is inserted once the program
 * is up. A second start on the same folders then brings up the Properties dialog, where the walk
 * begins.
 */
#include "system/SystemHarness.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

// The dialogs as a screen reader meets them: the real program on a private accessibility bus,
// walked by a real AT-SPI client (tests/system/atspi-walk.py over python3-pyatspi), which also
// drives the keyboard through the alarm editor and the alarm list.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyControlIsNamedAndReachable();
};

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

bool addAlarm(const QString& databaseFile)
{
    bool added = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            // The table must already exist, so the program has to have started on this file
            // before. The date lies far ahead, which keeps the alarm from going off during the
            // walk.
            added = query.exec(QStringLiteral(
                "INSERT INTO Alarms (Description, Message, Sound, Program, Frequency, Date, Time, Other) "
                "VALUES ('Dentist', 'Bring the card', '', '', 0, '2099-03-03', '19:05:00', "
                "'1,1,1,1,1,1,1,')"));
            if (!added)
                qWarning("%s", qPrintable(query.lastError().text()));
        }
    }
    // The inner block has ended, so the query and the connection object are gone; removing a
    // connection still in use makes Qt warn and leaves the query unusable.
    QSqlDatabase::removeDatabase(QStringLiteral("test"));
    return added;
}

} // namespace

// A QSKIP here skips the test function that would follow, so a machine without the tools reports a
// skip and not a failure.
void TestAccessibility::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        QSKIP("dbus-daemon or at-spi2-core is not installed");
    // The interpreter itself is asked whether the module loads. A missing interpreter gives a
    // negative result, which skips too.
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        QSKIP("python3-pyatspi is not installed");
}

void TestAccessibility::everyControlIsNamedAndReachable()
{
    QProcess bus;
    // Without forking, the daemon stays this child process and can be ended through it. It prints
    // its address as one line on standard output.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted(10000));
    // waitForReadyRead() fetches the output itself, and canReadLine() holds out for the complete
    // line.
    QVERIFY(waitFor([&bus] { return bus.canReadLine() || bus.waitForReadyRead(100); }, 15000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // Runs on every way out from here, failed checks included. The programs are declared later and
    // so destroyed earlier, which means they are gone before their bus ends.
    auto endBus = qScopeGuard([&bus] {
        bus.terminate();
        if (!bus.waitForFinished(10000))
            bus.kill();
        bus.waitForFinished();
    });
    // The accessibility bus is started on demand; the program finds it at start-up.
    runTool(QStringLiteral("dbus-send"),
            {QStringLiteral("--bus=") + address, QStringLiteral("--dest=org.a11y.Bus"),
             QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus.GetAddress")});
    const QStringList environment{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address,
                                  QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};

    TelloraUnderTest tellora;
    QVERIFY(tellora.start(environment));
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    QVERIFY(addAlarm(tellora.databaseFile()));
    // A second start opens the Properties dialog.
    TelloraUnderTest again;
    // These entries override the second instance's own folders, so it meets the settings and
    // database of the first. It must then exit by itself, and the dialog is looked for afterwards.
    QVERIFY(again.start(environment + QStringList{QStringLiteral("XDG_CONFIG_HOME=") + tellora.configHome(),
                                                  QStringLiteral("XDG_DATA_HOME=") + tellora.dataHome()}));
    QVERIFY(again.waitForExit());
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora Properties")) != 0; }),
             "the Properties dialog did not open");

    QProcess walk;
    QProcessEnvironment walkEnvironment = QProcessEnvironment::systemEnvironment();
    walkEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    walk.setProcessEnvironment(walkEnvironment);
    // Errors of the script, such as a Python traceback, end up in the same report as its findings.
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(kPython,
               {QStringLiteral(TELLORA_SOURCE_DIR "/tests/system/atspi-walk.py"), QStringLiteral("Tellora")});
    QVERIFY(walk.waitForStarted(10000));
    QVERIFY2(walk.waitForFinished(240000), "the accessibility walk did not end");
    const QString report = QString::fromUtf8(walk.readAll());
    // The exit code means something only after a normal end, so a crash is ruled out first.
    QVERIFY2(walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0, qPrintable(report));

    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    // SIGTERM has to lead to an orderly end with exit code 0.
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitCode(), 0);
}

// The test itself needs no window system, so it can start and skip even without a display.
QTEST_GUILESS_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
