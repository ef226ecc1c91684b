/*
 * Installs the build into a temporary prefix and checks the tree that results: programs, icons,
 * desktop entries and metainfo. initTestCase() does the installing and has to succeed before the
 * other tests have anything to read; they leave the tree as it is. Names found in one file are
 * followed to the next, from the metainfo to the desktop entry and from there to the program and
 * its icons, so a rename in one place shows up. The outside validators come after the checks made
 * here and are skipped where they are not installed.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// `cmake --install` into a temporary prefix, then the tree as a desktop reads it.
class TestInstallTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programsShareOneBinFolder();
    void iconsAreInTheHicolorTheme_data();
    void iconsAreInTheHicolorTheme();
    void desktopEntriesAreValidAndPointIntoTheTree_data();
    void desktopEntriesAreValidAndPointIntoTheTree();
    void metainfoIsValidAndNamesTheLauncher();

private:
    // The name has to be relative: QTemporaryDir::filePath() returns an empty string for an
    // absolute one.
    QString path(const QString& relative) const { return m_prefix.filePath(relative); }

    // Made with the test object and removed with it, so the installed tree lasts for all tests.
    QTemporaryDir m_prefix;
};

namespace {

struct ToolResult
{
    // True only after a normal exit. Callers test it before exitCode, which says nothing useful
    // after a crash.
    bool ran = false;
    int exitCode = -1;
    QString output;
};

// Standard error is merged into output, so a validator's complaints are seen whichever stream it
// uses. The default limit of 120000 ms is two minutes.
ToolResult runTool(const QString& program, const QStringList& arguments, int limitMs = 120000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // Covers a tool that could not be started as well as one that ran too long; ran stays false
    // for both.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return result;
    }
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The keys of a desktop entry's [Desktop Entry] group.
QMap<QString, QString> desktopEntryKeys(const QString& file)
{
    QMap<QString, QString> keys;
    QFile in(file);
    // An unreadable file gives an empty map, in which each lookup yields an empty string, so the
    // comparisons in the test fail.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    // A line is split at its first "=", so "Exec=env A=b" gives the key "Exec" and the value "env
    // A=b". If a key appears twice, the later line wins.
    for (const QString& raw : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Any group header switches the flag. Groups such as [Desktop Action ...] may have an Exec
        // or Icon of their own, which would otherwise overwrite the main one.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

} // namespace

void TestInstallTree::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // --prefix replaces the configured prefix for this one installation, so the build needs no
    // second configuring and the system's folders stay out of it.
    const ToolResult install = runTool(QStringLiteral(TELLORA_CMAKE_COMMAND),
                                       {QStringLiteral("--install"), QStringLiteral(TELLORA_BUILD_DIR),
                                        QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.ran && install.exitCode == 0, qPrintable(install.output));
}

void TestInstallTree::programsShareOneBinFolder()
{
    // The About window starts the order wizard from the program's own folder.
    for (const char* program : {"tellora", "tlorder", "TLUnstal"}) {
        const QFileInfo info(path(QStringLiteral("bin/%1").arg(QLatin1String(program))));
        QVERIFY2(info.isFile(), qPrintable(info.filePath() + QStringLiteral(" is missing")));
        QVERIFY2(info.isExecutable(), qPrintable(info.filePath() + QStringLiteral(" is not executable")));
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first four bytes of an ELF file, so a script under the program's name would fail.
        // The literal is in two parts because "E" is a hexadecimal digit and would be read as part
        // of the \x7f escape.
        QCOMPARE(file.read(4), QByteArray("\x7f" "ELF"));
    }
}

void TestInstallTree::iconsAreInTheHicolorTheme_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 32, 48})
        QTest::addRow("tellora %d", size) << QStringLiteral("tellora") << size;
    for (int size : {16, 32, 48, 64})
        QTest::addRow("tlorder %d", size) << QStringLiteral("tlorder") << size;
    // Size 0 marks the scalable picture, which has no pixel size to compare.
    QTest::newRow("tellora scalable") << QStringLiteral("tellora") << 0;
    QTest::newRow("tlorder scalable") << QStringLiteral("tlorder") << 0;
}

void TestInstallTree::iconsAreInTheHicolorTheme()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    if (size == 0) {
        QFile svg(path(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(name)));
        QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(svg.fileName()));
        QVERIFY(svg.readAll().contains("<svg"));
        return;
    }
    // The first arg() fills both places of %1 and the second fills %2: 16 and "tellora" give
    // share/icons/hicolor/16x16/apps/tellora.png.
    const QString file = path(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name));
    // QImage loads without a GUI application, which this test does not have; QPixmap would need
    // one. A missing or undecodable file leaves the image null.
    const QImage image(file);
    QVERIFY2(!image.isNull(), qPrintable(file + QStringLiteral(" is missing or not a picture")));
    // A picture of another size in a size folder is scaled by every desktop that shows it.
    QCOMPARE(image.size(), QSize(size, size));
}

void TestInstallTree::desktopEntriesAreValidAndPointIntoTheTree_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("categories");
    QTest::newRow("tellora") << QStringLiteral("tellora.desktop") << QStringLiteral("tellora")
                             << QStringLiteral("Utility;Clock;");
    // The empty string means that the categories of this entry are not compared.
    QTest::newRow("tlorder") << QStringLiteral("tlorder.desktop") << QStringLiteral("tlorder") << QString();
}

void TestInstallTree::desktopEntriesAreValidAndPointIntoTheTree()
{
    QFETCH(QString, entry);
    QFETCH(QString, program);
    QFETCH(QString, categories);
    const QString file = path(QStringLiteral("share/applications/") + entry);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const QMap<QString, QString> keys = desktopEntryKeys(file);
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The bare program name, without folder or arguments, so the desktop finds it through PATH and
    // the entry does not depend on the prefix.
    QCOMPARE(keys.value(QStringLiteral("Exec")), program);
    QVERIFY(QFileInfo(path(QStringLiteral("bin/") + program)).isExecutable());
    const QString icon = keys.value(QStringLiteral("Icon"));
    // Icon holds a theme name without folder or suffix. "tellora" has to lead to both the 48x48
    // PNG and the scalable SVG.
    QVERIFY(QFile::exists(path(QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(icon))));
    QVERIFY(QFile::exists(path(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    if (!categories.isEmpty())
        QCOMPARE(keys.value(QStringLiteral("Categories")), categories);

    // Placed after the checks above, so a wrong key still fails the test on a machine without the
    // validator.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const ToolResult validate = runTool(QStringLiteral("desktop-file-validate"), {file});
    // The validator can print a warning and still exit with 0, so it has to be silent too.
    QVERIFY2(validate.ran && validate.exitCode == 0 && validate.output.trimmed().isEmpty(),
             qPrintable(validate.output));
}

void TestInstallTree::metainfoIsValidAndNamesTheLauncher()
{
    const QStringList files = QDir(path(QStringLiteral("share/metainfo")))
                                  .entryList({QStringLiteral("*.metainfo.xml")}, QDir::Files);
    // Exactly one, which also makes first() below valid.
    QCOMPARE(files.size(), 1);
    const QString file = path(QStringLiteral("share/metainfo/") + files.first());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(in.readAll());

    // The file is named after its component id, and its launcher is one of ours.
    const QString id = QRegularExpression(QStringLiteral("<id>([^<]+)</id>")).match(xml).captured(1);
    // For the id org.tellora.Tellora the file has to be org.tellora.Tellora.metainfo.xml. Without
    // an id the captured text is empty and the names differ.
    QCOMPARE(files.first(), id + QStringLiteral(".metainfo.xml"));
    const QString launcher
        = QRegularExpression(QStringLiteral("<launchable type=\"desktop-id\">([^<]+)</launchable>")).match(xml).captured(1);
    QVERIFY2(QFile::exists(path(QStringLiteral("share/applications/") + launcher)), qPrintable(launcher));

    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli is not installed (package appstream)");
    // --no-net keeps the result independent of a connection, and --no-color keeps escape codes out
    // of the lines matched below.
    const ToolResult validate = runTool(QStringLiteral("appstreamcli"),
                                        {QStringLiteral("validate"), QStringLiteral("--pedantic"),
                                         QStringLiteral("--no-net"), QStringLiteral("--no-color"), file});
    QVERIFY2(validate.ran && validate.exitCode == 0, qPrintable(validate.output));
    // Not even a pedantic note, but one: the id keeps the D-Bus name's capital, as GNOME's own
    // applications do.
    static const QRegularExpression note(QStringLiteral("^[EWIP]: (.*)$"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : note.globalMatch(validate.output))
        QVERIFY2(match.captured(1).contains(QLatin1String("cid-contains-uppercase-letter")), qPrintable(validate.output));
    // What software centres show beside the description: the licence, a release history with
    // notes, and a content rating.
    QVERIFY(xml.contains(QLatin1String("<project_license>GPL-3.0-or-later</project_license>")));
    // Wants a dated release whose first child is its description. "[^>]*" leaves room for further
    // attributes after the date.
    QVERIFY(QRegularExpression(QStringLiteral("<release version=\"[^\"]+\" date=\"\\d{4}-\\d\\d-\\d\\d\"[^>]*>\\s*<description>"))
                .match(xml)
                .hasMatch());
    QVERIFY(xml.contains(QLatin1String("<content_rating type=\"oars-1.1\"")));
}

QTEST_GUILESS_MAIN(TestInstallTree)
#include "TestInstallTree.moc"
