/*
 * Runs the uninstaller against throw-away Wine prefixes and checks what is gone, what is left and
 * the exact words shown. A typical test builds a Prefix in a temporary folder, plants files and a
 * registry, runs runUninstall with a backend and a RecordingPresenter, then compares disk and
 * message with the shared lists and texts. Other tests call the helper functions directly or start
 * the built program as a child process. The expected registry comes from the same block list as
 * the input, so both sides stay in step. Clean-up has to come before the checks, since a failed
 * check leaves the test at once.
 */
#include "RecordingPresenter.h"
#include "uninstall/UninstallSteps.h"
#include "uninstall/WinePaths.h"
#include "uninstall/WinePrefixBackend.h"
#include "uninstall/WineRegistry.h"
#include "uninstall/WineServer.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Compared as a whole string, so a change of wording in the uninstaller has to be made here too.
const QString kSuccess = QStringLiteral("Tellora 2.0 has successfully been removed from your system.");
// Ends in a newline, and the expected entries that follow begin with one of their own, which gives
// the blank line between the introduction and the first entry.
const QString kLeftIntroLine =
    QStringLiteral("Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n");

// system.reg as Wine writes it, in blocks: the sections of the Tellora key, its subkey and its
// Wow6432Node twin are to go, every other byte is to stay.
struct RegistryBlock
{
    // True for a block that must be missing after the run. It also decides whether
    // registryText(false) includes the block.
    bool removed;
    // Raw bytes including the trailing blank line, so that joining blocks gives the file exactly,
    // with no separator to add.
    QByteArray text;
};

// The blocks cover the ways a match can go wrong: other letter case (TELLORA, tellora), names that
// only begin the same (Tellora Deluxe, TelloraX), a hex value continued on an indented line, a
// kept key whose value mentions tellora.exe, and a last section with no final newline. Four
// backslashes here are two in the file, which stand for one separator in the key. Adding or
// dropping a block marked true changes the count of 4 expected in registryKeepsEveryOtherByte.
const QList<RegistryBlock> kRegistry{
    {false, "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"},
    {false, "[Software\\\\Classes\\\\.txt] 1700000000\n#time=1da0c0ffee00000\n@=\"txtfile\"\n\n"},
    {false, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall] 1700000001\n"
            "#time=1da0c0ffee00001\n\n"},
    {true, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tellora] 1700000002\n"
           "#time=1da0c0ffee00002\n\"DisplayName\"=\"Tellora 2.0\"\n"
           "\"UninstallString\"=\"C:\\\\windows\\\\TLUnstal.exe\"\n\n"},
    {true, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tellora\\\\Parts] 1700000003\n"
           "\"Clips\"=dword:0000003e\n\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,\\\n"
           "  13,14\n\n"},
    {false, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tellora Deluxe] 1700000004\n"
            "\"DisplayName\"=\"Not ours\"\n\n"},
    {false, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TelloraX] 1700000005\n\n"},
    {false, "[Software\\\\Wine\\\\Fonts\\\\Replacements] 1700000006\n\"\\x5b8b\\x4f53\"=\"Droid Sans\"\n"
            "\"Path\"=\"C:\\\\windows\\\\tellora.exe\"\n\n"},
    {true, "[SOFTWARE\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\TELLORA] 1700000007\n"
           "\"DisplayName\"=\"Tellora 2.0\"\n\n"},
    {false, "[System\\\\CurrentControlSet\\\\Control] 1700000008\n\"SystemBootDevice\"=\"multi(0)\"\n\n"},
    {true, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\tellora\\\\Last] 1700000009\n"
           "\"NoNewline\"=\"at the end\""},
};

// With true this is the registry before an uninstall, with false the one expected after it. Block
// order is kept, so the result can be compared byte for byte.
QByteArray registryText(bool withRemoved)
{
    QByteArray text;
    for (const RegistryBlock& block : kRegistry) {
        if (!block.removed || withRemoved)
            text += block.text;
    }
    return text;
}

// A Wine prefix on disk: <root>/drive_c with dosdevices/c: pointing at it, as wineboot makes it.
class Prefix
{
public:
    // The link target is relative to dosdevices, so "../drive_c" lands on the drive_c beside it,
    // wherever the temporary folder happens to be.
    explicit Prefix(const QString& root) : m_root(root)
    {
        QDir().mkpath(m_root + "/drive_c");
        QDir().mkpath(m_root + "/dosdevices");
        QFile::link("../drive_c", m_root + "/dosdevices/c:");
    }

    QString root() const { return m_root; }
    // Goes through drive_c itself and not through dosdevices/c:, so a test may remove or redirect
    // the c: link and still look at the same folder.
    QString path(const QString& relative) const { return m_root + "/drive_c/" + relative; }

    // Creates missing parent folders first, because opening a file for writing does not. A QVERIFY
    // that fails in here records the failure but returns only from this helper; the calling test
    // runs on.
    void plant(const QString& relative, const QByteArray& content = "planted")
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Opening with WriteOnly truncates, so the content replaces an earlier registry. The file is
    // closed on return, which puts the bytes on disk before the uninstaller reads them.
    void writeRegistry(const QByteArray& content)
    {
        QFile file(m_root + "/system.reg");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A registry that cannot be opened gives an empty array, which then fails the comparison with
    // registryText in the tests.
    QByteArray registry() const
    {
        QFile file(m_root + "/system.reg");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Follows symbolic links, so a link whose target is gone counts as not existing.
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

private:
    QString m_root;
};

// Holds a wineserver-style write lock on a file from another process until destroyed (a
// process never sees its own fcntl locks as conflicting).
class LockHolder
{
public:
    // Returns only once the child has reported whether it holds the lock, so a caller can check
    // locked() and start the run without a race. If a pipe or the fork fails, locked() stays
    // false.
    explicit LockHolder(const QString& lockFile)
    {
        QDir().mkpath(QFileInfo(lockFile).path());
        // Two pipes: through this one the child reports that it is ready, and through m_release
        // the parent tells it to end.
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        // Encoded before the fork, so that the child needs nothing but system calls on a
        // ready-made string.
        const QByteArray name = QFile::encodeName(lockFile);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            // O_CREAT because the lock file need not exist yet; its folder was made above. Write
            // access is needed for an F_WRLCK lock.
            const int fd = ::open(name.constData(), O_CREAT | O_RDWR, 0600);
            // The zeroed l_start and l_len, with SEEK_SET, make the lock cover the whole file: a
            // length of 0 reaches to the end, however far the file grows.
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = fd >= 0 && ::fcntl(fd, F_SETLKW, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // Nothing is ever written to this pipe. The read blocks until the parent closes its
            // end, then returns 0 and the child leaves through _exit, which skips the exit
            // handlers and buffered output copied from the test process. The child must have
            // closed its own copy of the write end, or end of file would never come.
            char byte;
            while (::read(m_release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        // Starts as a failure, so a child that dies before writing leaves locked() false: the read
        // then returns 0 instead of 1.
        char ok = '0';
        m_locked = ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }

    // Closing the write end lets the child's read finish, and its exit drops the lock. Waiting for
    // it means the lock is gone when the destructor returns and no zombie process remains.
    ~LockHolder()
    {
        if (m_pid > 0) {
            ::close(m_release[1]);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool locked() const { return m_locked; }

private:
    // Stays -1 when no child was started, and the destructor then has nothing to close or wait
    // for.
    pid_t m_pid = -1;
    // Read end and write end. After the fork the parent keeps only the write end, [1].
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

// The order matters: linksOutOfThePrefix_data picks the two shortcuts with mid(3, 2) and the
// StartUp one with mid(3, 1), and that test compares the report with this order.
const QStringList kLongNames{
    "windows/tellora.exe",
    "windows/tellora.ini",
    "windows/inf/tellora.inf",
    "windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk",
    "windows/Start Menu/Programs/Accessories/Tellora Talking Clock.lnk",
};

// Here the 8.3 names are the real names on disk, so the uninstaller has to find them as they are,
// without a long name behind them.
const QStringList kShortNames{
    "windows/tellora.exe",
    "windows/tellora.ini",
    "windows/inf/tellora.inf",
    "windows/STARTM~1/PROGRAMS/STARTUP/TELLOR~1.LNK",
    "windows/STARTM~1/PROGRAMS/ACCESS~1/TELLOR~1.LNK",
};

// Wine treats these as the same paths as above, but a case-sensitive Linux file system does not,
// so a plain lookup of windows/tellora.exe would miss them.
const QStringList kOtherCase{
    "Windows/Tellora.EXE",
    "Windows/TELLORA.ini",
    "Windows/INF/Tellora.Inf",
    "Windows/start menu/PROGRAMS/Startup/tellora talking clock.LNK",
    "Windows/start menu/PROGRAMS/accessories/TELLORA TALKING CLOCK.lnk",
};

// Files beside the five that must survive, some with names close to theirs.
const QStringList kLongBystanders{
    "windows/system.ini",
    "windows/tellora.exe.bak",
    "windows/inf/other.inf",
    "windows/Start Menu/Programs/StartUp/Other Program.lnk",
    "windows/Start Menu/Programs/Accessories/Tellora Talking Clock.txt",
};

// TELLOR~2.LNK differs from a wanted name in the number alone, and tellora.pnf in the extension
// alone.
const QStringList kShortBystanders{
    "windows/system.ini",
    "windows/inf/tellora.pnf",
    "windows/STARTM~1/PROGRAMS/STARTUP/TELLOR~2.LNK",
    "windows/STARTM~1/PROGRAMS/ACCESS~1/OTHER.LNK",
};

// The second name lacks the .lnk extension, so a match on the base name alone would wrongly take
// it.
const QStringList kOtherCaseBystanders{
    "Windows/Tellora.EXE.old",
    "Windows/start menu/PROGRAMS/accessories/Tellora Talking Clock",
};

// Passes the given folder as the one place to search for a running wineserver. The Windows
// directory is the path as seen inside Wine, and most tests keep the default.
std::unique_ptr<WinePrefixBackend> backendFor(const Prefix& prefix, const QString& serverRoot,
                                              std::string windowsDirectory = "C:\\windows")
{
    return std::make_unique<WinePrefixBackend>(prefix.root(), QStringList{serverRoot}, windowsDirectory);
}

// Gives the last message, or an empty string if none was shown, so the comparison fails cleanly
// instead of calling back() on an empty container. Checks of shown.back() further on count on this
// comparison having come first.
QString shownText(const RecordingPresenter& presenter)
{
    return presenter.shown.empty() ? QString() : QString::fromStdString(presenter.shown.back().text);
}

// Returns false when the file system has no such attribute or the user lacks the privilege to set
// it; the caller then skips its row.
bool setImmutable(const QString& path, bool on)
{
    // Read-only on purpose: a file that is already immutable cannot be opened for writing, and
    // clearing the flag has to work on just such a file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and only one bit is changed, because the set call replaces the
        // whole flag word and would otherwise clear the file's other attributes.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row, fetching the columns by name.
class TestWinePrefixUninstall : public QObject
{
    Q_OBJECT

private slots:
    void headerKey_data();
    void headerKey();
    void registryKeepsEveryOtherByte();
    void shortNameAlias_data();
    void shortNameAlias();
    void prefixFromEnvironment_data();
    void prefixFromEnvironment();

    void removesThroughEachNaming_data();
    void removesThroughEachNaming();
    void noPrefixIsNothingToRemove();
    void rootWindowsDirectory();
    void neverGuessesBetweenTwoAliases();
    void runningServerLeavesRegistryAlone_data();
    void runningServerLeavesRegistryAlone();
    void staleServerLockIsNotAServer();
    void undeletableFileIsReported_data();
    void undeletableFileIsReported();
    void shortcutsInEachStartMenu_data();
    void shortcutsInEachStartMenu();
    void shortcutLeftInOnePlaceIsReported();
    void symlinkedRegistryIsEditedWhereItPoints();
    void driveCWithoutItsLink_data();
    void driveCWithoutItsLink();
    void headlessRun_data();
    void headlessRun();
    void linksOutOfThePrefix_data();
    void linksOutOfThePrefix();
    void liesWithin_data();
    void liesWithin();
    void optionsRemoveNothing_data();
    void optionsRemoveNothing();

private:
    // One folder for the whole class, so lock files from earlier tests stay in it. They do not
    // disturb later ones, because an unlocked file does not count as a running server.
    QTemporaryDir m_serverRoot; // stands in for /tmp, so no real wineserver's folder is touched
};

// The header escapes are undone: a doubled backslash becomes one, "\]" becomes a bracket inside
// the name, and \x5b8b becomes the character with that code. The number after the closing bracket
// is not part of the key. A line that is no complete header gives an empty key.
void TestWinePrefixUninstall::headerKey_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << QByteArray("[Software\\\\Wine\\\\Drivers] 1700000000\n") << "Software\\Wine\\Drivers";
    QTest::newRow("escaped bracket") << QByteArray("[A\\]B\\\\C] 1\n") << "A]B\\C";
    QTest::newRow("non-ASCII") << QByteArray("[Fonts\\\\\\x5b8b\\x4f53] 1\n") << QString::fromUtf8("Fonts\\宋体");
    QTest::newRow("value line") << QByteArray("\"[x]\"=\"y\"\n") << QString();
    QTest::newRow("unclosed") << QByteArray("[Software\\\\Wine\n") << QString();
}

void TestWinePrefixUninstall::headerKey()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QCOMPARE(wineRegistryKeyOfHeader(line), key);
}

// Both keys are passed as SOFTWARE while the file mostly says Software, so matching must ignore
// case. Two keys remove four sections: Tellora, its subkeys Parts and Last, and the Wow6432Node
// twin.
void TestWinePrefixUninstall::registryKeepsEveryOtherByte()
{
    const WineRegistryEdit edit = removeWineRegistryKeys(
        registryText(true), {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora",
                             "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora"});
    QCOMPARE(edit.removedSections, 4);
    QCOMPARE(edit.content, registryText(false));

    // A key that is not in the file must remove nothing and give back identical bytes.
    const WineRegistryEdit again = removeWineRegistryKeys(edit.content, {"SOFTWARE\\Tellora"});
    QCOMPARE(again.removedSections, 0);
    QCOMPARE(again.content, edit.content);
}

// An empty alias means the name already fits 8.3 and needs none; lower case alone is no reason for
// one. Otherwise the base loses spaces and inner dots, is cut to six characters and gets ~1, and
// the extension is cut to three: "a b.html" gives AB~1.HTM, and "My Doc.s.txt" gives MYDOCS~1.TXT.
void TestWinePrefixUninstall::shortNameAlias_data()
{
    QTest::addColumn<QString>("longName");
    QTest::addColumn<QString>("alias");

    QTest::newRow("Start Menu") << "Start Menu" << "STARTM~1";
    QTest::newRow("Accessories") << "Accessories" << "ACCESS~1";
    QTest::newRow("shortcut") << "Tellora Talking Clock.lnk" << "TELLOR~1.LNK";
    QTest::newRow("8.3 already") << "Programs" << "";
    QTest::newRow("8.3 lower case") << "tellora.exe" << "";
    QTest::newRow("short base with space") << "a b.html" << "AB~1.HTM";
    QTest::newRow("inner dots dropped") << "My Doc.s.txt" << "MYDOCS~1.TXT";
    QTest::newRow("bad characters") << "x+y z.lnk" << "X_YZ~1.LNK";
    QTest::newRow("leading dot") << ".profile" << "PROFIL~1";
    // Counted in characters: the first letter takes two bytes in UTF-8 but yields a single
    // underscore.
    QTest::newRow("a letter beyond ASCII is one _") << "Über.txt" << "_BER~1.TXT";
    // Two letters beyond ASCII become two underscores, so the first six characters give GR__EN.
    // Cutting after six bytes would end sooner.
    QTest::newRow("six letters, not six bytes") << "Größenangaben.txt" << "GR__EN~1.TXT";
}

void TestWinePrefixUninstall::shortNameAlias()
{
    QFETCH(QString, longName);
    QFETCH(QString, alias);
    // The leading :: is needed, because inside the class the plain name means this test method and
    // not the function under test.
    QCOMPARE(::shortNameAlias(longName), alias);
}

// A null QByteArray and an empty one differ here: null means the variable is unset, empty means it
// is set to nothing. Both have to fall back to .wine in the home folder.
void TestWinePrefixUninstall::prefixFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("winePrefix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("WINEPREFIX set") << QByteArray("/opt/prefixes/old") << "/opt/prefixes/old";
    QTest::newRow("WINEPREFIX empty") << QByteArray("") << "/home/someone/.wine";
    QTest::newRow("WINEPREFIX unset") << QByteArray() << "/home/someone/.wine";
}

void TestWinePrefixUninstall::prefixFromEnvironment()
{
    QFETCH(QByteArray, winePrefix);
    QFETCH(QString, expected);
    // The environment belongs to the whole test process, so HOME is put back and WINEPREFIX
    // removed before the comparison, which would leave the function early on a mismatch.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    if (winePrefix.isNull())
        qunsetenv("WINEPREFIX");
    else
        qputenv("WINEPREFIX", winePrefix);
    const QString prefix = WinePrefixBackend::prefixFromEnvironment();
    qputenv("HOME", oldHome);
    qunsetenv("WINEPREFIX");
    QCOMPARE(prefix, expected);
}

void TestWinePrefixUninstall::removesThroughEachNaming_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("bystanders");
    QTest::newRow("long names") << kLongNames << kLongBystanders;
    QTest::newRow("literal short names") << kShortNames << kShortBystanders;
    QTest::newRow("other case") << kOtherCase << kOtherCaseBystanders;
}

void TestWinePrefixUninstall::removesThroughEachNaming()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, bystanders);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    for (const QString& file : files + bystanders)
        prefix.plant(file);
    prefix.writeRegistry(registryText(true));
    // Taken before the run. In the "other case" row, a new lower-case "windows" folder created
    // beside "Windows" would show up as a difference.
    const QStringList folders = QDir(prefix.path("")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    QCOMPARE(shownText(presenter), kSuccess);
    QCOMPARE(presenter.shown.back().icon, MessageIcon::Information);
    QCOMPARE(prefix.registry(), registryText(false));
    for (const QString& file : files)
        QVERIFY2(!prefix.exists(file), qPrintable(file));
    for (const QString& file : bystanders)
        QVERIFY2(prefix.exists(file), qPrintable(file));
    // Only files may go, never the folders around them, even when a folder has become empty.
    for (const QString& file : files) {
        // every folder that held one of the files is still there
        QVERIFY2(QFileInfo(QFileInfo(prefix.path(file)).path()).isDir(), qPrintable(file));
    }
    QCOMPARE(QDir(prefix.path("")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
    // Matches names that continue after "system.reg.", such as a temporary or backup copy, but not
    // system.reg itself.
    QVERIFY(QDir(prefix.root()).entryList({"system.reg.*"}, QDir::Files).isEmpty());

    // A second run finds nothing and says the same.
    RecordingPresenter second;
    // The same backend object is used again, so it has to look at the disk afresh and treat files
    // that are already gone as success.
    runUninstall(*backend, second);
    QCOMPARE(shownText(second), kSuccess);
    QCOMPARE(prefix.registry(), registryText(false));
}

// A missing prefix counts as an uninstall with nothing left to do, and the run must not create the
// folder while looking.
void TestWinePrefixUninstall::noPrefixIsNothingToRemove()
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/no-such-prefix";
    WinePrefixBackend backend(missing, {m_serverRoot.path()});
    RecordingPresenter presenter;
    runUninstall(backend, presenter);
    QCOMPARE(shownText(presenter), kSuccess);
    QVERIFY(!QFileInfo::exists(missing));
}

// With "C:\" as the Windows directory the path already ends in a separator, so joining must not
// add another: the first file is C:\tellora.exe. The two shortcuts are planted one under its short
// and one under its long name, to show that both are found in a single run.
void TestWinePrefixUninstall::rootWindowsDirectory()
{
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    const QStringList atRoot{"tellora.exe", "tellora.ini", "inf/tellora.inf",
                             "Start Menu/Programs/StartUp/TELLOR~1.LNK",
                             "Start Menu/Programs/Accessories/Tellora Talking Clock.lnk"};
    for (const QString& file : atRoot)
        prefix.plant(file);

    auto backend = backendFor(prefix, m_serverRoot.path(), "C:\\");
    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(*backend, presenter);

    QCOMPARE(report.windowsDirectory, std::string("C:\\"));
    QCOMPARE(report.filesTried.front(), std::string("C:\\tellora.exe"));
    // The path tried is always the short form, although the planted Accessories shortcut has a
    // long name; the backend matches the two.
    QCOMPARE(report.filesTried.at(4), std::string("C:\\STARTM~1\\PROGRAMS\\ACCESS~1\\TELLOR~1.LNK"));
    for (const QString& file : atRoot)
        QVERIFY2(!prefix.exists(file), qPrintable(file));
    QCOMPARE(shownText(presenter), kSuccess);
}

// Both StartUp names shorten to TELLOR~1.LNK, so the short name does not say which file is meant
// and neither may be deleted. Accessories holds a single candidate, which goes as usual.
void TestWinePrefixUninstall::neverGuessesBetweenTwoAliases()
{
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    prefix.plant("windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk");
    prefix.plant("windows/Start Menu/Programs/StartUp/Tellora Timer.lnk");
    prefix.plant("windows/Start Menu/Programs/Accessories/Tellora Talking Clock.lnk");

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    QVERIFY(prefix.exists("windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk"));
    QVERIFY(prefix.exists("windows/Start Menu/Programs/StartUp/Tellora Timer.lnk"));
    QVERIFY(!prefix.exists("windows/Start Menu/Programs/Accessories/Tellora Talking Clock.lnk"));
    const QString startUp = prefix.root() + "/dosdevices/c:/windows/Start Menu/Programs/StartUp";
    // The entry is given as a Windows path with the prefix, because no single file on disk was
    // settled on. Both candidates are named in the explanation.
    QCOMPARE(shownText(presenter),
             kLeftIntroLine + "\nC:\\windows\\STARTM~1\\PROGRAMS\\STARTUP\\TELLOR~1.LNK in " + prefix.root() +
                 "\n    \"TELLOR~1.LNK\" in " + startUp +
                 " could mean any of \"Tellora Talking Clock.lnk\", \"Tellora Timer.lnk\", so none was removed.\n");
    QCOMPARE(presenter.shown.back().icon, MessageIcon::Warning);
}

// Two places for the server's folder. The first is named after the user's number. In the second,
// the folder's name is read from a file called wineserver inside the prefix, so that row has to
// write this file.
void TestWinePrefixUninstall::runningServerLeavesRegistryAlone_data()
{
    QTest::addColumn<QString>("serverFolder");
    QTest::addColumn<QByteArray>("namedInPrefix");
    QTest::newRow("upstream layout") << QString(".wine-%1").arg(::getuid()) << QByteArray();
    QTest::newRow("Debian layout") << "wine-Ab12Cd" << QByteArray("wine-Ab12Cd");
}

void TestWinePrefixUninstall::runningServerLeavesRegistryAlone()
{
    QFETCH(QString, serverFolder);
    QFETCH(QByteArray, namedInPrefix);

    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    prefix.writeRegistry(registryText(true));
    prefix.plant("windows/tellora.exe");
    if (!namedInPrefix.isNull()) {
        // The file object ends with this block, which flushes the name to disk before
        // wineServerLockFiles reads it.
        QFile named(prefix.root() + "/wineserver");
        QVERIFY(named.open(QIODevice::WriteOnly));
        named.write(namedInPrefix);
    }
    // The server's folder is named after the device and inode of the prefix folder in hexadecimal:
    // device 2049 and inode 256 give server-801-100. The prefix must therefore exist before the
    // path is built.
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(prefix.root()).constData(), &info), 0);
    const QString lock = QString("%1/%2/server-%3-%4/lock")
                             .arg(m_serverRoot.path(), serverFolder)
                             .arg(static_cast<qulonglong>(info.st_dev), 0, 16)
                             .arg(static_cast<qulonglong>(info.st_ino), 0, 16);
    QVERIFY(wineServerLockFiles(prefix.root(), {m_serverRoot.path()}).contains(lock));

    // Declared in the test's scope, so the lock is held through the whole run and released on
    // every way out, failed checks included.
    LockHolder server(lock);
    QVERIFY(server.locked());
    QVERIFY(wineServerRunning(prefix.root(), {m_serverRoot.path()}));

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    // Only the registry step is held back. The file is still removed, and the message names the
    // registry key as the one thing left.
    QCOMPARE(prefix.registry(), registryText(true));
    QVERIFY(!prefix.exists("windows/tellora.exe"));
    QCOMPARE(shownText(presenter),
             kLeftIntroLine + "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora in " +
                 prefix.root() +
                 "/system.reg\n    Wine is running in this prefix and would write its own copy of the registry back, "
                 "so the registry was left unchanged. Close every Wine program (for instance with \"wineserver "
                 "-k\") and run TLUnstal again.\n");
}

// A server that has crashed leaves its lock file behind with no process holding a lock on it. The
// existence of the file alone must not stop the registry edit.
void TestWinePrefixUninstall::staleServerLockIsNotAServer()
{
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    prefix.writeRegistry(registryText(true));
    const QString lock = wineServerLockFiles(prefix.root(), {m_serverRoot.path()}).constFirst();
    QDir().mkpath(QFileInfo(lock).path());
    QFile stale(lock);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);
    QCOMPARE(prefix.registry(), registryText(false));
    QCOMPARE(shownText(presenter), kSuccess);
}

// Three ways to make one file resist while the other four can still be removed.
void TestWinePrefixUninstall::undeletableFileIsReported_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder in the file's place") << "folder";
    QTest::newRow("immutable file") << "immutable";
    QTest::newRow("read-only folder") << "read-only";
}

void TestWinePrefixUninstall::undeletableFileIsReported()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    for (const QString& file : kLongNames)
        prefix.plant(file);
    // This test writes no system.reg, yet the expected text lists only this file: a missing
    // registry is not reported as something left.
    const QString stuck = prefix.path("windows/inf/tellora.inf");
    QString reason;
    if (how == "folder") {
        QVERIFY(QFile::remove(stuck));
        QVERIFY(QDir().mkpath(stuck + "/inside"));
        reason = "It is a folder, and only files are removed.";
    } else if (how == "immutable") {
        // The kernel refuses to unlink an immutable file even for root, with "Operation not
        // permitted", so this row also works where the read-only one is skipped.
        if (!setImmutable(stuck, true))
            QSKIP("This file system or user cannot set the immutable attribute");
        reason = "Operation not permitted.";
    } else {
        // root may delete from a read-only folder, so this case only shows for other users
        if (::geteuid() == 0)
            QSKIP("Running as root, which a read-only folder does not stop; the other rows cover root");
        // Deleting a file needs write permission on its folder, not on the file. Read and execute
        // stay, so the file can still be found.
        QVERIFY(QFile::setPermissions(QFileInfo(stuck).path(), QFile::ReadOwner | QFile::ExeOwner));
        reason = "Permission denied.";
    }

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);
    // Run before the obstacle is lifted, to show that a repeated run reports the file again and
    // does not turn into a success.
    RecordingPresenter second;
    runUninstall(*backend, second);

    // Undone before the first check. A check that fails returns at once, and QTemporaryDir could
    // not delete an immutable file or the contents of a read-only folder.
    if (how == "immutable")
        setImmutable(stuck, false);
    if (how == "read-only")
        QFile::setPermissions(QFileInfo(stuck).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(QFileInfo::exists(stuck));
    for (const QString& file : kLongNames) {
        if (prefix.path(file) != stuck)
            QVERIFY2(!prefix.exists(file), qPrintable(file));
    }
    // The reported path runs through dosdevices/c:, not through drive_c, although both lead to the
    // same file.
    const QString expected = kLeftIntroLine + "\n" + prefix.root() + "/dosdevices/c:/windows/inf/tellora.inf\n    " +
                             reason + "\n";
    QCOMPARE(shownText(presenter), expected);
    QCOMPARE(presenter.shown.back().icon, MessageIcon::Warning);
    QCOMPARE(presenter.shown.back().title, std::string("Tellora 2.0 Uninstall Utility"));
    QCOMPARE(shownText(second), expected);
}

// Where an installer under Wine leaves its Start menu entries, by the age of the prefix. Each row
// plants the two shortcuts under their long name and a bystander beside each.
void TestWinePrefixUninstall::shortcutsInEachStartMenu_data()
{
    QTest::addColumn<QString>("startMenu"); // below drive_c
    QTest::newRow("all users, current prefix") << "ProgramData/Microsoft/Windows/Start Menu";
    QTest::newRow("the user, current prefix") << "users/someone/AppData/Roaming/Microsoft/Windows/Start Menu";
    QTest::newRow("another user, other case") << "users/Guest/appdata/roaming/microsoft/windows/start menu";
    QTest::newRow("the user, old prefix") << "users/someone/Start Menu";
    QTest::newRow("all users, old prefix") << "users/Public/Start Menu";
    QTest::newRow("Windows directory, oldest prefix") << "windows/Start Menu";
}

void TestWinePrefixUninstall::shortcutsInEachStartMenu()
{
    QFETCH(QString, startMenu);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    // Gives each row a user folder, in most of them without any Start menu, which must not be
    // reported as a problem.
    QDir().mkpath(prefix.path("users/someone/Desktop"));
    const QStringList shortcuts{startMenu + "/Programs/StartUp/Tellora Talking Clock.lnk",
                                startMenu + "/Programs/Accessories/Tellora Talking Clock.lnk"};
    // The third has exactly the wanted name but lies directly in Programs. Only StartUp and
    // Accessories are searched, so it has to survive.
    const QStringList bystanders{startMenu + "/Programs/StartUp/Other Program.lnk",
                                 startMenu + "/Programs/Accessories/Notepad.lnk",
                                 startMenu + "/Programs/Tellora Talking Clock.lnk"};
    for (const QString& file : shortcuts + bystanders)
        prefix.plant(file);

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    QCOMPARE(shownText(presenter), kSuccess);
    for (const QString& file : shortcuts)
        QVERIFY2(!prefix.exists(file), qPrintable(file));
    for (const QString& file : bystanders)
        QVERIFY2(prefix.exists(file), qPrintable(file));
}

// Success is said only when no copy is left in any of the places.
void TestWinePrefixUninstall::shortcutLeftInOnePlaceIsReported()
{
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    const QString common = "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk";
    const QString own = "users/someone/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/"
                        "Tellora Talking Clock.lnk";
    prefix.plant(common);
    // A folder under the shortcut's name blocks removal in the second place, while the first place
    // holds an ordinary file.
    QVERIFY(QDir().mkpath(prefix.path(own) + "/inside"));

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(*backend, presenter);

    QVERIFY(!prefix.exists(common));
    QVERIFY(QFileInfo(prefix.path(own)).isDir());
    QCOMPARE(shownText(presenter), kLeftIntroLine + "\n" + prefix.root() + "/dosdevices/c:/" + own +
                                       "\n    It is a folder, and only files are removed.\n");
    QCOMPARE(presenter.shown.back().icon, MessageIcon::Warning);
    // Each place is tried once.
    std::vector<std::string> tried = report.filesTried;
    // Sorting puts equal paths side by side, so adjacent_find reaches the end only if no path was
    // tried twice.
    std::sort(tried.begin(), tried.end());
    QVERIFY(std::adjacent_find(tried.begin(), tried.end()) == tried.end());
}

// system.reg as a link to a registry kept elsewhere: the file it points to is edited, the link stays.
void TestWinePrefixUninstall::symlinkedRegistryIsEditedWhereItPoints()
{
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    QVERIFY(QDir().mkpath(dir.path() + "/kept"));
    const QString target = dir.path() + "/kept/system.reg";
    {
        // The inner block closes the file, so its bytes are on disk before the uninstaller opens
        // it.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(registryText(true));
    }
    // The target is relative to the prefix folder, where the link lies.
    QVERIFY(QFile::link("../kept/system.reg", prefix.root() + "/system.reg"));

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    QCOMPARE(shownText(presenter), kSuccess);
    const QFileInfo link(prefix.root() + "/system.reg");
    // Writing a new file and renaming it over system.reg would replace the link with a plain file
    // and leave the real registry unedited. This check and the content check below cover both
    // halves.
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QFile edited(target);
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), registryText(false));
    // No temporary file may stay beside the target either, which is where a rename would need one.
    QCOMPARE(QDir(dir.path() + "/kept").entryList(QDir::Files), QStringList{"system.reg"});
    QVERIFY(QDir(prefix.root()).entryList({"system.reg.*"}, QDir::Files).isEmpty());
}

// With a missing or dangling c: link the uninstaller falls back to drive_c. Only when that is gone
// too are the files reported.
void TestWinePrefixUninstall::driveCWithoutItsLink_data()
{
    QTest::addColumn<QString>("link");   // what dosdevices/c: is: "none", or a link target
    QTest::addColumn<bool>("hasDriveC"); // whether drive_c is there
    QTest::newRow("no c: link") << "none" << true;
    QTest::newRow("c: link to nowhere") << "../gone" << true;
    QTest::newRow("neither c: nor drive_c") << "none" << false;
}

void TestWinePrefixUninstall::driveCWithoutItsLink()
{
    QFETCH(QString, link);
    QFETCH(bool, hasDriveC);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    for (const QString& file : kLongNames)
        prefix.plant(file);
    prefix.plant("ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk");
    prefix.writeRegistry(registryText(true));
    // Removes the link itself, not the folder it points to. Planting came first and went through
    // drive_c, so the files are unaffected.
    QVERIFY(QFile::remove(prefix.root() + "/dosdevices/c:"));
    if (link != "none")
        QVERIFY(QFile::link(link, prefix.root() + "/dosdevices/c:"));
    if (!hasDriveC)
        QVERIFY(QDir(prefix.path("")).removeRecursively());

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    runUninstall(*backend, presenter);

    // Checked for each row: system.reg lies outside the drive, so it is edited even when there is
    // no drive C: at all.
    QCOMPARE(prefix.registry(), registryText(false));
    if (hasDriveC) {
        QCOMPARE(shownText(presenter), kSuccess);
        for (const QString& file : kLongNames)
            QVERIFY2(!prefix.exists(file), qPrintable(file));
        QVERIFY(!prefix.exists("ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk"));
        return;
    }
    // One entry for each name in kRelativeFiles, in that order. With no drive there is no way to
    // tell whether a file exists, so they are listed as left and not as removed.
    QString expected = kLeftIntroLine;
    for (const char* relative : kRelativeFiles)
        expected += QString("\nC:\\windows\\%1 in %2\n    The Wine prefix has no drive C: (neither dosdevices/c: nor "
                            "drive_c), so nothing in it could be looked for.\n")
                        .arg(QString::fromLatin1(relative), prefix.root());
    QCOMPARE(shownText(presenter), expected);
    QCOMPARE(presenter.shown.back().icon, MessageIcon::Warning);
}

// The real program with no display: the message on standard error, the outcome in the exit status.
void TestWinePrefixUninstall::headlessRun_data()
{
    QTest::addColumn<bool>("leaveOne");
    QTest::newRow("all removed") << false;
    QTest::newRow("one file left") << true;
}

void TestWinePrefixUninstall::headlessRun()
{
    QFETCH(bool, leaveOne);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    for (const QString& file : kLongNames)
        prefix.plant(file);
    prefix.writeRegistry(registryText(true));
    // An empty folder takes the file's place in the second row. Even that must not be removed.
    const QString stuck = prefix.path("windows/tellora.ini");
    if (leaveOne) {
        QVERIFY(QFile::remove(stuck));
        QVERIFY(QDir().mkpath(stuck));
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the child finds no display and no forced Qt platform, whatever the
    // test run itself was started with.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("WINEPREFIX", prefix.root());
    // Points the child at the test's own folder, as the backend argument does in the tests that
    // run in this process.
    env.insert("TMPDIR", m_serverRoot.path());
    program.setProcessEnvironment(env);
    program.start(TLUNSTAL_PROGRAM, QStringList());
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which means nothing if the process crashed.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(program.readAllStandardError());

    // The program ends the message with one more newline: the text for files left already ends in
    // one and so shows two, while the success text shows one. Standard output stays empty in both
    // cases.
    QCOMPARE(program.exitCode(), leaveOne ? 1 : 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    if (leaveOne)
        QCOMPARE(errors, kLeftIntroLine + "\n" + prefix.root() + "/dosdevices/c:/windows/tellora.ini\n"
                             "    It is a folder, and only files are removed.\n\n");
    else
        QCOMPARE(errors, kSuccess + "\n");
    QCOMPARE(prefix.registry(), registryText(false));
}

namespace {

// Everything below folder, links as links: its relative path, and the file's bytes or the link's
// target.
QMap<QString, QByteArray> treeState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    // Hidden and System bring in dot files and broken links. Links are listed but not entered,
    // since FollowSymlinks is not given.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray value;
        // Tested before isFile, which follows the link and would record the target's content
        // instead.
        if (info.isSymLink()) {
            value = "link to " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isFile()) {
            QFile file(path);
            // A distinct value, so that a file that can no longer be read does not look like an
            // empty one.
            value = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        } else {
            value = "folder";
        }
        state.insert(QDir(folder).relativeFilePath(path), value);
    }
    return state;
}

// Kept apart from kLongNames because it lies below the user's folder. It shows that files outside
// the Windows directory still go when only that directory is a link.
const QString kUserShortcut =
    "users/someone/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp/Tellora Talking Clock.lnk";

} // namespace

// A prefix where a folder on the way to Tellora's files is a link to a place outside it. Each row
// names the links (below the prefix, "@out/" for the outside folder) and which of the files
// (below drive C:) are then reached through a link out: those stay, everything outside stays as it
// was, and every other file goes.
void TestWinePrefixUninstall::linksOutOfThePrefix_data()
{
    QTest::addColumn<QStringList>("links"); // pairs: the link, then its target
    QTest::addColumn<QStringList>("outside");
    const QStringList all = kLongNames + QStringList{kUserShortcut};
    QTest::newRow("windows/inf") << QStringList{"drive_c/windows/inf", "@out/inf"}
                                 << QStringList{"windows/inf/tellora.inf"};
    QTest::newRow("Start Menu") << QStringList{"drive_c/windows/Start Menu", "@out/Start Menu"}
                                << kLongNames.mid(3, 2);
    QTest::newRow("StartUp, deeper down")
        << QStringList{"drive_c/windows/Start Menu/Programs/StartUp", "@out/StartUp"} << kLongNames.mid(3, 1);
    QTest::newRow("users/<name>") << QStringList{"drive_c/users/someone", "@out/someone"}
                                  << QStringList{kUserShortcut};
    QTest::newRow("the Windows directory") << QStringList{"drive_c/windows", "@out/windows"} << kLongNames;
    QTest::newRow("dosdevices/c: to a folder elsewhere") << QStringList{"dosdevices/c:", "@out/drive"} << all;
    // Counted from drive_c/windows, three steps up lead through drive_c and the prefix to the
    // temporary folder, so the link ends in outside/inf.
    QTest::newRow("relative link climbing out")
        << QStringList{"drive_c/windows/inf", "../../../outside/inf"} << QStringList{"windows/inf/tellora.inf"};
    // A link is not refused for being a link: this one ends in drive_c/kept/inf, within the
    // prefix, so its file is removed and nothing is left.
    QTest::newRow("a link that stays inside")
        << QStringList{"drive_c/windows/inf", "../kept/inf"} << QStringList{};
}

void TestWinePrefixUninstall::linksOutOfThePrefix()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, outside);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    const QString out = dir.path() + "/outside";
    // The two relative rows need their targets in place beforehand; targets written with @out/ are
    // made in the loop.
    QVERIFY(QDir().mkpath(out + "/inf"));
    QVERIFY(QDir().mkpath(prefix.path("kept/inf")));
    QVERIFY(QDir().mkpath(prefix.path("users/someone/Desktop")));
    // Steps through the list two at a time; the bound i + 1 keeps a list of odd length from being
    // read past its end.
    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        const QString link = prefix.root() + "/" + links[i];
        QString target = links[i + 1];
        if (target.startsWith("@out/")) {
            // mid(4) drops "@out" but keeps the slash, so "@out/inf" becomes the outside folder
            // followed by "/inf".
            target = out + target.mid(4);
            QVERIFY(QDir().mkpath(target));
        }
        // isDir follows links, so dosdevices/c: passes it as well. The second condition sends it
        // to QFile::remove, which takes away the link and not the contents of drive_c.
        if (QFileInfo(link).isDir() && !QFileInfo(link).isSymLink())
            QVERIFY(QDir(link).removeRecursively());
        else
            QFile::remove(link);
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY2(QFile::link(target, link), qPrintable(link));
    }
    // Planted through drive C:, so a file reached through a link lands where the link leads.
    const QStringList files = kLongNames + QStringList{kUserShortcut};
    for (const QString& file : files) {
        const QString path = prefix.root() + "/dosdevices/c:/" + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile planted(path);
        QVERIFY2(planted.open(QIODevice::WriteOnly), qPrintable(path));
        planted.write("planted");
    }
    prefix.writeRegistry(registryText(true));
    // Taken after planting, so it includes the files that landed outside. One deleted, changed or
    // added there makes the comparison after the run fail.
    const QMap<QString, QByteArray> outsideBefore = treeState(out);

    auto backend = backendFor(prefix, m_serverRoot.path());
    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(*backend, presenter);

    QCOMPARE(treeState(out), outsideBefore);
    // Links on the way to the files do not hold back the registry, which is edited in each row.
    QCOMPARE(prefix.registry(), registryText(false));
    // Collected in the order of the report and compared as a list, so the rows must name their
    // files in the order the uninstaller tries them.
    QStringList left;
    for (const LeftItem& item : report.left) {
        left << QString::fromStdString(item.what);
        QVERIFY2(QString::fromStdString(item.why).startsWith("Its folder leads out of the Wine prefix, to "),
                 item.why.c_str());
    }
    QStringList expected;
    for (const QString& file : outside)
        expected << prefix.root() + "/dosdevices/c:/" + file;
    QCOMPARE(left, expected);
    for (const QString& file : files) {
        if (!outside.contains(file))
            QVERIFY2(!QFileInfo::exists(prefix.root() + "/dosdevices/c:/" + file), qPrintable(file));
    }
    if (expected.isEmpty()) {
        QCOMPARE(shownText(presenter), kSuccess);
    } else {
        QCOMPARE(presenter.shown.back().icon, MessageIcon::Warning);
        // The place each link leads to is named with it.
        QVERIFY2(shownText(presenter).contains(QFileInfo(out).canonicalFilePath()), qPrintable(shownText(presenter)));
    }
}

// Paths are compared by whole folder names: .wine-old starts with the letters of .wine but is a
// different folder. The root row needs care, because "/" already ends in a separator and adding
// another would match no path.
void TestWinePrefixUninstall::liesWithin_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("within");
    QTest::newRow("the folder itself") << "/home/u/.wine" << "/home/u/.wine" << true;
    QTest::newRow("below it") << "/home/u/.wine/drive_c/windows" << "/home/u/.wine" << true;
    QTest::newRow("a name that only begins the same") << "/home/u/.wine-old/drive_c" << "/home/u/.wine" << false;
    QTest::newRow("above it") << "/home/u" << "/home/u/.wine" << false;
    QTest::newRow("beside it") << "/etc" << "/home/u/.wine" << false;
    QTest::newRow("a prefix at the root") << "/etc" << "/" << true;
    QTest::newRow("no prefix") << "/etc" << "" << false;
}

void TestWinePrefixUninstall::liesWithin()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, within);
    QCOMPARE(WinePrefixBackend::liesWithin(path, folder), within);
}

// The program removes as soon as it starts: an option, known or not, must come first and stop it.
void TestWinePrefixUninstall::optionsRemoveNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("--help") << QStringList{"--help"} << 0;
    QTest::newRow("--version") << QStringList{"--version"} << 0;
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2;
    QTest::newRow("--help and an argument") << QStringList{"--help", "now"} << 2;
    QTest::newRow("--") << QStringList{"--"} << 2;
}

void TestWinePrefixUninstall::optionsRemoveNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QTemporaryDir dir;
    Prefix prefix(dir.path() + "/pfx");
    for (const QString& file : kLongNames)
        prefix.plant(file);
    // Everything the program could remove is in place, so an option that failed to stop it would
    // show in the files and the registry.
    prefix.writeRegistry(registryText(true));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert("WINEPREFIX", prefix.root());
    env.insert("TMPDIR", m_serverRoot.path());
    program.setProcessEnvironment(env);
    program.start(TLUNSTAL_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    // Requested output is expected on standard output, and the complaint about a wrong call on
    // standard error.
    const QString said = QString::fromUtf8(status == 0 ? program.readAllStandardOutput() : program.readAllStandardError());
    // TELLORA_VERSION has to be a string literal, because it is joined with its neighbours at
    // compile time.
    QVERIFY2(said.contains("Usage: TLUnstal [options]") || said.startsWith("TLUnstal " TELLORA_VERSION "\n"),
             qPrintable(said));
    QVERIFY2(!said.contains(kSuccess), qPrintable(said));

    // The content is read back as well, so a file emptied or rewritten in place is noticed too.
    for (const QString& file : kLongNames) {
        QFile planted(prefix.path(file));
        QVERIFY2(planted.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(planted.readAll(), QByteArray("planted"));
    }
    QCOMPARE(prefix.registry(), registryText(true));
}

// Creates a QCoreApplication and no GUI, so the tests need no display. The .moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWinePrefixUninstall)
#include "TestWinePrefixUninstall.moc"
