#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// `cpack -G DEB` from the build folder, then the package read back with dpkg-deb.
class TestDebianPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileNameNamesPackageVersionAndArchitecture();
    void controlFields_data();
    void controlFields();
    void dependsNamesWhatTheProgramsLoad_data();
    void dependsNamesWhatTheProgramsLoad();
    void recommendsQtsWaylandPlugin();
    void holdsTheProgramsLaunchersIconsAndMetainfo_data();
    void holdsTheProgramsLaunchersIconsAndMetainfo();
    void holdsNothingOutsideTheDesktopFolders();
    void programsAreStrippedAndHardened_data();
    void programsAreStrippedAndHardened();
    void changelogIsNewsAndNamesThisVersion();
    void copyrightIsMachineReadableAndCoversTheTree();
    void lintianFindsNoErrorOrWarning();

private:
    QString field(const QString& name) const;

    // Receives the package from cpack. Both temporary folders are removed with the test object, so
    // the paths below hold for as long as the tests run.
    QTemporaryDir m_dir;
    QString m_package;
    QString m_architecture;
    // One string for each entry of the listing, mode and path joined by a space, as in "-rwxr-xr-x
    // ./usr/bin/tellora".
    QStringList m_contents;
    QTemporaryDir m_unpacked; // the package's files, as dpkg-deb -x lays them out
};

namespace {

// Returns what the program printed, standard error included, so that the caller can show it when a
// check fails. exitCode must not be null; it receives -1 after a failed start, a timeout or a
// crash. The default limit is 240000 ms, four minutes.
QString run(const QString& program, const QStringList& arguments, int* exitCode, int limitMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    *exitCode = -1;
    // False for a program that could not be started as well as for one that ran too long. The
    // caller then gets this message in place of the program's output.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
    }
    if (process.exitStatus() == QProcess::NormalExit)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAll());
}

} // namespace

void TestDebianPackage::initTestCase()
{
    // A skip in initTestCase() skips the whole class. dpkg-shlibdeps is not called from here:
    // cpack needs it to work out the dependencies.
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (packages dpkg, dpkg-dev)").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    int code = 0;
    // --config names the build's own file, so the working folder of the test does not matter, and
    // -B sends the package to the temporary folder.
    const QString cpack = run(QStringLiteral(TELLORA_CPACK_COMMAND),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                               QStringLiteral(TELLORA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                               m_dir.path()},
                              &code);
    QVERIFY2(code == 0, qPrintable(cpack));
    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("tellora_*.deb")}, QDir::Files);
    // Exactly one: first() below needs a list that is not empty, and with two it would be unclear
    // which package is being tested.
    QVERIFY2(debs.size() == 1, qPrintable(cpack));
    m_package = m_dir.filePath(debs.first());
    // dpkg ends its answer with a newline, which would otherwise get into the file name expected
    // later: "amd64\n" becomes "amd64".
    m_architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &code).trimmed();
    QCOMPARE(code, 0);

    QVERIFY(m_unpacked.isValid());
    // -x only lays out the files. It installs nothing, runs no maintainer script and needs no root
    // rights.
    const QString unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_unpacked.path()}, &code);
    QVERIFY2(code == 0, qPrintable(unpack));

    const QString listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package}, &code);
    QVERIFY2(code == 0, qPrintable(listing));
    // "-rwxr-xr-x root/root 72832 2026-12-22 14:51 ./usr/bin/TLUnstal": keep mode and path.
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\S.*)$"));
    // Each line has to fit the pattern. An entry that was quietly dropped could be a stray file
    // that holdsNothingOutsideTheDesktopFolders() would then not see.
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = row.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The sample line above becomes "-rwxr-xr-x ./usr/bin/TLUnstal". The last group takes the
        // rest of the line, so a path with spaces stays whole.
        m_contents << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
}

// Asked for a single field, dpkg-deb prints the value without the field's name. A field the
// package does not have comes back as an empty string.
QString TestDebianPackage::field(const QString& name) const
{
    int code = 0;
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}, &code).trimmed();
}

void TestDebianPackage::fileNameNamesPackageVersionAndArchitecture()
{
    // Debian's form is name, version and architecture joined by underscores, for example
    // tellora_3.0_amd64.deb.
    QCOMPARE(QFileInfo(m_package).fileName(), QStringLiteral("tellora_" TELLORA_VERSION "_%1.deb").arg(m_architecture));
}

void TestDebianPackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("Package") << QStringLiteral("Package") << QStringLiteral("^tellora$");
    // The dot has to be escaped, since the text is used as a regular expression: "^3.0$" becomes
    // "^3\.0$", which no longer accepts "3x0".
    QTest::newRow("Version") << QStringLiteral("Version") << QStringLiteral("^" TELLORA_VERSION "$").replace(QLatin1Char('.'), QStringLiteral("\\."));
    // A mail host with a dot: "localhost" is no host lintian takes.
    QTest::newRow("Maintainer") << QStringLiteral("Maintainer") << QStringLiteral("^[^<]+ <[^@>]+@[^>.]+\\.[^>]+>$");
    QTest::newRow("Section") << QStringLiteral("Section") << QStringLiteral("^utils$");
    // Lines after the first begin with a space in a control file. The pattern wants the summary on
    // the first line and "notification area" somewhere in the longer text below it.
    QTest::newRow("Description") << QStringLiteral("Description")
                                 << QStringLiteral("^talking clock .*\\n .*notification area");
}

void TestDebianPackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const QString value = field(name);
    // With this option ".*" runs across line ends, which the Description row needs because its
    // words may stand several lines apart.
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(value).hasMatch(),
             qPrintable(name + QStringLiteral(": ") + value));
    // The architecture depends on the machine, so it has no fixed pattern among the rows. It is
    // compared once, beside the version, with what dpkg reported.
    if (name == QLatin1String("Version"))
        QCOMPARE(field(QStringLiteral("Architecture")), m_architecture);
}

void TestDebianPackage::dependsNamesWhatTheProgramsLoad_data()
{
    QTest::addColumn<QString>("package");
    // Found by dpkg-shlibdeps in the programs' ELF files.
    QTest::newRow("Qt widgets") << QStringLiteral("libqt6widgets6");
    QTest::newRow("Qt SQL") << QStringLiteral("libqt6sql6");
    QTest::newRow("Qt print support") << QStringLiteral("libqt6printsupport6");
    QTest::newRow("libsndfile") << QStringLiteral("libsndfile1");
    QTest::newRow("PulseAudio client") << QStringLiteral("libpulse0");
    // Loaded by Qt at run time or used by name, so only we can say so.
    QTest::newRow("SQLite driver") << QStringLiteral("libqt6sql6-sqlite");
    QTest::newRow("printout fonts") << QStringLiteral("fonts-liberation");
}

void TestDebianPackage::dependsNamesWhatTheProgramsLoad()
{
    QFETCH(QString, package);
    const QString depends = field(QStringLiteral("Depends"));
    QStringList names;
    // Keeps the bare package name: "libqt6sql6 (>= 6.4)" gives "libqt6sql6". Of alternatives such
    // as "a | b" only the first is kept.
    for (const QString& item : depends.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
    // Whole names are compared, so libqt6sql6-sqlite does not satisfy the row for libqt6sql6.
    QVERIFY2(names.contains(package), qPrintable(depends));
    // Development packages are for building, never for running.
    for (const QString& name : names)
        QVERIFY2(!name.endsWith(QLatin1String("-dev")), qPrintable(depends));
}

void TestDebianPackage::recommendsQtsWaylandPlugin()
{
    // Qt loads it by name in a Wayland session; nothing links it, so only we can say so.
    const QString recommends = field(QStringLiteral("Recommends")) + QLatin1Char(',') + field(QStringLiteral("Depends"));
    QStringList names;
    // Either field will do. If Recommends is empty, the joined text starts with a comma, and the
    // empty piece before it is dropped.
    for (const QString& item : recommends.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(QStringLiteral("qt6-wayland")), qPrintable(recommends));
}

void TestDebianPackage::holdsTheProgramsLaunchersIconsAndMetainfo_data()
{
    // Written as dpkg-deb lists paths, with "./" in front, because the test compares whole
    // strings.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("executable");
    for (const char* program : {"tellora", "tlorder", "TLUnstal"})
        QTest::newRow(program) << QStringLiteral("./usr/bin/%1").arg(QLatin1String(program)) << true;
    for (const char* launcher : {"tellora.desktop", "tlorder.desktop"})
        QTest::newRow(launcher) << QStringLiteral("./usr/share/applications/%1").arg(QLatin1String(launcher)) << false;
    for (const char* icon : {"16x16/apps/tellora.png", "22x22/apps/tellora.png", "32x32/apps/tellora.png",
                             "48x48/apps/tellora.png", "scalable/apps/tellora.svg", "16x16/apps/tlorder.png",
                             "48x48/apps/tlorder.png", "scalable/apps/tlorder.svg"})
        QTest::newRow(icon) << QStringLiteral("./usr/share/icons/hicolor/%1").arg(QLatin1String(icon)) << false;
    QTest::newRow("metainfo") << QStringLiteral("./usr/share/metainfo/org.tellora.Tellora.metainfo.xml") << false;
    QTest::newRow("D-Bus interface") << QStringLiteral("./usr/share/dbus-1/interfaces/org.tellora.Tellora.xml") << false;
    QTest::newRow("copyright") << QStringLiteral("./usr/share/doc/tellora/copyright") << false;
    QTest::newRow("changelog") << QStringLiteral("./usr/share/doc/tellora/changelog.gz") << false;
    for (const char* page : {"tellora", "tlorder", "TLUnstal"})
        QTest::newRow(page) << QStringLiteral("./usr/share/man/man1/%1.1.gz").arg(QLatin1String(page)) << false;
}

void TestDebianPackage::holdsTheProgramsLaunchersIconsAndMetainfo()
{
    QFETCH(QString, entry);
    QFETCH(bool, executable);
    // Mode and path are looked up as one string, so a file that is there with other rights, say
    // -rwxrwxr-x, fails just like a missing one.
    const QString expected = (executable ? QStringLiteral("-rwxr-xr-x ") : QStringLiteral("-rw-r--r-- ")) + entry;
    QVERIFY2(m_contents.contains(expected), qPrintable(expected + QStringLiteral(" not in\n") + m_contents.join('\n')));
}

void TestDebianPackage::holdsNothingOutsideTheDesktopFolders()
{
    // Static libraries, headers or build files that slip into the install would land here.
    static const QRegularExpression allowed(
        QStringLiteral("^\\./usr/(bin/[^/]+|share/(applications|metainfo|icons/hicolor|doc/tellora|dbus-1/interfaces|man/man1)/.+)$"));
    // The pattern takes files directly in bin but any depth below the listed share folders.
    // "./usr/lib/libx.a", for example, fits neither.
    for (const QString& row : m_contents) {
        const QString entry = row.section(QLatin1Char(' '), 1);
        // Folders end with a slash in the listing. They are passed over, since parents such as
        // "./usr/" could not match the pattern.
        if (!entry.endsWith(QLatin1Char('/')))
            QVERIFY2(allowed.match(entry).hasMatch(), qPrintable(entry));
    }
}

void TestDebianPackage::programsAreStrippedAndHardened_data()
{
    QTest::addColumn<QString>("program");
    for (const char* program : {"tellora", "tlorder", "TLUnstal"})
        QTest::newRow(program) << QString::fromLatin1(program);
}

void TestDebianPackage::programsAreStrippedAndHardened()
{
    QFETCH(QString, program);
    if (QStandardPaths::findExecutable(QStringLiteral("readelf")).isEmpty())
        QSKIP("readelf is not installed (package binutils)");
    const QString file = m_unpacked.filePath(QStringLiteral("usr/bin/") + program);
    int code = 0;
    const QString sections = run(QStringLiteral("readelf"), {QStringLiteral("-SW"), file}, &code);
    QCOMPARE(code, 0);
    // Stripping removes .symtab but leaves .dynsym, which the loader needs and which the checks on
    // symbols below read.
    QVERIFY2(!sections.contains(QLatin1String(".symtab")), "not stripped");
    QVERIFY2(!sections.contains(QLatin1String(".debug_")), "carries debug information");
    const QString dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-dW"), file}, &code);
    // The dot does not cross line ends here, so BIND_NOW has to stand on the FLAGS line itself.
    // FLAGS_1 is a separate entry and does not match.
    QVERIFY2(QRegularExpression(QStringLiteral("\\(FLAGS\\).*\\bBIND_NOW\\b")).match(dynamic).hasMatch(),
             "not linked with -z now");
    // readelf shows PIE among the FLAGS_1 values. The ELF type would not settle it, since shared
    // libraries have the same one.
    QVERIFY2(dynamic.contains(QLatin1String("PIE")), "not a position-independent executable");
    // Together with BIND_NOW this lets the loader resolve all symbols at start and then make the
    // relocated tables read-only.
    const QString segments = run(QStringLiteral("readelf"), {QStringLiteral("-lW"), file}, &code);
    QVERIFY2(segments.contains(QLatin1String("GNU_RELRO")), "no read-only relocations");
    // _FORTIFY_SOURCE turns some calls into their checked forms, and the stack protector adds its check.
    const QString symbols = run(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), file}, &code);
    // Matches names such as __memcpy_chk. The word boundary keeps __stack_chk_fail from counting,
    // as there "_chk" is followed by "_fail".
    QVERIFY2(QRegularExpression(QStringLiteral("__\\w+_chk\\b")).match(symbols).hasMatch(), "no fortified calls");
    QVERIFY2(symbols.contains(QLatin1String("__stack_chk_fail")), "no stack protector");
}

void TestDebianPackage::changelogIsNewsAndNamesThisVersion()
{
    // Not through run(): the bytes are compared undecoded, and messages on standard error must not
    // mix with them.
    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), m_unpacked.filePath(QStringLiteral("usr/share/doc/tellora/changelog.gz"))});
    QVERIFY(gunzip.waitForFinished(60000));
    QCOMPARE(gunzip.exitCode(), 0);
    const QByteArray changelog = gunzip.readAllStandardOutput();
    QFile news(QStringLiteral(TELLORA_SOURCE_DIR "/NEWS"));
    QVERIFY(news.open(QIODevice::ReadOnly));
    // Byte for byte, so the packaged changelog has to be NEWS compressed and nothing else.
    QCOMPARE(changelog, news.readAll());
    // The version comes from the package's control data here, not from the macro, which ties the
    // two parts of the package together.
    QVERIFY(changelog.startsWith("tellora (" + field(QStringLiteral("Version")).toUtf8() + ") "));

    // In the form dpkg reads, with this package's version on top.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-parsechangelog")).isEmpty())
        QSKIP("dpkg-parsechangelog is not installed (package dpkg-dev)");
    int code = 0;
    // -S prints a single field, and without further options dpkg-parsechangelog reads the topmost
    // entry.
    const QString version = run(QStringLiteral("dpkg-parsechangelog"),
                                {QStringLiteral("-l"), QStringLiteral(TELLORA_SOURCE_DIR "/NEWS"), QStringLiteral("-S"),
                                 QStringLiteral("Version")},
                                &code);
    QCOMPARE(code, 0);
    QCOMPARE(version.trimmed(), field(QStringLiteral("Version")));
}

void TestDebianPackage::copyrightIsMachineReadableAndCoversTheTree()
{
    QFile file(m_unpacked.filePath(QStringLiteral("usr/share/doc/tellora/copyright")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Paragraphs are separated by blank lines. Empty lines inside a licence text are written as "
    // ." in this format, so they do not split it.
    const QStringList paragraphs = text.split(QRegularExpression(QStringLiteral("\n\\s*\n")), Qt::SkipEmptyParts);
    QVERIFY(paragraphs.first().startsWith(
        QLatin1String("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));

    // Gives the first line of a field: "License: GPL-3+" followed by indented text yields
    // "GPL-3+". The gap is matched with [ \t] and not \s, which could run over the line end and
    // take the next line as the value of an empty field. Missing and empty fields both give an
    // empty string.
    auto value = [](const QString& paragraph, const QString& name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^%1:[ \t]*(.*)$").arg(name), QRegularExpression::MultilineOption)
                .match(paragraph);
        return match.hasMatch() ? match.captured(1).trimmed() : QString();
    };
    QStringList named;   // licences the Files paragraphs use
    QStringList defined; // licences given with their text
    // The first paragraph is the header, checked above, and describes no files.
    for (const QString& paragraph : paragraphs.mid(1)) {
        const QString license = value(paragraph, QStringLiteral("License"));
        QVERIFY2(!license.isEmpty(), qPrintable(paragraph));
        const QString files = value(paragraph, QStringLiteral("Files"));
        if (files.isEmpty()) {
            defined << license;
            continue;
        }
        QVERIFY2(!value(paragraph, QStringLiteral("Copyright")).isEmpty(), qPrintable(paragraph));
        // "GPL-3+ and MIT" counts as two licences, and the text of each has to be found.
        for (const QString& name : license.split(QRegularExpression(QStringLiteral("\\s+(and|or)\\s+"))))
            named << name;
        // A paragraph with its own text of the licence defines it too.
        if (paragraph.section(QLatin1String("License:"), 1).contains(QLatin1Char('\n')))
            defined << license;
        // Every pattern names files that are there: a stale paragraph would describe nothing.
        for (const QString& pattern : files.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The general pattern for the rest of the tree, which names no particular file to look
            // for.
            if (pattern == QLatin1String("*"))
                continue;
            const QString folder = QStringLiteral(TELLORA_SOURCE_DIR "/") + pattern.section(QLatin1Char('/'), 0, -2);
            const QStringList matches =
                QDir(folder).entryList({pattern.section(QLatin1Char('/'), -1)}, QDir::Files);
            QVERIFY2(!matches.isEmpty(), qPrintable(pattern + QStringLiteral(" matches no file")));
        }
    }
    // Only after the loop, because a licence's text may stand further down than the paragraphs
    // that use it.
    for (const QString& name : named)
        QVERIFY2(defined.contains(name), qPrintable(name + QStringLiteral(" is used but its text is not given")));
    QVERIFY(named.contains(QLatin1String("GPL-3+")));
}

void TestDebianPackage::lintianFindsNoErrorOrWarning()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed (package lintian)");
    int code = 0;
    // Errors and warnings fail it; information and pedantic notes are printed only.
    const QString output = run(QStringLiteral("lintian"),
                               {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), QStringLiteral("--pedantic"),
                                m_package},
                               &code);
    QVERIFY2(code == 0, qPrintable(output));
    static const QRegularExpression serious(QStringLiteral("^[EW]: "), QRegularExpression::MultilineOption);
    // The output is searched too, so a line starting with "E: " or "W: " fails the test even if
    // lintian exits with 0.
    QVERIFY2(!serious.match(output).hasMatch(), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "TestDebianPackage.moc"
