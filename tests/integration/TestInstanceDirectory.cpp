#include "app/tellora/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Where the single-instance lock lives: chosen from the user's id and the ownership of the folders,
// never from the environment of the start.
class TestInstanceDirectory : public QObject
{
    Q_OBJECT

private slots:
    void choosesAPrivateFolder_data();
    void choosesAPrivateFolder();
    void aRunningProgramsFolderWins_data();
    void aRunningProgramsFolderWins();
    void theEnvironmentPlaysNoPart();
    void theHomeFolderComesFromThePasswordDatabase();
};

namespace {

// What stands at <runtime root>/<uid> before the call. OpenToOthers is mode 0755, so being
// readable by others is enough to refuse it.
enum class Runtime { Private, Missing, OpenToOthers, Link };
// What stands at <temp root>/tellora-<uid>. OthersOwn has mode 0700, so the owner is the only
// thing wrong with it.
enum class Temp { Missing, Private, OpenToOthers, OthersOwn, Link };
// What stands at ~/.local/state/tellora. Fresh has nothing below the home, Blocked has a plain
// file named .local, and None passes an empty home path. OpenToOthers is 0750: access for the
// group alone already counts as open.
enum class Home { Fresh, Private, Link, OthersOwn, OpenToOthers, Blocked, None };

} // namespace

// Test table columns hold their values in QVariant, which has to know these types. The macro must
// stand outside any namespace.
Q_DECLARE_METATYPE(Runtime)
Q_DECLARE_METATYPE(Temp)
Q_DECLARE_METATYPE(Home)

void TestInstanceDirectory::choosesAPrivateFolder_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<Temp>("temp");
    QTest::addColumn<Home>("home");
    QTest::addColumn<QString>("expected");   // "runtime", "temp", "state" or "" (no safe folder)
    QTest::addColumn<QStringList>("refused"); // why each place before it was passed over
    const QString missing = QStringLiteral("does not exist");
    const QString link = QStringLiteral("is a symbolic link");
    const QString others = QStringLiteral("belongs to another user");
    const QString open = QStringLiteral("is open to other users");
    QTest::newRow("login manager's runtime folder")
        << Runtime::Private << Temp::Missing << Home::Fresh << "runtime" << QStringList{};
    // A missing folder is treated differently by place: the runtime folder is refused with "does
    // not exist" and not made, while the one in /tmp is simply created. Hence one refusal here,
    // not two.
    QTest::newRow("no runtime folder: a new one in /tmp")
        << Runtime::Missing << Temp::Missing << Home::Fresh << "temp" << QStringList{missing};
    QTest::newRow("no runtime folder: the earlier one in /tmp")
        << Runtime::Missing << Temp::Private << Home::Fresh << "temp" << QStringList{missing};
    QTest::newRow("runtime folder open to others")
        << Runtime::OpenToOthers << Temp::Missing << Home::Fresh << "temp" << QStringList{open};
    QTest::newRow("runtime folder is a link") << Runtime::Link << Temp::Missing << Home::Fresh << "temp"
                                              << QStringList{link};
    // An open folder that is already there is passed over, not tightened to 0700 and used.
    QTest::newRow("/tmp folder open to others: a new one in the home")
        << Runtime::Missing << Temp::OpenToOthers << Home::Fresh << "state" << QStringList{missing, open};
    QTest::newRow("/tmp folder made by someone else: the earlier one in the home")
        << Runtime::Missing << Temp::OthersOwn << Home::Private << "state" << QStringList{missing, others};
    QTest::newRow("/tmp folder is a link: a new one in the home")
        << Runtime::Missing << Temp::Link << Home::Fresh << "state" << QStringList{missing, link};
    // With all three places refused the path is empty, and the list holds one reason for each.
    QTest::newRow("/tmp and home folders are links")
        << Runtime::Missing << Temp::Link << Home::Link << "" << QStringList{missing, link, link};
    QTest::newRow("home folder made by someone else")
        << Runtime::Missing << Temp::Link << Home::OthersOwn << "" << QStringList{missing, link, others};
    QTest::newRow("home folder open to others")
        << Runtime::OpenToOthers << Temp::OpenToOthers << Home::OpenToOthers << ""
        << QStringList{open, open, open};
    // The expected reasons are compared as beginnings, so this one can stop before the detail that
    // follows the colon.
    QTest::newRow("a file where ~/.local should be")
        << Runtime::Missing << Temp::Link << Home::Blocked << "" << QStringList{missing, link, "cannot be made: "};
    QTest::newRow("no home folder at all") << Runtime::Missing << Temp::Link << Home::None << ""
                                           << QStringList{missing, link, "cannot be used: the user has no home folder"};
}

void TestInstanceDirectory::choosesAPrivateFolder()
{
    QFETCH(Runtime, runtime);
    QFETCH(Temp, temp);
    QFETCH(Home, home);
    QFETCH(QString, expected);
    QFETCH(QStringList, refused);
    // Only root may give a folder away with chown, so for other users these rows are skipped, not
    // failed.
    if ((temp == Temp::OthersOwn || home == Home::OthersOwn) && ::getuid() != 0)
        QSKIP("giving a folder to another user needs root");

    QTemporaryDir root;
    const uid_t uid = ::getuid();
    const QString runtimeRoot = root.filePath(QStringLiteral("run-user"));
    const QString tempRoot = root.filePath(QStringLiteral("tmp"));
    const QString homeDir = root.filePath(QStringLiteral("home/someone"));
    QVERIFY(QDir().mkpath(runtimeRoot) && QDir().mkpath(tempRoot) && QDir().mkpath(homeDir));
    const QString runtimeDir = runtimeRoot + QLatin1Char('/') + QString::number(uid);
    const QString tempDir = tempRoot + QStringLiteral("/tellora-") + QString::number(uid);
    const QString stateDir = homeDir + QStringLiteral("/.local/state/tellora");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));

    // mkdir takes the umask's bits off the mode, so chmod sets it again exactly. Under a umask of
    // 077 a folder asked for as 0755 would come out as 0700, and the row would test a private
    // folder by mistake.
    auto makeFolder = [](const QString& path, mode_t mode) {
        return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 &&
               ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    // These rows run as root only, so 65534 is sure to differ from the user's own id.
    auto giveAway = [](const QString& path) {
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    // The links' target is itself a private folder of this user. A link to it can therefore be
    // refused only for being a link, not for what it points to.
    QVERIFY(makeFolder(elsewhere, 0700));
    switch (runtime) {
    case Runtime::Private:
        QVERIFY(makeFolder(runtimeDir, 0700));
        break;
    case Runtime::OpenToOthers:
        QVERIFY(makeFolder(runtimeDir, 0755));
        break;
    case Runtime::Link:
        QVERIFY(QFile::link(elsewhere, runtimeDir));
        break;
    case Runtime::Missing:
        break;
    }
    switch (temp) {
    case Temp::Private:
        QVERIFY(makeFolder(tempDir, 0700));
        break;
    case Temp::OpenToOthers:
        QVERIFY(makeFolder(tempDir, 0777));
        break;
    case Temp::OthersOwn:
        QVERIFY(makeFolder(tempDir, 0700));
        QVERIFY(giveAway(tempDir));
        break;
    case Temp::Link:
        QVERIFY(QFile::link(elsewhere, tempDir));
        break;
    case Temp::Missing:
        break;
    }
    // Only the cases that put something at the state folder itself need its parents. For Fresh
    // they must stay absent, since the modes of those the call makes are checked below, and
    // Blocked needs the name .local for its file.
    if (home != Home::Fresh && home != Home::Blocked && home != Home::None)
        QVERIFY(QDir().mkpath(QFileInfo(stateDir).absolutePath()));
    switch (home) {
    case Home::Private:
        QVERIFY(makeFolder(stateDir, 0700));
        break;
    case Home::Link:
        QVERIFY(QFile::link(elsewhere, stateDir));
        break;
    case Home::OthersOwn:
        QVERIFY(makeFolder(stateDir, 0700));
        QVERIFY(giveAway(stateDir));
        break;
    case Home::OpenToOthers:
        QVERIFY(makeFolder(stateDir, 0750));
        break;
    case Home::Blocked: {
        // A plain file stops every folder below it, whoever runs the test.
        QFile blocker(homeDir + QStringLiteral("/.local"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        break;
    }
    case Home::Fresh:
    case Home::None:
        break;
    }
    // Taken before the call, so that the last check can tell whether anything was written through
    // a link.
    const QStringList elsewhereBefore = QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // An empty home path stands for a user without a home folder.
    const SingleInstance::Folder chosen = SingleInstance::instanceFolderFor(
        uid, {runtimeRoot, tempRoot, home == Home::None ? QString() : homeDir});
    // An expected "" gives a null QString, which compares equal to an empty one, so it matches a
    // call that found no folder.
    const QString wanted = expected == QStringLiteral("runtime") ? runtimeDir
                           : expected == QStringLiteral("temp")  ? tempDir
                           : expected == QStringLiteral("state") ? stateDir
                                                                 : QString();
    QCOMPARE(chosen.path, wanted);
    QStringList why;
    for (const SingleInstance::RefusedFolder& place : chosen.refused)
        why << place.why;
    // The sizes are compared first because the loop below indexes both lists with the same i.
    QCOMPARE(why.size(), refused.size());
    for (qsizetype i = 0; i < why.size(); ++i)
        QVERIFY2(why[i].startsWith(refused[i]), qPrintable(why[i]));
    // The places in the order they are tried. Refusals start at the first place and skip none, so
    // the refusal at i must name the place at i. Without a home there is no real path to report,
    // and the text with ~ is expected instead.
    const QStringList places{runtimeDir, tempDir, home == Home::None ? QStringLiteral("~/.local/state/tellora")
                                                                     : stateDir};
    for (qsizetype i = 0; i < chosen.refused.size(); ++i)
        QCOMPARE(chosen.refused[i].path, places[i]);
    // Holds for a folder found as well as for one just made. The runtime folder is left out
    // because this code never makes it. lstat looks at the entry itself, so a link could not pass
    // as its target.
    if (chosen.path == tempDir || chosen.path == stateDir) {
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(chosen.path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
    if (home == Home::Fresh) {
        // The folders on the way are made for the user alone, as a state folder should be.
        for (const QString& made : {homeDir + QStringLiteral("/.local"), homeDir + QStringLiteral("/.local/state")}) {
            struct stat info = {};
            // In rows that settle on the runtime or /tmp folder nothing need be made in the home;
            // lstat then fails and there is no mode to check.
            if (::lstat(QFile::encodeName(made).constData(), &info) == 0)
                QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
    }
    // A refused link is never followed: nothing appears where it points.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), elsewhereBefore);
}

// Places change while a program runs: a login brings the runtime folder after a start from cron,
// a name taken in /tmp is freed. A later start still meets the running program's lock.
void TestInstanceDirectory::aRunningProgramsFolderWins_data()
{
    QTest::addColumn<bool>("runtimeFolder"); // whether /run/user/<uid> is there now
    QTest::addColumn<QString>("lockIn");     // "temp", "state", or "state link" (a link to a folder)
    QTest::addColumn<bool>("ownerRuns");
    QTest::addColumn<QString>("expected");
    // By order alone the runtime folder would win, and the later start would take a second lock
    // there beside the running program's.
    QTest::newRow("running from /tmp, runtime folder came later") << true << "temp" << true << "temp";
    QTest::newRow("running from the home, runtime folder came later") << true << "state" << true << "state";
    QTest::newRow("running from the home, /tmp name freed since") << false << "state" << true << "state";
    // A lock file by itself is not enough: its owner is gone, so the usual order applies and the
    // runtime folder comes first.
    QTest::newRow("lock of a program that ended, in the home") << true << "state" << false << "runtime";
    // The lock is really held, but a link leads to it, so it does not count. The runtime folder is
    // missing, which leaves the new one in /tmp.
    QTest::newRow("running lock behind a link in the home") << false << "state link" << true << "temp";
}

void TestInstanceDirectory::aRunningProgramsFolderWins()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(QString, lockIn);
    QFETCH(bool, ownerRuns);
    QFETCH(QString, expected);

    QTemporaryDir root;
    const uid_t uid = ::getuid();
    const QString runtimeRoot = root.filePath(QStringLiteral("run-user"));
    const QString tempRoot = root.filePath(QStringLiteral("tmp"));
    const QString homeDir = root.filePath(QStringLiteral("home/someone"));
    const QString runtimeDir = runtimeRoot + QLatin1Char('/') + QString::number(uid);
    const QString tempDir = tempRoot + QStringLiteral("/tellora-") + QString::number(uid);
    const QString stateDir = homeDir + QStringLiteral("/.local/state/tellora");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(runtimeRoot) && QDir().mkpath(tempRoot) &&
            QDir().mkpath(QFileInfo(stateDir).absolutePath()));
    // No chmod is needed here: 0700 gives nothing to group or others, and a umask can only take
    // bits away.
    auto makeFolder = [](const QString& path) {
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
    };
    if (runtimeFolder)
        QVERIFY(makeFolder(runtimeDir));
    QString lockFolder = lockIn == QStringLiteral("temp") ? tempDir : stateDir;
    if (lockIn == QStringLiteral("state link")) {
        QVERIFY(makeFolder(elsewhere));
        QVERIFY(QFile::link(elsewhere, stateDir));
        // The lock is taken under the folder's real path, so the link in the home is the only way
        // from there to it.
        lockFolder = elsewhere;
    } else {
        QVERIFY(makeFolder(lockFolder));
    }

    // A running owner is this test itself; one that ended is a child that has been waited for.
    QLockFile running(lockFolder + QStringLiteral("/tellora.lock"));
    if (ownerRuns) {
        // Zero means no waiting. The lock stays held until running goes out of scope at the end of
        // the test, so it is still held during the call below.
        QVERIFY(running.tryLock(0));
    } else {
        // Gives a process id that was real a moment ago and, once waited for, belongs to no
        // running process.
        const pid_t child = ::fork();
        // _exit leaves at once, without running the exit handlers the child copied from the test
        // program.
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0 && ::waitpid(child, nullptr, 0) == child);
        QFile lock(lockFolder + QStringLiteral("/tellora.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Written by hand in QLockFile's own layout: process id, program name and host name, one a
        // line. The host must be this machine's, because a process id can only be looked up on the
        // machine it came from.
        lock.write(QByteArray::number(child) + "\ntellora\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }

    const SingleInstance::Folder chosen = SingleInstance::instanceFolderFor(uid, {runtimeRoot, tempRoot, homeDir});
    const QString wanted = expected == QStringLiteral("runtime") ? runtimeDir
                           : expected == QStringLiteral("temp")  ? tempDir
                                                                 : stateDir;
    QCOMPARE(chosen.path, wanted);
}

void TestInstanceDirectory::theEnvironmentPlaysNoPart()
{
    // This variable names the instance folder outright, and a test run may have it set. Left in
    // place, it would decide both answers.
    qunsetenv("TELLORA_INSTANCE_DIR");
    QTemporaryDir elsewhere;
    // The first call sees a desktop's variables, all leading to elsewhere. The second sees no
    // runtime folder, a HOME that does not exist and a TMPDIR leading to elsewhere.
    qputenv("XDG_RUNTIME_DIR", elsewhere.path().toLocal8Bit());
    qputenv("HOME", elsewhere.path().toLocal8Bit());
    const QString desktop = SingleInstance::lockFilePath();
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("HOME", "/nonexistent");
    qputenv("TMPDIR", elsewhere.path().toLocal8Bit());
    const QString login = SingleInstance::lockFilePath();
    // Checked before the comparison, since two empty paths would be equal and prove nothing.
    QVERIFY(!desktop.isEmpty());
    QCOMPARE(login, desktop);
    QVERIFY(!desktop.startsWith(elsewhere.path()));
    // The socket lies beside the lock, so a start that finds one finds the other.
    QCOMPARE(SingleInstance::socketPath(),
             QFileInfo(desktop).absolutePath() + QStringLiteral("/tellora.socket"));
}

void TestInstanceDirectory::theHomeFolderComesFromThePasswordDatabase()
{
    const struct passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
        QSKIP("this user has no home folder in the password database");
    // Stand-ins for / where the /tmp folder is taken by a link, so the home folder is used.
    QTemporaryDir root;
    const QString tempRoot = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tempRoot));
    QVERIFY(QDir().mkpath(root.path() + QFile::decodeName(entry->pw_dir)));
    // There is no run/user below this root, and the link spoils the /tmp place, so the home is the
    // only one left.
    QVERIFY(QFile::link(root.path(), tempRoot + QStringLiteral("/tellora-") + QString::number(::getuid())));
    qunsetenv("TELLORA_INSTANCE_DIR");
    // Puts this root in front of the system's places, the home from the password database
    // included, so the real ones are not touched.
    qputenv("TELLORA_INSTANCE_ROOT", root.path().toLocal8Bit());

    QTemporaryDir elsewhere;
    // Both variables lead to elsewhere. If either were used, the path would lie there or something
    // would be left in it.
    qputenv("HOME", elsewhere.path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", elsewhere.filePath(QStringLiteral("state")).toLocal8Bit());
    const QString desktop = SingleInstance::lockFilePath();
    qputenv("HOME", "/nonexistent");
    qunsetenv("XDG_STATE_HOME");
    const QString cron = SingleInstance::lockFilePath();
    // Unset before the checks: a failing QCOMPARE returns at once and would leave the variable
    // pointing at a folder that is about to be deleted.
    qunsetenv("TELLORA_INSTANCE_ROOT");

    // The home part comes from the password entry, though HOME named another folder in both calls.
    QCOMPARE(desktop, root.path() + QFile::decodeName(entry->pw_dir) +
                          QStringLiteral("/.local/state/tellora/tellora.lock"));
    QCOMPARE(cron, desktop);
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestInstanceDirectory)
#include "TestInstanceDirectory.moc"
