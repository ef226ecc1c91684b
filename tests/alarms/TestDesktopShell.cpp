/*
 * Starts a helper program through DesktopShell and reads back the arguments it received, so text
 * that means something to a shell can be checked to arrive as plain words. Documents and web
 * addresses go to a sink registered with QDesktopServices instead of a real application. Each test
 * runs between init and cleanup, which give it a fresh temporary folder, a HOME pointing there and
 * an empty sink. Launcher files are tested by running one and by parsing one into a command list.
 */
#include "platform/real/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

const QString kHelper = QStringLiteral(TELLORA_ALARM_TEST_HELPER);

// The helper ends each argument with a newline, so "a\nb\n" splits into "a", "b" and an empty
// piece, which is dropped. A file that cannot be opened gives an empty list.
QStringList recordedArguments(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

} // namespace

// Receives the URLs QDesktopServices would hand to the desktop.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this slot by the name "open" at run time, so renaming it compiles but no
    // URL arrives.
    void open(const QUrl& url) { urls.append(url); }
};

class TestDesktopShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void metacharactersStartNothingElse_data();
    void metacharactersStartNothingElse();
    void documentWithBlanksAndQuotes();
    void urlOpensWithItsHandler();
    void desktopLauncher();
    void desktopExecQuoting();
    void missingProgramGivesOneLine();

private:
    QTemporaryDir* m_dir = nullptr;
    QByteArray m_home;
    UrlSink m_sink;
};

void TestDesktopShell::init()
{
    m_dir = new QTemporaryDir;
    // Should anything ever reach a shell, "~" is this folder, not the real home.
    m_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("victim")));
    m_sink.urls.clear();
    // Handlers hold for the whole process and point at m_sink, so cleanup must take both schemes
    // off again.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_sink, "open");
}

void TestDesktopShell::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    qputenv("HOME", m_home);
    delete m_dir;
    m_dir = nullptr;
}

void TestDesktopShell::metacharactersStartNothingElse_data()
{
    QTest::addColumn<bool>("throughOpen");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QStringList>("arguments");
    const QString s = QStringLiteral("SENTINEL");
    // Each tail runs both ways, giving twelve rows; the prefix keeps their names apart.
    for (const bool open : {false, true}) {
        const char* how = open ? "open: " : "command line: ";
        // Only blanks separate words here: the semicolon stays on "~/victim;" and the tilde is not
        // expanded.
        QTest::addRow("%s; rm -rf ~", how) << open << "; rm -rf ~/victim; touch SENTINEL"
                                           << QStringList{";", "rm", "-rf", "~/victim;", "touch", s};
        QTest::addRow("%s$(...)", how) << open << "$(touch SENTINEL)" << QStringList{"$(touch", "SENTINEL)"};
        QTest::addRow("%sback quotes", how) << open << "`touch SENTINEL`" << QStringList{"`touch", "SENTINEL`"};
        QTest::addRow("%spipe", how) << open << "| touch SENTINEL" << QStringList{"|", "touch", s};
        QTest::addRow("%sand-and", how) << open << "&& touch SENTINEL" << QStringList{"&&", "touch", s};
        QTest::addRow("%sredirect and variable", how) << open << "> SENTINEL $HOME" << QStringList{">", s, "$HOME"};
    }
}

void TestDesktopShell::metacharactersStartNothingElse()
{
    QFETCH(bool, throughOpen);
    QFETCH(QString, tail);
    QFETCH(QStringList, arguments);

    const QString out = m_dir->filePath(QStringLiteral("out.txt"));
    // A stray touch would create SENTINEL in the current folder, so that must be the folder
    // searched below.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    DesktopShell shell;
    // The two-argument arg fills both places in one pass, so a percent sign in the path is not
    // taken for a placeholder.
    const QString parameters = QStringLiteral("record \"%1\" %2").arg(out, tail);
    const bool started = throughOpen ? shell.open(kHelper, parameters)
                                     : shell.runCommandLine(QStringLiteral("\"%1\" %2").arg(kHelper, parameters));
    QVERIFY(started);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    QCOMPARE(recordedArguments(out), arguments);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("SENTINEL"))));
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("victim"))).exists());
}

void TestDesktopShell::documentWithBlanksAndQuotes()
{
    const QString document = m_dir->filePath(QStringLiteral("My \"best\" notes; $(x).txt"));
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    DesktopShell shell;
    QVERIFY(shell.open(document, QString()));
    // Exactly one URL may arrive, and it must lead back to the same file name, quotes and all.
    QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(document)});
}

void TestDesktopShell::urlOpensWithItsHandler()
{
    DesktopShell shell;
    QVERIFY(shell.open(QStringLiteral("https://example.org/a b"), QString()));
    QCOMPARE(m_sink.urls.size(), 1);
    QCOMPARE(m_sink.urls.first().host(), QStringLiteral("example.org"));
}

void TestDesktopShell::desktopLauncher()
{
    const QString out = m_dir->filePath(QStringLiteral("launched.txt"));
    const QString launcher = m_dir->filePath(QStringLiteral("app.desktop"));
    QFile file(launcher);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // arg replaces only numbered places, so %c and %F reach the file. The second group's Exec must
    // not be the one that runs.
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"%1\" record \"%2\" --name %c %F\n"
                              "[Desktop Action Other]\nExec=/bin/false\n")
                   .arg(kHelper, out)
                   .toUtf8());
    file.close();
    DesktopShell shell;
    QVERIFY(shell.open(launcher, QStringLiteral("\"a b\" c;d")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    // %c became the Name, and %F became two arguments because the quotes held "a b" together.
    QCOMPARE(recordedArguments(out), (QStringList{"--name", "Recorder", "a b", "c;d"}));
}

void TestDesktopShell::desktopExecQuoting()
{
    const QString launcher = m_dir->filePath(QStringLiteral("q.desktop"));
    QFile file(launcher);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two layers of escaping are undone: \\" becomes \" and then a plain quote. %% gives one
    // percent sign, %u takes the document, and %i adds nothing without an Icon key.
    file.write(R"([Desktop Entry]
Exec=prog "two words" "say \\"hi\\"" "\\$HOME" 100%% %u %i
)");
    file.close();
    const auto command = DesktopShell::desktopEntryCommand(launcher, {QStringLiteral("/doc one")});
    QVERIFY(command.has_value());
    QCOMPARE(*command, (QStringList{"prog", "two words", "say \"hi\"", "$HOME", "100%", "/doc one"}));
}

void TestDesktopShell::missingProgramGivesOneLine()
{
    // The helper carries the Program text out as an alarm does: open, then the command line.
    for (const QString& program : {QStringLiteral("/nowhere/app -x"), QStringLiteral("\"/nowhere/My App\" -x"),
                                   QStringLiteral("no-such-program-here --flag")}) {
        QProcess child;
        child.start(kHelper, {QStringLiteral("program"), program});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 1);
        const QByteArray errors = child.readAllStandardError();
        // Open and the command line both fail, yet together they may print only one line.
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains("no such program"), errors.constData());
    }
}

QTEST_MAIN(TestDesktopShell)
#include "TestDesktopShell.moc"
