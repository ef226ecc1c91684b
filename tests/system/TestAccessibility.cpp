#include "system/SystemHarness.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <csignal>

// The dialogs as a screen reader meets them: the real programs on a private accessibility bus,
// walked by a real AT-SPI client (tests/system/atspi-walk.py over python3-pyatspi), which also
// drives the keyboard through the alarm editor, its nested dialogs, the alarm list and the order
// wizard's pages.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyControlIsNamedAndReachable();
    void wizardPagesAreNamedAndAnnounced();
};

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// A session bus of the test's own, on which the accessibility bus is started; ended with the test.
class AccessibilityBus
{
public:
    ~AccessibilityBus()
    {
        m_bus.terminate();
        if (!m_bus.waitForFinished(10000))
            m_bus.kill();
        m_bus.waitForFinished();
    }

    // The bus's address; empty when it did not start.
    QString start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000)
            || !waitFor([this] { return m_bus.canReadLine() || m_bus.waitForReadyRead(100); }, 15000))
            return {};
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // The accessibility bus is started on demand; the program finds it at start-up.
        runTool(QStringLiteral("dbus-send"),
                {QStringLiteral("--bus=") + address, QStringLiteral("--dest=org.a11y.Bus"),
                 QStringLiteral("--print-reply"), QStringLiteral("/org/a11y/bus"),
                 QStringLiteral("org.a11y.Bus.GetAddress")});
        return address;
    }

private:
    QProcess m_bus;
};

// Runs the walk over the program named app on the bus at address; its report when it fails.
std::optional<QString> walkFails(const QString& address, const QString& app)
{
    QProcess walk;
    QProcessEnvironment walkEnvironment = QProcessEnvironment::systemEnvironment();
    walkEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    walk.setProcessEnvironment(walkEnvironment);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(kPython, {QStringLiteral(TELLORA_SOURCE_DIR "/tests/system/atspi-walk.py"), app});
    if (!walk.waitForStarted(10000))
        return QStringLiteral("the walk did not start");
    if (!walk.waitForFinished(240000)) {
        walk.kill();
        walk.waitForFinished();
        return QStringLiteral("the accessibility walk did not end: ") + QString::fromUtf8(walk.readAll());
    }
    const QString report = QString::fromUtf8(walk.readAll());
    if (walk.exitStatus() != QProcess::NormalExit || walk.exitCode() != 0)
        return report;
    if (!report.isEmpty())
        qInfo("%s", qPrintable(report));
    return std::nullopt;
}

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
    AccessibilityBus bus;
    const QString address = bus.start();
    QVERIFY2(!address.isEmpty(), "the private session bus did not start");
    const QStringList environment{QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address,
                                  QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};

    TelloraUnderTest tellora;
    QVERIFY(tellora.start(environment));
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    QVERIFY(addAlarm(tellora.databaseFile()));
    // A second start opens the Properties dialog.
    TelloraUnderTest again;
    QVERIFY(again.start(environment + QStringList{QStringLiteral("XDG_CONFIG_HOME=") + tellora.configHome(),
                                                  QStringLiteral("XDG_DATA_HOME=") + tellora.dataHome()}));
    QVERIFY(again.waitForExit());
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora Properties")) != 0; }),
             "the Properties dialog did not open");

    const std::optional<QString> failed = walkFails(address, QStringLiteral("Tellora"));
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));

    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitCode(), 0);
}

// tlorder's pages: every field named by its caption, and each page change heard with the new
// page's heading, walked forward and back with the keyboard.
void TestAccessibility::wizardPagesAreNamedAndAnnounced()
{
    AccessibilityBus bus;
    const QString address = bus.start();
    QVERIFY2(!address.isEmpty(), "the private session bus did not start");
    QProcess wizard;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    wizard.setProcessEnvironment(environment);
    wizard.setProcessChannelMode(QProcess::ForwardedChannels);
    wizard.start(QStringLiteral(TELLORA_BIN_DIR "/tlorder"), {});
    QVERIFY(wizard.waitForStarted(10000));
    auto endWizard = qScopeGuard([&wizard] {
        wizard.kill();
        wizard.waitForFinished();
    });
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora Purchase Wizard")) != 0; }),
             "the wizard did not open");

    const std::optional<QString> failed = walkFails(address, QStringLiteral("tlorder"));
    QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
}

// The test itself needs no window system, so it can start and skip even without a display.
QTEST_GUILESS_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
