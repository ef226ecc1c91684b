#include "system/SystemHarness.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

QString xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

QRect windowGeometry(qulonglong id)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(id)});
    auto value = [&shell](const char* name) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

// Right-clicks the icon until the tray menu is open (a click can be lost while windows come and go).
bool openMenu(TelloraUnderTest& tellora, const QList<qulonglong>& known)
{
    return waitFor(
        [&] {
            if (otherWindow(tellora, known) != 0)
                return true;
            tellora.clickIcon(3);
            return waitFor([&] { return otherWindow(tellora, known) != 0; }, 3000);
        },
        30000);
}

// Chooses an item of the open tray menu by its access letter, until the menu has gone.
bool chooseFromMenu(TelloraUnderTest& tellora, const QString& letter)
{
    return waitFor(
        [&] {
            if (tellora.menuWindow() == 0)
                return false;
            xdotool({QStringLiteral("key"), letter});
            return true;
        },
        30000);
}

} // namespace

// The real program on the private desktop: the tray menu, the Properties dialog, Exit.
class TestPropertiesOnDesktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void menuOpensCentredPropertiesAndExitRemovesIcon();
};

void TestPropertiesOnDesktop::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestPropertiesOnDesktop::menuOpensCentredPropertiesAndExitRemovesIcon()
{
    TelloraUnderTest tellora;
    QVERIFY(tellora.start());
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");

    QVERIFY2(openMenu(tellora, {}), "no menu after a right click");
    saveScreenshot(QStringLiteral("tray-menu.png"));
    QVERIFY(chooseFromMenu(tellora, QStringLiteral("p")));

    qulonglong dialog = 0;
    QVERIFY2(waitFor([&] { return (dialog = windowByTitle(QStringLiteral("Tellora Properties"))) != 0; }),
             "Properties... opened no dialog");
    QVERIFY(waitFor([&] { return windowGeometry(dialog).width() >= 400; }));
    saveScreenshot(QStringLiteral("properties-on-desktop.png"));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = windowGeometry(dialog);
    const QPoint off = placed.center() - area.center();
    // A window manager's frame may shift the window by half its size at most.
    QVERIFY2(std::abs(off.x()) <= 16 && std::abs(off.y()) <= 16,
             qPrintable(QStringLiteral("dialog at %1,%2 %3x%4, work area %5,%6 %7x%8")
                            .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));

    // The dialog blocks nothing: the tray menu still opens, and Exit closes the dialog too.
    QVERIFY2(openMenu(tellora, {dialog}), "no menu while the dialog is open");
    saveScreenshot(QStringLiteral("tray-menu-over-properties.png"));
    const bool exited = waitFor(
        [&] {
            xdotool({QStringLiteral("key"), QStringLiteral("e")});
            return tellora.waitForExit(1000);
        },
        30000);
    QVERIFY2(exited, "Exit from the tray menu did not end the program");
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
    QCOMPARE(windowByTitle(QStringLiteral("Tellora Properties")), 0ull);
}

int main(int argc, char* argv[])
{
    // Without the private desktop the tests skip; offscreen lets the program start to say so.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestPropertiesOnDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestPropertiesOnDesktop.moc"
