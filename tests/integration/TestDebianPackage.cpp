#include <QDir>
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

private:
    QString field(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_package;
    QString m_architecture;
    QStringList m_contents;
};

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode, int limitMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    *exitCode = -1;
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
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "dpkg"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (packages dpkg, dpkg-dev)").arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    int code = 0;
    const QString cpack = run(QStringLiteral(TELLORA_CPACK_COMMAND),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                               QStringLiteral(TELLORA_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                               m_dir.path()},
                              &code);
    QVERIFY2(code == 0, qPrintable(cpack));
    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("tellora_*.deb")}, QDir::Files);
    QVERIFY2(debs.size() == 1, qPrintable(cpack));
    m_package = m_dir.filePath(debs.first());
    m_architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &code).trimmed();
    QCOMPARE(code, 0);

    const QString listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package}, &code);
    QVERIFY2(code == 0, qPrintable(listing));
    // "-rwxr-xr-x root/root 72832 2026-12-22 14:51 ./usr/bin/TLUnstal": keep mode and path.
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\S.*)$"));
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = row.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        m_contents << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
}

QString TestDebianPackage::field(const QString& name) const
{
    int code = 0;
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}, &code).trimmed();
}

void TestDebianPackage::fileNameNamesPackageVersionAndArchitecture()
{
    QCOMPARE(QFileInfo(m_package).fileName(), QStringLiteral("tellora_3.0.0_%1.deb").arg(m_architecture));
}

void TestDebianPackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("Package") << QStringLiteral("Package") << QStringLiteral("^tellora$");
    QTest::newRow("Version") << QStringLiteral("Version") << QStringLiteral("^3\\.0\\.0$");
    QTest::newRow("Maintainer") << QStringLiteral("Maintainer") << QStringLiteral("^[^<]+ <[^@>]+@[^>]+>$");
    QTest::newRow("Section") << QStringLiteral("Section") << QStringLiteral("^utils$");
    QTest::newRow("Description") << QStringLiteral("Description")
                                 << QStringLiteral("^talking clock .*\\n .*notification area");
}

void TestDebianPackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const QString value = field(name);
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(value).hasMatch(),
             qPrintable(name + QStringLiteral(": ") + value));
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
    for (const QString& item : depends.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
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
    for (const QString& item : recommends.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << item.trimmed().section(QLatin1Char(' '), 0, 0);
    QVERIFY2(names.contains(QStringLiteral("qt6-wayland")), qPrintable(recommends));
}

void TestDebianPackage::holdsTheProgramsLaunchersIconsAndMetainfo_data()
{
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
}

void TestDebianPackage::holdsTheProgramsLaunchersIconsAndMetainfo()
{
    QFETCH(QString, entry);
    QFETCH(bool, executable);
    const QString expected = (executable ? QStringLiteral("-rwxr-xr-x ") : QStringLiteral("-rw-r--r-- ")) + entry;
    QVERIFY2(m_contents.contains(expected), qPrintable(expected + QStringLiteral(" not in\n") + m_contents.join('\n')));
}

void TestDebianPackage::holdsNothingOutsideTheDesktopFolders()
{
    // Static libraries, headers or build files that slip into the install would land here.
    static const QRegularExpression allowed(
        QStringLiteral("^\\./usr/(bin/[^/]+|share/(applications|metainfo|icons/hicolor|doc/tellora|dbus-1/interfaces)/.+)$"));
    for (const QString& row : m_contents) {
        const QString entry = row.section(QLatin1Char(' '), 1);
        if (!entry.endsWith(QLatin1Char('/')))
            QVERIFY2(allowed.match(entry).hasMatch(), qPrintable(entry));
    }
}

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "TestDebianPackage.moc"
