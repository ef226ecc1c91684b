#include "system/SystemHarness.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

// One tellora per user on a real desktop: a second start leaves at once and adds no icon, and a
// lock left by a killed program does not keep the next one from starting.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondStartExitsAndLeavesOneIcon();
    void twoStartsAtOnceLeaveOneRunning();
    void startAfterSigkillShowsTheIcon();
    void startWithoutTheDesktopsEnvironmentFindsTheLock();
};

namespace {

// Docked icons of class tellora: visible windows no wider than an icon.
int iconCount()
{
    int count = 0;
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--classname"), QStringLiteral("tellora")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell
            = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell);
        if (width.hasMatch() && width.captured(1).toInt() <= 64)
            ++count;
    }
    return count;
}

// with-desktop gives the programs under test an instance folder of their own, so they never meet
// a tellora the user runs on the same machine.
QString lockFile()
{
    return qEnvironmentVariable("TELLORA_INSTANCE_DIR") + QStringLiteral("/tellora.lock");
}

void terminate(TelloraUnderTest& tellora)
{
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
}

} // namespace

void TestSingleInstance::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (qEnvironmentVariableIsEmpty("TELLORA_INSTANCE_DIR"))
        QSKIP("no TELLORA_INSTANCE_DIR: run under tests/system/with-desktop");
    QVERIFY2(waitFor([] { return iconCount() == 0; }), "a tellora icon is already in the tray");
}

void TestSingleInstance::secondStartExitsAndLeavesOneIcon()
{
    TelloraUnderTest first;
    QVERIFY(first.start());
    QVERIFY2(first.waitForIcon(), "the first program's icon never docked");
    QVERIFY(QFile::exists(lockFile()));

    TelloraUnderTest second;
    QVERIFY(second.start());
    QVERIFY2(second.waitForExit(), "the second program is still running");
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.standardError(), QString());
    // It left before start-up: no database of its own, no settings.
    QVERIFY(!QFile::exists(second.databaseFile()));
    QVERIFY(!QFile::exists(second.settingsFile()));

    QCOMPARE(iconCount(), 1);
    QCOMPARE(first.process().state(), QProcess::Running);

    // A clean end gives the lock back: the next start is the running one again.
    terminate(first);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.process().exitCode(), 0);
    QVERIFY(first.waitForNoIcon());
    TelloraUnderTest third;
    QVERIFY(third.start());
    QVERIFY2(third.waitForIcon(), "a start after a clean exit showed no icon");
    terminate(third);
    QVERIFY(third.waitForExit());
}

void TestSingleInstance::twoStartsAtOnceLeaveOneRunning()
{
    TelloraUnderTest a;
    TelloraUnderTest b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    QVERIFY2(waitFor([&] { return a.process().state() == QProcess::NotRunning || b.process().state() == QProcess::NotRunning; }),
             "neither program left");
    TelloraUnderTest& gone = a.process().state() == QProcess::NotRunning ? a : b;
    TelloraUnderTest& running = &gone == &a ? b : a;
    QCOMPARE(gone.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(gone.process().exitCode(), 0);
    QVERIFY(running.waitForIcon());
    QCOMPARE(running.process().state(), QProcess::Running);
    QCOMPARE(iconCount(), 1);
    terminate(running);
    QVERIFY(running.waitForExit());
}

void TestSingleInstance::startAfterSigkillShowsTheIcon()
{
    TelloraUnderTest crashed;
    QVERIFY(crashed.start());
    QVERIFY(crashed.waitForIcon());
    crashed.process().kill();
    QVERIFY(crashed.waitForExit());
    QCOMPARE(crashed.process().exitStatus(), QProcess::CrashExit);
    QVERIFY(crashed.waitForNoIcon());
    // The killed program could not remove its lock.
    QVERIFY(QFile::exists(lockFile()));

    TelloraUnderTest next;
    QVERIFY(next.start());
    QVERIFY2(next.waitForIcon(), "the stale lock kept the next start from showing its icon");
    QCOMPARE(next.process().state(), QProcess::Running);
    QCOMPARE(iconCount(), 1);
    terminate(next);
    QVERIFY(next.waitForExit());
    QCOMPARE(next.process().exitCode(), 0);
    QVERIFY(!QFile::exists(lockFile()));
}

void TestSingleInstance::startWithoutTheDesktopsEnvironmentFindsTheLock()
{
    TelloraUnderTest desktop;
    QVERIFY(desktop.start());
    QVERIFY2(desktop.waitForIcon(), "the first program's icon never docked");

    // What `su -` or ssh gives: no XDG_RUNTIME_DIR, another HOME, no session bus.
    QTemporaryDir otherHome;
    TelloraUnderTest fromLogin;
    QVERIFY(fromLogin.start({QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("HOME=") + otherHome.path(),
                             QStringLiteral("DBUS_SESSION_BUS_ADDRESS")}));
    QVERIFY2(fromLogin.waitForExit(), "the program started without XDG_RUNTIME_DIR is still running");
    QCOMPARE(fromLogin.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(fromLogin.process().exitCode(), 0);
    QVERIFY(!QFile::exists(fromLogin.databaseFile()));
    QCOMPARE(iconCount(), 1);
    QCOMPARE(desktop.process().state(), QProcess::Running);
    terminate(desktop);
    QVERIFY(desktop.waitForExit());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
