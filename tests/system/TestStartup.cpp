/*
 * Runs the program as a separate process through TelloraUnderTest and judges it from outside, by
 * its tray icon, exit code, error output and files. QTest calls init before each test, which is
 * skipped when no desktop is available. Each test builds its own TelloraUnderTest, so none relies
 * on what another left running. A failed check returns from the test function at once, so the
 * later steps can count on the earlier ones.
 */
#include "system/SystemHarness.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

// The real program on a real desktop: first start on an empty home, and both ways to end it.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstStartShowsIconAndCreatesFiles();
    void sigtermRemovesIconAndExitsCleanly();
    void exitFromTheMenu();
    void unusableDatabaseStopsBeforeAnyIcon();
};

void TestStartup::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestStartup::firstStartShowsIconAndCreatesFiles()
{
    TelloraUnderTest tellora;
    QVERIFY(tellora.start());
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    QVERIFY(QFile::exists(tellora.databaseFile()));
    // The mask keeps just two read bits: mode 0600 leaves nothing and passes, while 0644 leaves
    // both and fails.
    QCOMPARE(QFile::permissions(tellora.databaseFile()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // Nothing is written to the settings store unless the user applies the dialog.
    QVERIFY(!QFile::exists(tellora.settingsFile()));
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

void TestStartup::sigtermRemovesIconAndExitsCleanly()
{
    TelloraUnderTest tellora;
    QVERIFY(tellora.start());
    // Without this wait, the check for no icon below could pass though none was ever shown.
    QVERIFY(tellora.waitForIcon());
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    // A process killed by an unhandled SIGTERM reports CrashExit, so the exit code counts only
    // after this check.
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
    QCOMPARE(tellora.standardError(), QString());
}

void TestStartup::exitFromTheMenu()
{
    TelloraUnderTest tellora;
    QVERIFY(tellora.start());
    QVERIFY(tellora.waitForIcon());
    QVERIFY(tellora.clickIcon(3));
    // The menu takes the keyboard: its access letter E chooses "&Exit Tellora".
    QVERIFY(waitFor([] {
        return !runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--classname"), QStringLiteral("tellora")})
                    .isEmpty();
    }));
    // A key sent before the menu listens is lost, so each round presses again and then allows one
    // second for the exit.
    bool exited = waitFor(
        [&tellora] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("e")});
            return tellora.waitForExit(1000);
        },
        30000);
    QVERIFY2(exited, "Exit from the tray menu did not end the program");
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
}

void TestStartup::unusableDatabaseStopsBeforeAnyIcon()
{
    TelloraUnderTest tellora;
    // QFile creates a missing file but not its missing folders.
    QVERIFY(QDir().mkpath(QFileInfo(tellora.databaseFile()).absolutePath()));
    QFile file(tellora.databaseFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();
    QVERIFY(tellora.start());
    // The failure is named in a message box; dismiss it and the program ends without an icon.
    bool ended = waitFor(
        [&tellora] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            return tellora.waitForExit(1000);
        },
        60000);
    QVERIFY(ended);
    QCOMPARE(tellora.process().exitCode(), 1);
    QCOMPARE(tellora.iconWindow(), 0ull);
    QVERIFY2(tellora.standardError().contains(tellora.databaseFile()), qPrintable(tellora.standardError()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The program must leave a file it cannot use byte for byte as it was.
    QCOMPARE(file.readAll(), QByteArray("not a database at all"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
