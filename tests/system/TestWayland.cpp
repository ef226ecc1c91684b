#include "system/SystemHarness.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

// The real program in a Wayland session with no X server at all: a headless weston, whose protocol
// log shows what the program asked of the compositor (its windows, their titles and app id).
class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noNotificationAreaIsToldWithoutXwayland();
    void secondStartOpensPropertiesOnce();
    void aboutFromTheMenu();
};

namespace {

bool installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

// weston on the headless back end, in a runtime folder of its own, with its protocol log read
// through weston-debug.
class Compositor
{
public:
    ~Compositor()
    {
        endProcess(m_log);
        endProcess(m_weston);
    }

    bool start()
    {
        if (!m_runtime.isValid())
            return false;
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.remove(QStringLiteral("DISPLAY"));
        m_weston.setProcessEnvironment(env);
        m_weston.setStandardOutputFile(QProcess::nullDevice());
        m_weston.setStandardErrorFile(QProcess::nullDevice());
        // No Xwayland: a session where only Wayland clients can show anything.
        m_weston.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                                  QStringLiteral("--socket=") + kSocket,
                                                  QStringLiteral("--idle-time=0"), QStringLiteral("--use-pixman"),
                                                  QStringLiteral("--debug")});
        if (!m_weston.waitForStarted(10000) ||
            !waitFor([this] { return QFile::exists(m_runtime.filePath(kSocket)); }, 60000))
            return false;
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        m_log.setProcessEnvironment(env);
        m_log.start(QStringLiteral("weston-debug"), {QStringLiteral("proto")});
        if (!m_log.waitForStarted(10000))
            return false;
        // The log runs once it shows the compositor's own requests (its shell's surfaces).
        return waitFor([this] { return !protocol().isEmpty(); }, 60000);
    }

    // The environment a client of this compositor runs in.
    QStringList clientEnvironment() const
    {
        return {QStringLiteral("XDG_RUNTIME_DIR=") + m_runtime.path(), QStringLiteral("WAYLAND_DISPLAY=") + kSocket,
                QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("DISPLAY"),
                QStringLiteral("QT_QPA_PLATFORM")};
    }

    // For people to look at (the decorations Qt draws itself, as on GNOME): a picture of the
    // screen into the folder named by TELLORA_SHOTS_DIR, when it is set.
    void saveScreenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("TELLORA_SHOTS_DIR");
        if (folder.isEmpty() || !installed("weston-screenshooter"))
            return;
        QTemporaryDir into;
        QProcess shooter;
        QProcessEnvironment env = m_weston.processEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(into.path());
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(30000))
            endProcess(shooter);
        const QStringList shots = QDir(into.path()).entryList({QStringLiteral("*.png")});
        if (!shots.isEmpty())
            QFile::copy(into.filePath(shots.first()), folder + QLatin1Char('/') + name);
    }

    QString protocol()
    {
        m_seen += QString::fromUtf8(m_log.readAllStandardOutput());
        return m_seen;
    }

    // The titles of the top-level windows clients asked for, each with the app id its window
    // gave, in the order asked: "title|app id".
    QStringList toplevels()
    {
        QMap<QString, QString> titles;
        QMap<QString, QString> appIds;
        QStringList order;
        const QRegularExpression request(
            QStringLiteral("rq (xdg_toplevel@\\d+)\\.(set_title|set_app_id)\\(\"([^\"]*)\"\\)"));
        for (auto it = request.globalMatch(protocol()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (!order.contains(m.captured(1)))
                order.append(m.captured(1));
            (m.captured(2) == QLatin1String("set_title") ? titles : appIds)[m.captured(1)] = m.captured(3);
        }
        QStringList shown;
        for (const QString& toplevel : order)
            if (appIds.contains(toplevel)) // the compositor's own shell windows have none
                shown.append(titles.value(toplevel) + QLatin1Char('|') + appIds.value(toplevel));
        return shown;
    }

private:
    static constexpr char kSocket[] = "tellora-test";
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QProcess m_log;
    QString m_seen;
};

// A session bus with the tests' StatusNotifierWatcher on it: a notification area that needs no X.
class NotificationArea
{
public:
    ~NotificationArea()
    {
        m_watcher.closeWriteChannel();
        if (m_watcher.state() != QProcess::NotRunning && !m_watcher.waitForFinished(15000))
            endProcess(m_watcher);
        endProcess(m_bus);
    }

    bool start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return false;
        waitFor([this] { return m_bus.canReadLine() || m_bus.waitForReadyRead(100); }, 15000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        if (m_address.isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_watcher.setProcessEnvironment(env);
        m_watcher.start(QStringLiteral(TELLORA_SNI_WATCHER));
        return m_watcher.waitForStarted(10000) && waitForLine(QStringLiteral("READY"));
    }

    bool waitForLine(const QString& prefix, int limitMs = 30000)
    {
        return waitFor(
            [&] {
                m_output += QString::fromUtf8(m_watcher.readAllStandardOutput());
                return m_output.contains(QLatin1Char('\n') + prefix) || m_output.startsWith(prefix);
            },
            limitMs);
    }

    QStringList clientEnvironment() const
    {
        return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_address, QStringLiteral("NO_AT_BRIDGE=1")};
    }

    // Clicks the item of the icon's menu that has this label, as a panel that draws the menu does.
    bool clickMenuItem(const QString& label)
    {
        const QRegularExpressionMatch item = QRegularExpression(QStringLiteral("ITEM (\\S+) ")).match(m_output);
        if (!item.hasMatch())
            return false;
        const QString service = item.captured(1);
        const QString menuPath = QRegularExpression(QStringLiteral("object path \"([^\"]+)\""))
                                     .match(send(service, QStringLiteral("/StatusNotifierItem"),
                                                 QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                                 {QStringLiteral("string:org.kde.StatusNotifierItem"),
                                                  QStringLiteral("string:Menu")}))
                                     .captured(1);
        if (menuPath.isEmpty())
            return false;
        // Each item of the printed layout is a struct: its id first, then its properties.
        const QString layout = send(service, menuPath, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                                    {QStringLiteral("int32:0"), QStringLiteral("int32:-1"), QStringLiteral("array:string:")});
        const qsizetype at = layout.indexOf(QStringLiteral("string \"%1\"").arg(label));
        if (at < 0)
            return false;
        const QString id = QRegularExpression(QStringLiteral("struct \\{\\s*int32 (\\d+)"))
                               .match(layout.mid(layout.lastIndexOf(QStringLiteral("struct {"), at)))
                               .captured(1);
        return !id.isEmpty() &&
               !send(service, menuPath, QStringLiteral("com.canonical.dbusmenu.Event"),
                     {QStringLiteral("int32:") + id, QStringLiteral("string:clicked"), QStringLiteral("variant:int32:0"),
                      QStringLiteral("uint32:0")})
                    .isNull();
    }

private:
    QString send(const QString& service, const QString& path, const QString& method, const QStringList& arguments) const
    {
        return runTool(QStringLiteral("dbus-send"),
                       QStringList{QStringLiteral("--bus=") + m_address, QStringLiteral("--print-reply"),
                                   QStringLiteral("--dest=") + service, path, method} + arguments);
    }

    QProcess m_bus;
    QProcess m_watcher;
    QString m_address;
    QString m_output;
};

} // namespace

void TestWayland::init()
{
    for (const char* tool : {"weston", "weston-debug", "dbus-daemon"})
        if (!installed(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms/libqwayland-generic.so")))
        QSKIP("Qt's Wayland platform plugin is not installed (package qt6-wayland)");
}

void TestWayland::noNotificationAreaIsToldWithoutXwayland()
{
    Compositor compositor;
    QVERIFY2(compositor.start(), "weston did not start");
    TelloraUnderTest tellora;
    QVERIFY(tellora.start(compositor.clientEnvironment() + QStringList{QStringLiteral("DBUS_SESSION_BUS_ADDRESS")}));
    // Started by hand: told at once, on the error output and in a box on the compositor.
    QVERIFY2(waitFor([&] { return tellora.standardError().contains(QStringLiteral("no notification area")); }, 90000),
             qPrintable(tellora.standardError()));
    QVERIFY2(waitFor([&] { return compositor.toplevels().contains(QStringLiteral("Tellora|tellora")); }),
             qPrintable(compositor.toplevels().join(QLatin1Char('\n'))));
    compositor.saveScreenshot(QStringLiteral("wayland-no-notification-area.png"));
    QCOMPARE(tellora.process().state(), QProcess::Running);
    // A logout while the box is open ends the program cleanly.
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
}

void TestWayland::secondStartOpensPropertiesOnce()
{
    Compositor compositor;
    QVERIFY2(compositor.start(), "weston did not start");
    NotificationArea area;
    QVERIFY2(area.start(), "the private notification area did not start");
    TelloraUnderTest running;
    QVERIFY(running.start(compositor.clientEnvironment() + area.clientEnvironment()));
    QVERIFY2(area.waitForLine(QStringLiteral("ITEM "), 60000), "the icon did not register with the watcher");

    // Started again from a launcher that hands over an activation token, twice: one Properties
    // window, with the program's app id so the shell shows its icon. (This weston has no
    // xdg-activation, so that the token raises the window is not seen here.)
    TelloraUnderTest second;
    const QStringList launched = compositor.clientEnvironment() + area.clientEnvironment() +
                                 QStringList{QStringLiteral("XDG_ACTIVATION_TOKEN=launcher-token-2"),
                                             QStringLiteral("XDG_CONFIG_HOME=") + running.configHome(),
                                             QStringLiteral("XDG_DATA_HOME=") + running.dataHome()};
    QVERIFY(second.start(launched));
    QVERIFY(second.waitForExit(120000));
    QCOMPARE(second.process().exitCode(), 0);
    const QString properties = QStringLiteral("Tellora Properties|tellora");
    QVERIFY2(waitFor([&] { return compositor.toplevels().contains(properties); }),
             qPrintable(compositor.toplevels().join(QLatin1Char('\n'))));
    compositor.saveScreenshot(QStringLiteral("wayland-properties.png"));
    TelloraUnderTest third;
    QVERIFY(third.start(launched));
    QVERIFY(third.waitForExit(120000));
    QCOMPARE(third.process().exitCode(), 0);
    QCOMPARE(third.standardError(), QString());
    // A later command is answered once the request before it has been carried out.
    TelloraUnderTest asking;
    asking.process().setArguments({QStringLiteral("--next-alarm")});
    QVERIFY(asking.start(launched));
    QVERIFY(asking.waitForExit(120000));
    QTest::qWait(500);
    QCOMPARE(compositor.toplevels().count(properties), 1);
    QCOMPARE(running.process().state(), QProcess::Running);
    ::kill(static_cast<pid_t>(running.process().processId()), SIGTERM);
    QVERIFY(running.waitForExit());
    QCOMPARE(running.process().exitCode(), 0);
}

void TestWayland::aboutFromTheMenu()
{
    Compositor compositor;
    QVERIFY2(compositor.start(), "weston did not start");
    NotificationArea area;
    QVERIFY2(area.start(), "the private notification area did not start");
    TelloraUnderTest running;
    QVERIFY(running.start(compositor.clientEnvironment() + area.clientEnvironment()));
    QVERIFY2(area.waitForLine(QStringLiteral("ITEM "), 60000), "the icon did not register with the watcher");
    // The menu may still be on its way to the bus: asked again until the item is there.
    QVERIFY2(waitFor([&] { return area.clickMenuItem(QStringLiteral("_About...")); }), "no About item in the menu");
    QVERIFY2(waitFor([&] { return compositor.toplevels().contains(QStringLiteral("About Tellora|tellora")); }),
             qPrintable(compositor.toplevels().join(QLatin1Char('\n'))));
    compositor.saveScreenshot(QStringLiteral("wayland-about.png"));
    ::kill(static_cast<pid_t>(running.process().processId()), SIGTERM);
    QVERIFY(running.waitForExit());
    QCOMPARE(running.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestWayland)
#include "TestWayland.moc"
