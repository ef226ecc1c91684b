#include "system/SystemHarness.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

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
    void hostileTempFolderStillGivesOneProgram_data();
    void hostileTempFolderStillGivesOneProgram();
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

// No runtime folder, and /tmp/tellora-<uid> taken by someone else: the lock moves to the user's
// home, or, where that is unusable too, the program says why and does not run at all.
void TestSingleInstance::hostileTempFolderStillGivesOneProgram_data()
{
    QTest::addColumn<QString>("temp");  // what /tmp/tellora-<uid> is: "link" or "others"
    QTest::addColumn<bool>("homeUsable");
    QTest::addColumn<bool>("freed"); // the /tmp name is given up while the first program runs
    QTest::newRow("/tmp folder is a link") << "link" << true << false;
    QTest::newRow("/tmp folder belongs to another user") << "others" << true << false;
    QTest::newRow("/tmp name freed while the first runs") << "link" << true << true;
    QTest::newRow("/tmp and home folders are links") << "link" << false << false;
}

void TestSingleInstance::hostileTempFolderStillGivesOneProgram()
{
    QFETCH(QString, temp);
    QFETCH(bool, homeUsable);
    QFETCH(bool, freed);
    if (temp == QLatin1String("others") && ::getuid() != 0)
        QSKIP("giving a folder to another user needs root");
    const struct passwd* entry = ::getpwuid(::getuid());
    QVERIFY2(entry && entry->pw_dir && entry->pw_dir[0] == '/', "this user has no home folder");

    // A stand-in for / with no run/user/<uid>, and the user's home in it.
    QTemporaryDir root;
    const QString home = root.path() + QFile::decodeName(entry->pw_dir);
    const QString tempFolder = root.filePath(QStringLiteral("tmp/tellora-")) + QString::number(::getuid());
    const QString stateFolder = home + QStringLiteral("/.local/state/tellora");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("tmp"))) && QDir().mkpath(home) &&
            QDir().mkpath(elsewhere));
    if (temp == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, tempFolder));
    } else {
        QVERIFY(QDir().mkpath(tempFolder));
        QCOMPARE(::chown(QFile::encodeName(tempFolder).constData(), 65534, 65534), 0);
    }
    if (!homeUsable) {
        QVERIFY(QDir().mkpath(QFileInfo(stateFolder).absolutePath()));
        QVERIFY(QFile::link(elsewhere, stateFolder));
    }
    const QStringList environment{QStringLiteral("TELLORA_INSTANCE_DIR"),
                                  QStringLiteral("TELLORA_INSTANCE_ROOT=") + root.path()};

    TelloraUnderTest first;
    QVERIFY(first.start(environment));
    if (!homeUsable) {
        // One box names the places and why each is refused; OK ends the program with status 1.
        QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora")) != 0; }, 60000),
                 qPrintable(first.standardError()));
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(iconCount(), 0);
        const qulonglong box = windowByTitle(QStringLiteral("Tellora"));
        QVERIFY(waitFor([&] {
            runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("--window"), QString::number(box), QStringLiteral("Return")});
            return first.waitForExit(1000);
        }));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 1);
        const QString error = first.standardError();
        QCOMPARE(error.count(QLatin1Char('\n')), 1);
        QVERIFY2(error.startsWith(QLatin1String("tellora: Tellora cannot start")), qPrintable(error));
        QVERIFY2(error.contains(tempFolder + QStringLiteral(" is a symbolic link")), qPrintable(error));
        QVERIFY2(error.contains(stateFolder + QStringLiteral(" is a symbolic link")), qPrintable(error));
        QVERIFY(!QFile::exists(first.databaseFile()));
        QVERIFY(QDir(elsewhere).isEmpty());
        return;
    }

    QVERIFY2(first.waitForIcon(), qPrintable(first.standardError()));
    QVERIFY(QFile::exists(stateFolder + QStringLiteral("/tellora.lock")));
    if (freed)
        QVERIFY(QFile::remove(tempFolder));
    TelloraUnderTest second;
    QVERIFY(second.start(environment));
    QVERIFY2(second.waitForExit(), "the second program is still running");
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY(!QFile::exists(second.databaseFile()));
    QCOMPARE(iconCount(), 1);
    QCOMPARE(first.process().state(), QProcess::Running);
    QVERIFY(QDir(elsewhere).isEmpty());
    terminate(first);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
