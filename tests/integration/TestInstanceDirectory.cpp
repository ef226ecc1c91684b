/*
 * Checks which folder holds the single-instance lock. The table-driven test builds a runtime root
 * and a temp root inside a temporary folder, puts the user's folder there in a given state and
 * passes both roots to instanceDirectoryFor. The other test passes no roots: it changes the
 * environment between two calls of lockFilePath and expects the same path.
 */
#include "app/tellora/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Where the single-instance lock lives: chosen from the user's id and the ownership of the folders,
// never from the environment of the start.
class TestInstanceDirectory : public QObject
{
    Q_OBJECT

private slots:
    void choosesAPrivateFolder_data();
    void choosesAPrivateFolder();
    void theEnvironmentPlaysNoPart();
};

namespace {

enum class Runtime { Private, Missing, OpenToOthers, Link };
// OthersOwn has the same mode as Private, 0700, and differs only in its owner.
enum class Temp { Missing, Private, OpenToOthers, OthersOwn };

} // namespace

// The enums need this to travel through the test table as QVariant values, and it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Runtime)
Q_DECLARE_METATYPE(Temp)

void TestInstanceDirectory::choosesAPrivateFolder_data()
{
    QTest::addColumn<Runtime>("runtime");
    QTest::addColumn<Temp>("temp");
    QTest::addColumn<QString>("expected"); // "runtime", "temp" or "" (no safe folder)
    QTest::newRow("login manager's runtime folder") << Runtime::Private << Temp::Missing << "runtime";
    QTest::newRow("no runtime folder: a new one in /tmp") << Runtime::Missing << Temp::Missing << "temp";
    QTest::newRow("no runtime folder: the earlier one in /tmp")
        << Runtime::Missing << Temp::Private << "temp";
    QTest::newRow("runtime folder open to others") << Runtime::OpenToOthers << Temp::Missing << "temp";
    QTest::newRow("runtime folder is a link") << Runtime::Link << Temp::Missing << "temp";
    // An unsuitable runtime folder only moves the choice on to /tmp, but after an unsuitable /tmp
    // folder nothing is left, so the result is empty.
    QTest::newRow("/tmp folder open to others") << Runtime::Missing << Temp::OpenToOthers << "";
    QTest::newRow("/tmp folder made by someone else") << Runtime::Missing << Temp::OthersOwn << "";
}

void TestInstanceDirectory::choosesAPrivateFolder()
{
    QFETCH(Runtime, runtime);
    QFETCH(Temp, temp);
    QFETCH(QString, expected);
    if (temp == Temp::OthersOwn && ::getuid() != 0)
        QSKIP("giving a folder to another user needs root");

    QTemporaryDir root;
    const uid_t uid = ::getuid();
    const QString runtimeRoot = root.filePath(QStringLiteral("run-user"));
    const QString tempRoot = root.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(runtimeRoot) && QDir().mkpath(tempRoot));
    // For user id 1000 the two candidates are run-user/1000 and tmp/tellora-1000.
    const QString runtimeDir = runtimeRoot + QLatin1Char('/') + QString::number(uid);
    const QString tempDir = tempRoot + QStringLiteral("/tellora-") + QString::number(uid);

    // mkdir takes the umask off the mode, so that 0777 under umask 022 would become 0755; chmod
    // then sets the exact bits the case needs.
    auto makeFolder = [](const QString& path, mode_t mode) {
        return ::mkdir(QFile::encodeName(path).constData(), mode) == 0 &&
               ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    switch (runtime) {
    case Runtime::Private:
        QVERIFY(makeFolder(runtimeDir, 0700));
        break;
    case Runtime::OpenToOthers:
        QVERIFY(makeFolder(runtimeDir, 0755));
        break;
    case Runtime::Link:
        // The target is itself a private folder, which leaves the link as the only reason to pass
        // it over.
        QVERIFY(makeFolder(root.filePath(QStringLiteral("elsewhere")), 0700));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), runtimeDir));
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
        QVERIFY(::chown(QFile::encodeName(tempDir).constData(), 65534, 65534) == 0);
        break;
    case Temp::Missing:
        break;
    }

    // With Temp::Missing nothing has made tempDir so far, so where "temp" is expected the lstat
    // below succeeds only if this call created the folder.
    const QString chosen = SingleInstance::instanceDirectoryFor(uid, runtimeRoot, tempRoot);
    const QString wanted = expected == QStringLiteral("runtime") ? runtimeDir
                           : expected == QStringLiteral("temp")  ? tempDir
                                                                 : QString();
    QCOMPARE(chosen, wanted);
    if (chosen == tempDir) {
        // lstat does not follow a link, so the mode is that of the entry itself; the mask 0777
        // drops the file type bits.
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(tempDir).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
}

void TestInstanceDirectory::theEnvironmentPlaysNoPart()
{
    // The desktop tests use this variable to give the program another instance folder, so it must
    // not be set while the paths are compared.
    qunsetenv("TELLORA_INSTANCE_DIR");
    QTemporaryDir elsewhere;
    qputenv("XDG_RUNTIME_DIR", elsewhere.path().toLocal8Bit());
    qputenv("HOME", elsewhere.path().toLocal8Bit());
    const QString desktop = SingleInstance::lockFilePath();
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("HOME", "/nonexistent");
    qputenv("TMPDIR", elsewhere.path().toLocal8Bit());
    const QString login = SingleInstance::lockFilePath();
    // Two empty paths would be equal as well and prove nothing.
    QVERIFY(!desktop.isEmpty());
    QCOMPARE(login, desktop);
    // Equality alone is not enough: XDG_RUNTIME_DIR in the first call and TMPDIR in the second
    // name the same folder, so following both would also give equal paths.
    QVERIFY(!desktop.startsWith(elsewhere.path()));
    QCOMPARE(SingleInstance::socketPath(),
             QFileInfo(desktop).absolutePath() + QStringLiteral("/tellora.socket"));
}

QTEST_GUILESS_MAIN(TestInstanceDirectory)
#include "TestInstanceDirectory.moc"
