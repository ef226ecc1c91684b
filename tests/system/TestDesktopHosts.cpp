#include "system/SystemHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The program on the notification areas users have, each on a display and session bus of its own
// so the shared test desktop keeps its XEmbed tray: Xfce's panel with its status tray plugin (a
// StatusNotifierItem host that draws the menu itself), no notification area at all, and trays
// that only come after the program has started.
class TestDesktopHosts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void panelDrawsTheMenu_data();
    void panelDrawsTheMenu();
    void noNotificationAreaSaysWhatToInstall_data();
    void noNotificationAreaSaysWhatToInstall();
    void endingDuringTheWait();
    void watcherComingDuringTheWaitIsUsed();
    void xembedTrayComingDuringTheWaitIsUsed();
    void hostThatAsksForTheMenuGetsIt();
    void readmeNamesWhatToInstall();
};

namespace {

bool installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// An Xvfb display of the test's own, with no tray on it.
class PrivateDisplay
{
public:
    ~PrivateDisplay()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(10000)) {
                m_xvfb.kill();
                m_xvfb.waitForFinished();
            }
        }
    }

    bool start()
    {
        for (int n = 300; n < 400; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n);
            m_xvfb.start(QStringLiteral("Xvfb"), {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp")});
            if (!m_xvfb.waitForStarted(10000))
                return false;
            // Another display may have taken the number meanwhile: then Xvfb ends and the next is tried.
            if (waitFor([this] { return m_xvfb.state() != QProcess::Running || run(QStringLiteral("xdpyinfo"), {}).contains(QStringLiteral("screen #0")); }) &&
                m_xvfb.state() == QProcess::Running)
                return true;
            m_xvfb.waitForFinished(10000);
        }
        return false;
    }

    QString name() const { return m_name; }

    // A tool run on this display; its standard output.
    QString run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_name);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QString xdotool(const QStringList& arguments) const { return run(QStringLiteral("xdotool"), arguments); }

    QList<qulonglong> visibleWindows(const QString& what, const QString& pattern) const
    {
        QList<qulonglong> ids;
        for (const QString& id : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), what, pattern})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            ids.append(id.toULongLong());
        return ids;
    }
    QList<qulonglong> visibleWindows() const { return visibleWindows(QStringLiteral("--class"), QStringLiteral(".")); }
    qulonglong windowTitled(const QString& title) const
    {
        const QList<qulonglong> ids = visibleWindows(QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$'));
        return ids.isEmpty() ? 0 : ids.first();
    }

    QRect geometry(qulonglong window) const
    {
        const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
        auto value = [&shell](const char* name) {
            return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell).captured(1).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    void click(QPoint at, int button) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QString::number(button)});
    }

    // Gives the window the keyboard (there is no window manager) and presses key.
    void keyTo(qulonglong window, const QString& key) const
    {
        xdotool({QStringLiteral("windowfocus"), QString::number(window)});
        xdotool({QStringLiteral("key"), key});
    }

    // For people to look at, into the folder named by TELLORA_SHOTS_DIR when it is set.
    void saveScreenshot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TELLORA_SHOTS_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            screenshot().save(QDir(folder).filePath(name));
    }

    QImage screenshot() const
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }

private:
    QString m_name;
    QProcess m_xvfb;
};

// A private session bus (dbus-run-session), kept while its shell reads its input. Services it
// starts on demand (Xfce's settings daemon) get the environment it was started with.
class SessionBus
{
public:
    ~SessionBus()
    {
        m_process.closeWriteChannel();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(15000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool start(const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         QStringLiteral("echo \"BUS $DBUS_SESSION_BUS_ADDRESS\"; exec cat >/dev/null")});
        if (!m_process.waitForStarted(10000))
            return false;
        waitFor([this] {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("BUS (\\S+)\n")).match(m_output);
            if (m.hasMatch())
                m_address = m.captured(1);
            return !m_address.isEmpty();
        });
        return !m_address.isEmpty();
    }

    QString address() const { return m_address; }

    // dbus-send on this bus; its printed reply.
    QString send(const QString& destination, const QString& path, const QString& method, const QStringList& arguments = {}) const
    {
        return runTool(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--bus=") + m_address,
                                                                QStringLiteral("--print-reply"),
                                                                QStringLiteral("--dest=") + destination, path, method} +
                                                        arguments);
    }

    bool owned(const QString& name) const
    {
        return send(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), {QStringLiteral("string:") + name})
            .contains(QStringLiteral("boolean true"));
    }

    QString property(const QString& destination, const QString& path, const QString& interface, const QString& name) const
    {
        return send(destination, path, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {QStringLiteral("string:") + interface, QStringLiteral("string:") + name});
    }

    // The items a StatusNotifierWatcher on this bus holds, as "<service>/<path>" or a service name.
    QStringList registeredItems() const
    {
        const QString reply = property(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.kde.StatusNotifierWatcher"),
                                       QStringLiteral("RegisteredStatusNotifierItems"));
        QStringList items;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("string \"([^\"]+)\"")).globalMatch(reply);
        while (it.hasNext())
            items.append(it.next().captured(1));
        return items;
    }

private:
    QProcess m_process;
    QString m_output;
    QString m_address;
};

// The tests' StatusNotifierWatcher on a given bus; it reports each item it is told of.
class Watcher
{
public:
    ~Watcher() { stop(); }

    bool start(const QString& busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(TELLORA_SNI_WATCHER));
        return m_process.waitForStarted(10000) && waitForLine(QStringLiteral("READY"));
    }

    void stop()
    {
        m_process.closeWriteChannel();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool waitForLine(const QString& prefix, int limitMs = 30000)
    {
        return waitFor(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_output.contains(QLatin1Char('\n') + prefix) || m_output.startsWith(prefix);
            },
            limitMs);
    }

private:
    QProcess m_process;
    QString m_output;
};

// A program of the desktop (panel, tray), ended with the object.
class HostProgram
{
public:
    ~HostProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setProcessEnvironment(env);
        m_process.start(program, arguments);
        return m_process.waitForStarted(10000);
    }

private:
    QProcess m_process;
};

// A panel with its notification area alone, configured in a private folder.
bool writePanelConfiguration(const QString& configHome, const QString& file, const QByteArray& text)
{
    const QString path = configHome + QLatin1Char('/') + file;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.flush();
}

// Xfce's settings daemon reads the panel from here; it is started on demand by the session bus.
const char* const kXfcePanel = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

const char* const kLxqtPanel = R"([General]
__userfile__=true

[panel1]
plugins=statusnotifier
position=Top
panelSize=32
desktop=0

[statusnotifier]
type=statusnotifier
)";

// The bounding box of the pixels that differ between two pictures of the same size.
QRect changedArea(const QImage& before, const QImage& after)
{
    if (before.size() != after.size())
        return {};
    QRect area;
    for (int y = 0; y < before.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x)
            if (a[x] != b[x])
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

// The value of a menu item property in a printed GetLayout reply, for the item with that label.
QString layoutProperty(const QString& layout, const QString& label, const QString& property)
{
    // Each item is printed as a struct: its id, a dictionary of properties, its children.
    const qsizetype at = layout.indexOf(QStringLiteral("string \"%1\"").arg(label));
    if (at < 0)
        return {};
    const qsizetype start = layout.lastIndexOf(QStringLiteral("struct {"), at);
    const qsizetype end = layout.indexOf(QStringLiteral("struct {"), at);
    const QString item = layout.mid(start, end < 0 ? -1 : end - start);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("string \"%1\"\\s*variant\\s+(?:int32|string) \"?([^\"\\s]*)").arg(property))
            .match(item);
    return m.captured(1);
}

QProcessEnvironment desktopEnvironment(const PrivateDisplay& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("SESSION_MANAGER"));
    return env;
}

// Presses Return on the program's message box until the program ends.
bool dismissMessageBox(const PrivateDisplay& display, TelloraUnderTest& tellora)
{
    return waitFor(
        [&] {
            if (const qulonglong box = display.windowTitled(QStringLiteral("Tellora")))
                display.keyTo(box, QStringLiteral("Return"));
            return tellora.waitForExit(1000);
        },
        60000);
}

} // namespace

void TestDesktopHosts::init()
{
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo", "dbus-run-session", "dbus-send"})
        if (!installed(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
}

void TestDesktopHosts::panelDrawsTheMenu_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("shotName");
    QTest::newRow("Xfce panel, status tray plugin")
        << "xfce4-panel" << QStringList{QStringLiteral("--disable-wm-check")}
        << "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" << QByteArray(kXfcePanel) << "xfce-panel";
    QTest::newRow("LXQt panel, status notifier plugin")
        << "lxqt-panel" << QStringList{} << "lxqt/panel.conf" << QByteArray(kLxqtPanel) << "lxqt-panel";
}

void TestDesktopHosts::panelDrawsTheMenu()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, configFile);
    QFETCH(QByteArray, config);
    QFETCH(QString, shotName);
    if (QStandardPaths::findExecutable(program).isEmpty() || !installed("import"))
        QSKIP(qPrintable(program + QStringLiteral(" or ImageMagick is not installed")));
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    QVERIFY(writePanelConfiguration(home.filePath(QStringLiteral("config")), configFile, config));
    const QProcessEnvironment env = desktopEnvironment(display, home.path());
    SessionBus bus;
    QVERIFY2(bus.start(env), "the private session bus did not start");
    QProcessEnvironment panelEnv = env;
    panelEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    HostProgram panel;
    QVERIFY(panel.start(program, arguments, panelEnv));
    // The panel's notification area is its StatusNotifierWatcher and host.
    QVERIFY2(waitFor([&] { return bus.owned(QStringLiteral("org.kde.StatusNotifierWatcher")); }, 60000),
             "the panel's notification area did not come up");
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("600")});
    QImage before;
    QVERIFY(waitFor([&] {
        const QImage shot = display.screenshot();
        const bool steady = !shot.isNull() && shot == before;
        before = shot;
        return steady;
    }));

    TelloraUnderTest tellora;
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(),
                           QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    QVERIFY2(waitFor([&] { return !bus.registeredItems().isEmpty(); }), "the icon did not register with the panel");
    const QString item = bus.registeredItems().first();
    const QString service = item.section(QLatin1Char('/'), 0, 0);
    const QString menuPath = QRegularExpression(QStringLiteral("object path \"([^\"]+)\""))
                                 .match(bus.property(service, QStringLiteral("/StatusNotifierItem"),
                                                     QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")))
                                 .captured(1);
    QVERIFY2(!menuPath.isEmpty() && menuPath != QStringLiteral("/NO_DBUSMENU"), qPrintable(menuPath));
    auto layout = [&] {
        return bus.send(service, menuPath, QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                        {QStringLiteral("int32:0"), QStringLiteral("int32:-1"), QStringLiteral("array:string:")});
    };
    // What the panel draws: Mute as a check item, the access keys in DBusMenu's form.
    QCOMPARE(layoutProperty(layout(), QStringLiteral("_Mute"), QStringLiteral("toggle-type")), QStringLiteral("checkmark"));
    QCOMPARE(layoutProperty(layout(), QStringLiteral("_Mute"), QStringLiteral("toggle-state")), QStringLiteral("0"));

    // The icon is where the panel's picture changed.
    QRect icon;
    QVERIFY2(waitFor([&] {
        icon = changedArea(before, display.screenshot());
        return icon.isValid() && icon.width() >= 8 && icon.height() >= 8;
    }), "the icon never showed in the panel");
    display.saveScreenshot(shotName + QStringLiteral("-icon.png"));

    // A right click opens the panel's own menu window; the program shows none of its own.
    const QList<qulonglong> desktop = display.visibleWindows();
    auto openMenu = [&]() -> QRect {
        qulonglong menu = 0;
        const auto menuShown = [&] {
            for (qulonglong w : display.visibleWindows())
                if (!desktop.contains(w) && display.geometry(w).height() > 40)
                    menu = w;
            return menu != 0;
        };
        // A menu that comes after the wait of one try is not clicked away by the next one.
        waitFor([&] {
            if (menuShown())
                return true;
            display.click(icon.center(), 3);
            return waitFor(menuShown, 5000);
        }, 30000);
        return menu ? display.geometry(menu) : QRect();
    };
    auto menuClosed = [&] {
        return waitFor([&] {
            for (qulonglong w : display.visibleWindows())
                if (!desktop.contains(w) && display.geometry(w).height() > 40)
                    return false;
            return true;
        });
    };
    // The four items, one above the other.
    auto itemCentre = [](const QRect& menu, int index) {
        return QPoint(menu.center().x(), menu.top() + menu.height() * (2 * index + 1) / 8);
    };

    QRect menu = openMenu();
    QVERIFY2(menu.isValid(), "no menu opened on the right click");
    QVERIFY2(display.visibleWindows(QStringLiteral("--classname"), QStringLiteral("tellora")).isEmpty(),
             "the program showed a menu of its own as well");
    display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(menuClosed());

    // First item: Mute, whose check mark the panel reads.
    menu = openMenu();
    QVERIFY(menu.isValid());
    display.click(itemCentre(menu, 0), 1);
    QVERIFY2(waitFor([&] { return layoutProperty(layout(), QStringLiteral("_Mute"), QStringLiteral("toggle-state")) == QStringLiteral("1"); }),
             "Mute did not take its check mark");
    QVERIFY(menuClosed());

    // Second item: Properties..., then its access key P.
    menu = openMenu();
    QVERIFY(menu.isValid());
    display.click(itemCentre(menu, 1), 1);
    QVERIFY2(waitFor([&] { return display.windowTitled(QStringLiteral("Tellora Properties")) != 0; }),
             "Properties... did not open the dialog");
    display.saveScreenshot(shotName + QStringLiteral("-properties.png"));
    QVERIFY(waitFor([&] {
        if (const qulonglong dialog = display.windowTitled(QStringLiteral("Tellora Properties")))
            display.keyTo(dialog, QStringLiteral("Escape"));
        return waitFor([&] { return display.windowTitled(QStringLiteral("Tellora Properties")) == 0; }, 2000);
    }));
    menu = openMenu();
    QVERIFY(menu.isValid());
    display.xdotool({QStringLiteral("key"), QStringLiteral("p")});
    QVERIFY2(waitFor([&] { return display.windowTitled(QStringLiteral("Tellora Properties")) != 0; }),
             "the access key P did not open the dialog");
    QVERIFY(waitFor([&] {
        if (const qulonglong dialog = display.windowTitled(QStringLiteral("Tellora Properties")))
            display.keyTo(dialog, QStringLiteral("Escape"));
        return waitFor([&] { return display.windowTitled(QStringLiteral("Tellora Properties")) == 0; }, 2000);
    }));

    // Third item: About...
    menu = openMenu();
    QVERIFY(menu.isValid());
    display.click(itemCentre(menu, 2), 1);
    QVERIFY2(waitFor([&] { return display.windowTitled(QStringLiteral("About Tellora")) != 0; }),
             "About... did not open the About window");
    QVERIFY(waitFor([&] {
        if (const qulonglong about = display.windowTitled(QStringLiteral("About Tellora")))
            display.keyTo(about, QStringLiteral("Escape"));
        return waitFor([&] { return display.windowTitled(QStringLiteral("About Tellora")) == 0; }, 2000);
    }));

    // Last item: Exit Tellora ends the program cleanly, and the icon leaves the panel.
    menu = openMenu();
    QVERIFY(menu.isValid());
    display.click(itemCentre(menu, 3), 1);
    QVERIFY2(tellora.waitForExit(30000), "Exit Tellora did not end the program");
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(waitFor([&] { return bus.registeredItems().isEmpty(); }));
}

void TestDesktopHosts::noNotificationAreaSaysWhatToInstall_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("atLogin");
    QTest::newRow("started by hand") << QStringList{} << false;
    QTest::newRow("started at login") << QStringList{QStringLiteral("--autostart")} << true;
}

void TestDesktopHosts::noNotificationAreaSaysWhatToInstall()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, atLogin);
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    SessionBus bus;
    QVERIFY(bus.start(desktopEnvironment(display, home.path())));
    TelloraUnderTest tellora;
    tellora.process().setArguments(arguments);
    QElapsedTimer started;
    started.start();
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(),
                           QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    // At login a panel that is late gets a while before the program gives up on it; by hand it
    // is told at once. The message goes to the error output as well, just before its box opens
    // (the splash window shares its title).
    QVERIFY2(waitFor([&] { return tellora.standardError().contains(QStringLiteral("no notification area")); }, 90000),
             "the program did not give up on the notification area");
    qInfo("gave up after %lld ms", started.elapsed());
    if (atLogin)
        QVERIFY2(started.elapsed() >= 5000, qPrintable(QStringLiteral("it gave up after %1 ms").arg(started.elapsed())));
    QVERIFY2(waitFor([&] { return display.windowTitled(QStringLiteral("Tellora")) != 0; }), "no message box came");
    display.saveScreenshot(QStringLiteral("no-notification-area.png"));
    QVERIFY(dismissMessageBox(display, tellora));
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 1);
    // What to install, as the README's table says it.
    const QString said = tellora.standardError();
    QVERIFY2(said.contains(QStringLiteral("gnome-shell-extension-appindicator")), qPrintable(said));
    QFile readme(QStringLiteral(TELLORA_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(readme.readAll()).contains(QStringLiteral("| GNOME")));
}

// A logout while the program still waits for a panel ends it at once, cleanly and without a box.
void TestDesktopHosts::endingDuringTheWait()
{
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    SessionBus bus;
    QVERIFY(bus.start(desktopEnvironment(display, home.path())));
    TelloraUnderTest tellora;
    // Started by the session at login, when the panel may come late.
    tellora.process().setArguments({QStringLiteral("--autostart")});
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(),
                           QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    QVERIFY(!tellora.waitForExit(2000));
    QElapsedTimer asked;
    asked.start();
    tellora.process().terminate();
    // Well inside the wait's own length, so only the request can have ended it.
    QVERIFY2(tellora.waitForExit(5000), "SIGTERM did not end the program while it waited for a panel");
    qInfo("ended %lld ms after SIGTERM, while waiting for a notification area", asked.elapsed());
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QCOMPARE(display.windowTitled(QStringLiteral("Tellora")), 0ull);
    QVERIFY(!tellora.standardError().contains(QStringLiteral("no notification area")));
}

void TestDesktopHosts::watcherComingDuringTheWaitIsUsed()
{
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    SessionBus bus;
    QVERIFY(bus.start(desktopEnvironment(display, home.path())));
    TelloraUnderTest tellora;
    // Started by the session at login, when the panel may come late.
    tellora.process().setArguments({QStringLiteral("--autostart")});
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(),
                           QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    // The program is waiting: no tray yet, no message either.
    QVERIFY(!tellora.waitForExit(2000));
    QCOMPARE(tellora.standardError(), QString());

    auto first = std::make_unique<Watcher>();
    QVERIFY(first->start(bus.address()));
    QVERIFY2(first->waitForLine(QStringLiteral("ITEM "), 60000), "the icon did not register with the late watcher");

    // A watcher that comes back (the panel restarted) is told of the icon again.
    first.reset();
    QVERIFY(waitFor([&] { return !bus.owned(QStringLiteral("org.kde.StatusNotifierWatcher")); }));
    Watcher second;
    QVERIFY(second.start(bus.address()));
    QVERIFY2(second.waitForLine(QStringLiteral("ITEM "), 60000), "the icon did not register again with the new watcher");

    QCOMPARE(tellora.process().state(), QProcess::Running);
    QCOMPARE(tellora.standardError(), QString());
    tellora.process().terminate();
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitCode(), 0);
}

void TestDesktopHosts::xembedTrayComingDuringTheWaitIsUsed()
{
    if (!installed("trayer"))
        QSKIP("trayer is not installed");
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    TelloraUnderTest tellora;
    // No session bus at all: only an XEmbed tray can take the icon.
    // Started by the session at login, when the panel may come late.
    tellora.process().setArguments({QStringLiteral("--autostart")});
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(), QStringLiteral("DBUS_SESSION_BUS_ADDRESS=")}));
    QVERIFY(!tellora.waitForExit(2000));
    HostProgram trayer;
    QVERIFY(trayer.start(QStringLiteral("trayer"),
                         {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
                          QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                          QStringLiteral("28"), QStringLiteral("--SetDockType"), QStringLiteral("true")},
                         desktopEnvironment(display, home.path())));
    // Qt may replace the icon's window as the tray takes it, so the icon is found anew at each look.
    const auto dockedIcon = [&] {
        qulonglong icon = 0;
        for (qulonglong w : display.visibleWindows(QStringLiteral("--classname"), QStringLiteral("tellora")))
            if (display.geometry(w).width() <= 64)
                icon = w;
        return icon;
    };
    QVERIFY2(waitFor([&] { return dockedIcon() != 0; }, 60000), "the icon did not dock in the late tray");

    // Qt pops the attached menu up itself; its access key E ends the program. The icon may still
    // be moving into its place in the tray, so it is looked up at each try.
    // A menu that comes after the wait of one try is not clicked away by the next one.
    const auto menuShown = [&] {
        return display.visibleWindows(QStringLiteral("--classname"), QStringLiteral("tellora")).size() > 1;
    };
    QVERIFY(waitFor([&] {
        if (menuShown())
            return true;
        if (const qulonglong icon = dockedIcon())
            display.click(display.geometry(icon).center(), 3);
        return waitFor(menuShown, 5000);
    }));
    QVERIFY2(waitFor([&] {
        display.xdotool({QStringLiteral("key"), QStringLiteral("e")});
        return tellora.waitForExit(1000);
    }), "Exit from the menu did not end the program");
    QCOMPARE(tellora.process().exitCode(), 0);
}

void TestDesktopHosts::hostThatAsksForTheMenuGetsIt()
{
    // A host that does not draw the DBusMenu calls ContextMenu on a right click: then the
    // program pops the menu up itself, at the pointer on X11.
    QTemporaryDir home;
    PrivateDisplay display;
    QVERIFY2(display.start(), "no private display");
    SessionBus bus;
    QVERIFY(bus.start(desktopEnvironment(display, home.path())));
    Watcher watcher;
    QVERIFY(watcher.start(bus.address()));
    TelloraUnderTest tellora;
    QVERIFY(tellora.start({QStringLiteral("DISPLAY=") + display.name(),
                           QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + bus.address()}));
    QVERIFY(waitFor([&] { return !bus.registeredItems().isEmpty(); }));
    const QString service = bus.registeredItems().first().section(QLatin1Char('/'), 0, 0);
    const QPoint pointer(700, 500);
    display.xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())});

    auto menu = [&] {
        for (qulonglong w : display.visibleWindows(QStringLiteral("--classname"), QStringLiteral("tellora")))
            if (display.geometry(w).topLeft() == pointer)
                return w;
        return 0ull;
    };
    QVERIFY2(waitFor([&] {
        // A menu that comes after the wait of one try is not asked for a second time.
        if (menu() != 0)
            return true;
        bus.send(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem.ContextMenu"),
                 {QStringLiteral("int32:%1").arg(pointer.x()), QStringLiteral("int32:%1").arg(pointer.y())});
        return waitFor([&] { return menu() != 0; }, 3000);
    }), "the program did not show its menu at the pointer");
    QCOMPARE(display.visibleWindows(QStringLiteral("--classname"), QStringLiteral("tellora")).size(), 1);
    // The menu holds the keyboard: E is "&Exit Tellora".
    QVERIFY2(waitFor([&] {
        display.xdotool({QStringLiteral("key"), QStringLiteral("e")});
        return tellora.waitForExit(1000);
    }), "Exit from the menu did not end the program");
    QCOMPARE(tellora.process().exitCode(), 0);
}

void TestDesktopHosts::readmeNamesWhatToInstall()
{
    // The desktop table of the README says what the tests above found.
    QFile readme(QStringLiteral(TELLORA_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    auto row = [&lines](const QString& desktop) {
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("| ") + desktop))
                return line;
        return QString();
    };
    QVERIFY2(row(QStringLiteral("GNOME")).contains(QStringLiteral("gnome-shell-extension-appindicator")),
             qPrintable(row(QStringLiteral("GNOME"))));
    QVERIFY2(row(QStringLiteral("Xfce")).contains(QStringLiteral("xfce4-panel")), qPrintable(row(QStringLiteral("Xfce"))));
    QVERIFY2(row(QStringLiteral("Xfce")).contains(QStringLiteral("nothing")), qPrintable(row(QStringLiteral("Xfce"))));
    QVERIFY2(row(QStringLiteral("LXQt")).contains(QStringLiteral("lxqt-panel")), qPrintable(row(QStringLiteral("LXQt"))));
    QVERIFY2(row(QStringLiteral("LXQt")).contains(QStringLiteral("nothing")), qPrintable(row(QStringLiteral("LXQt"))));
    QVERIFY2(row(QStringLiteral("Any X11")).contains(QStringLiteral("trayer")), qPrintable(row(QStringLiteral("Any X11"))));
    // GNOME's extension opens the menu on a click: the time is a double click away, and no tooltip.
    QVERIFY2(row(QStringLiteral("GNOME")).contains(QStringLiteral("double-click the icon to hear the time")),
             qPrintable(row(QStringLiteral("GNOME"))));
    QVERIFY2(row(QStringLiteral("GNOME")).contains(QStringLiteral("no tooltip")), qPrintable(row(QStringLiteral("GNOME"))));
    QVERIFY2(row(QStringLiteral("A Wayland")).contains(QStringLiteral("qt6-wayland")), qPrintable(row(QStringLiteral("A Wayland"))));
}

QTEST_GUILESS_MAIN(TestDesktopHosts)
#include "TestDesktopHosts.moc"
