#include "system/Announcements.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

// The other tray protocol: on a desktop with a StatusNotifierWatcher the icon is a D-Bus
// StatusNotifierItem. A host reads its tooltip and activates it over the bus, as a panel does.
class TestStatusNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tooltipAndActivateOverDBus();
};

namespace {

// A private session bus with the tests' watcher on it, ended with the object.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        // The watcher ends at the end of its input; dbus-run-session then ends the bus and itself.
        m_process.closeWriteChannel();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(15000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start()
    {
        m_process.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral(TELLORA_SNI_WATCHER)});
        return m_process.waitForStarted(10000) && waitForLine(QStringLiteral("READY")).has_value();
    }

    // The first output line starting with prefix, without the prefix.
    std::optional<QString> waitForLine(const QString& prefix, int limitMs = 30000)
    {
        std::optional<QString> found;
        waitFor(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                for (const QString& line : m_output.split(QLatin1Char('\n'))) {
                    if (line.startsWith(prefix) && m_output.contains(line + QLatin1Char('\n'))) {
                        found = line.mid(prefix.size()).trimmed();
                        return true;
                    }
                }
                return false;
            },
            limitMs);
        return found;
    }

    QString address() { return waitForLine(QStringLiteral("BUS ")).value_or(QString()); }

    // dbus-send on this bus; its printed reply.
    QString send(const QStringList& arguments)
    {
        return runTool(QStringLiteral("dbus-send"),
                       QStringList{QStringLiteral("--bus=") + address(), QStringLiteral("--print-reply")} + arguments);
    }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

void TestStatusNotifier::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        QSKIP("dbus-run-session and dbus-send are not installed");
}

void TestStatusNotifier::tooltipAndActivateOverDBus()
{
    PrivateBus bus;
    QVERIFY2(bus.start(), "the private session bus with its watcher did not start");
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), femaleTwelveHour(4)));
    QVERIFY(tellora.start({QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    const std::optional<QString> item = bus.waitForLine(QStringLiteral("ITEM "));
    QVERIFY2(item, "the icon did not register as a StatusNotifierItem");
    // "ITEM <sender> <service or object path>"
    const QStringList parts = item->split(QLatin1Char(' '));
    QCOMPARE(parts.size(), 2);
    const QString service = parts[1].startsWith(QLatin1Char('/')) ? parts[0] : parts[1];
    const QString path = parts[1].startsWith(QLatin1Char('/')) ? parts[1] : QStringLiteral("/StatusNotifierItem");
    // With a watcher there, no XEmbed icon is docked.
    QCOMPARE(tellora.iconWindow(), 0ull);

    // The tooltip's title is the date in the Long Date form, e.g. "Tuesday, 22 December 2026".
    const QString reply = bus.send({QStringLiteral("--dest=") + service, path,
                                    QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                    QStringLiteral("string:org.kde.StatusNotifierItem"), QStringLiteral("string:ToolTip")});
    QStringList strings;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("string \"([^\"]*)\"")).globalMatch(reply);
    while (it.hasNext())
        strings.append(it.next().captured(1));
    const QString today = QDate::currentDate().toString(QStringLiteral("dddd, d MMMM yyyy"));
    QVERIFY2(strings.contains(today), qPrintable(QStringLiteral("expected %1 in the ToolTip property:\n%2").arg(today, reply)));

    // Activate is the panel's left click: the time is spoken.
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    const QTime activated = QTime::currentTime();
    bus.send({QStringLiteral("--dest=") + service, path, QStringLiteral("org.kde.StatusNotifierItem.Activate"),
              QStringLiteral("int32:0"), QStringLiteral("int32:0")});
    waitFor([&recorder] { return soundHasEnded(recorder, 1.5); }, 60000);
    verifyAnnouncement(recorder.stop(), femaleTwelveHourClips(activated));

    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestStatusNotifier)
#include "TestStatusNotifier.moc"
