/*
 * Starts the three built programs as child processes, each in a throwaway home folder, and checks
 * their exit status, both output streams and what they left on disk. run() builds the environment
 * and hands back a Run, which the tests compare with rows that Qt Test fetches from the matching
 * _data slot beforehand. The manual page test takes the options from the program's own --help, so
 * page and program are held against each other. The last test starts no program and compares the
 * release notes and the metainfo with the version macro.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The three programs' command lines as a terminal without a display meets them: --help and
// --version answer and touch nothing, an unknown option is one line and the usage with status 2.
// Beside them what says the same things again: the manual pages and the release history.
class TestCommandLines : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void manualPageNamesEveryOption_data();
    void manualPageNamesEveryOption();
    void oneVersionEverywhere();
};

namespace {

struct Run
{
    // Stays -1 when the program did not start, ran out of time or crashed, so it cannot be
    // mistaken for the 0 or 2 that the rows expect.
    int status = -1;
    QString out;
    QString err;
};

// A program of the build with a home of its own; DISPLAY as given ("" for none).
Run run(const QString& program, const QStringList& arguments, const QString& home, const QString& display)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The session that runs the tests must not leak in. An inherited QT_QPA_PLATFORM=offscreen,
    // for instance, would let a program create its windows without a display and hide the mistake.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    // Without a display the variable stays unset, which is not the same as being set to an empty
    // string.
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    // Each of these places lies under the temporary home, so what a program writes there shows up
    // in filesUnder(). The folders are not created here, so even an empty one made by the program
    // counts.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TELLORA_INSTANCE_DIR"), home + QStringLiteral("/instance"));
    env.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/wine"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TELLORA_BIN_DIR "/") + program, arguments);
    Run result;
    // A program that could not be started also ends here, because waitForFinished() returns false
    // for it too. After a timeout the second wait collects the killed process before the QProcess
    // is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // The exit code has a meaning only after a normal exit. A crash keeps the -1 but still returns
    // the output, for the failure message.
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList filesUnder(const QString& root)
{
    QStringList found;
    // Hidden brings in dot files, and System brings in sockets, FIFOs and broken links, which a
    // plain listing leaves out.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(root.size());
    return found;
}

// A missing file and an empty one both give an empty string, so callers notice either through
// their checks on the text.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

void TestCommandLines::answersWithoutADisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("firstLine"); // of standard output for status 0, of standard error else

    // A display that does not exist: an attempt to open it would abort the program.
    const QString unreachable = QStringLiteral(":4077");
    // Seven rows for each program, 21 in all. Help, version and the unknown option run once
    // without DISPLAY and once with the unreachable one, since the answer has to come before any
    // connection is tried.
    for (const char* name : {"tellora", "tlorder", "TLUnstal"}) {
        const QString program = QString::fromLatin1(name);
        const QString usage = QStringLiteral("Usage: %1 [options]").arg(program);
        const QString version = program + QStringLiteral(" " TELLORA_VERSION);
        QTest::addRow("%s --help", name)
            << program << QStringList{QStringLiteral("--help")} << QString() << 0 << usage;
        QTest::addRow("%s -h, a display set", name)
            << program << QStringList{QStringLiteral("-h")} << unreachable << 0 << usage;
        QTest::addRow("%s --version", name)
            << program << QStringList{QStringLiteral("--version")} << QString() << 0 << version;
        QTest::addRow("%s -v, a display set", name)
            << program << QStringList{QStringLiteral("-v")} << unreachable << 0 << version;
        QTest::addRow("%s --bogus", name) << program << QStringList{QStringLiteral("--bogus")} << QString()
                                          << 2 << program + QStringLiteral(": Unknown option 'bogus'.");
        QTest::addRow("%s --bogus, a display set", name)
            << program << QStringList{QStringLiteral("--bogus")} << unreachable << 2
            << program + QStringLiteral(": Unknown option 'bogus'.");
        QTest::addRow("%s with an argument", name)
            << program << QStringList{QStringLiteral("now")} << QString() << 2
            << program + QStringLiteral(": unexpected argument 'now'");
    }
}

void TestCommandLines::answersWithoutADisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, firstLine);
    // A new home for each row, so files made in one row cannot fail the next.
    QTemporaryDir home;
    QVERIFY(home.isValid());

    const Run result = run(program, arguments, home.path(), display);
    // The status comes first, with both streams in the message, since a crash would otherwise show
    // only as a puzzling difference in text.
    QVERIFY2(result.status == status,
             qPrintable(QStringLiteral("status %1\n%2%3").arg(result.status).arg(result.out, result.err)));
    const QString usage = QStringLiteral("Usage: %1 [options]").arg(program);
    if (status == 0) {
        QCOMPARE(result.out.section(QLatin1Char('\n'), 0, 0), firstLine);
        QCOMPARE(result.err, QString());
        // Help and version rows share status 0 and are told apart by the first line they expect.
        if (firstLine == usage)
            QVERIFY2(result.out.contains(QLatin1String("--version")), qPrintable(result.out));
        else
            QVERIFY2(result.out.contains(QLatin1String("GPL-3.0-or-later")), qPrintable(result.out));
    } else {
        const QStringList lines = result.err.split(QLatin1Char('\n'));
        // value() gives an empty string past the end of the list, so an error of a single line
        // fails the comparison instead of stopping the test program.
        QCOMPARE(lines.value(0), firstLine);
        QCOMPARE(lines.value(1), usage);
        QCOMPARE(result.out, QString());
    }
    // Nothing was made: no settings, alarm file, lock, socket or prefix.
    QCOMPARE(filesUnder(home.path()), QStringList());
}

void TestCommandLines::manualPageNamesEveryOption_data()
{
    QTest::addColumn<QString>("program");
    for (const char* name : {"tellora", "tlorder", "TLUnstal"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestCommandLines::manualPageNamesEveryOption()
{
    QFETCH(QString, program);
    QTemporaryDir home;
    const QString page = QStringLiteral(TELLORA_SOURCE_DIR "/docs/man/%1.1").arg(program);
    const QString roff = readText(page);
    QVERIFY2(!roff.isEmpty(), qPrintable(page));
    // The title is in capitals although the file keeps the program's spelling: TLUnstal.1 has to
    // begin with ".TH TLUNSTAL 1 ".
    QVERIFY(roff.startsWith(QStringLiteral(".TH %1 1 ").arg(program.toUpper())));
    QVERIFY2(roff.contains(QStringLiteral("\"Tellora " TELLORA_VERSION "\"")),
             "the page names another version");

    const Run help = run(program, {QStringLiteral("--help")}, home.path(), QString());
    QCOMPARE(help.status, 0);
    // From a line such as "  -h, --help  Displays help" this captures "--help". The short form is
    // optional, and MultilineOption lets ^ match at the start of each line.
    static const QRegularExpression option(QStringLiteral("^\\s+(?:-\\w, )?(--[\\w-]+)"),
                                           QRegularExpression::MultilineOption);
    int options = 0;
    for (const QRegularExpressionMatch& match : option.globalMatch(help.out)) {
        QString inRoff = match.captured(1);
        // In roff a literal minus is written "\-", so "--help" is looked up as "\-\-help".
        inRoff.replace(QLatin1Char('-'), QStringLiteral("\\-"));
        QVERIFY2(roff.contains(inRoff), qPrintable(match.captured(1) + QStringLiteral(" is not in ") + page));
        ++options;
    }
    // Had the layout of the help changed so that nothing matched, the loop above would pass
    // without checking anything.
    QVERIFY2(options >= 2, qPrintable(help.out));

    // The page as man formats it, with its warnings on: no markup mistakes.
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man is not installed (package man-db)");
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps the formatting, and the warnings that depend on it, independent of the
    // terminal.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    man.setProcessEnvironment(env);
    // -l reads the page as a local file instead of searching the installed manuals, and -E sets
    // the encoding that is decoded below.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                      QStringLiteral("UTF-8"), QStringLiteral("-l"), page});
    QVERIFY(man.waitForFinished(60000));
    const QString warnings = QString::fromUtf8(man.readAllStandardError());
    // A warning need not change the exit code, so standard error has to be empty as well.
    QVERIFY2(man.exitCode() == 0 && warnings.isEmpty(), qPrintable(warnings));
    QVERIFY(QString::fromUtf8(man.readAllStandardOutput()).contains(QLatin1String("SYNOPSIS")));
}

void TestCommandLines::oneVersionEverywhere()
{
    // NEWS becomes the package's changelog: its newest entry is the version being built.
    const QString news = readText(QStringLiteral(TELLORA_SOURCE_DIR "/NEWS"));
    // The first line, cut to its first two words: "tellora (3.0) stable; urgency=low" gives
    // "tellora (3.0)".
    QCOMPARE(news.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 0, 1),
             QStringLiteral("tellora (" TELLORA_VERSION ")"));
    const QString metainfo =
        readText(QStringLiteral(TELLORA_SOURCE_DIR "/desktop/org.tellora.Tellora.metainfo.xml"));
    // match() stops at the first release element, so the newest release has to stand on top. If
    // there is none, captured(1) is empty and the comparison fails.
    const QRegularExpressionMatch release =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\"")).match(metainfo);
    QCOMPARE(release.captured(1), QStringLiteral(TELLORA_VERSION));
    // The About window and the wizard say "Version 3.0": the version has that form.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
                .match(QStringLiteral(TELLORA_VERSION))
                .hasMatch());
}

QTEST_GUILESS_MAIN(TestCommandLines)
#include "TestCommandLines.moc"
