#include "alarms/AlarmFixture.h"
#include "platform/real/DesktopShell.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Receives the URLs QDesktopServices would hand to the desktop.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Collects what is written to stderr (file descriptor 2) while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// An alarm's Program action carried out by the real desktop shell, from the row to the desktop.
class TestProgramActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void documentWithBlanksAndQuotesOpens_data();
    void documentWithBlanksAndQuotesOpens();
    void missingProgramGivesOneLine_data();
    void missingProgramGivesOneLine();

private:
    // Fires one alarm with the given Program text through a scheduler on the real shell.
    void fire(const QString& program);

    std::unique_ptr<AlarmFixture> m_f;
    std::unique_ptr<DesktopShell> m_shell;
    std::unique_ptr<AlarmScheduler> m_scheduler;
    UrlSink m_sink;
};

void TestProgramActions::init()
{
    m_f = std::make_unique<AlarmFixture>();
    m_shell = std::make_unique<DesktopShell>();
    m_scheduler = std::make_unique<AlarmScheduler>(m_f->database, m_f->clock, m_f->player, m_f->boxes, *m_shell);
    m_sink.urls.clear();
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
}

void TestProgramActions::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    m_scheduler.reset();
    m_shell.reset();
    m_f.reset();
}

void TestProgramActions::fire(const QString& program)
{
    m_f->add(QStringLiteral("Open"), 0, QStringLiteral("2024-03-14"), QStringLiteral("10:45:00"),
             QStringLiteral("1,1,1,1,1,1,1,"), QVariant(), QVariant(), program);
    m_f->clock.set(QDateTime(QDate(2024, 3, 14), QTime(10, 40)));
    QVERIFY(m_scheduler->FindNextAlarm().ok());
    m_f->clock.set(QDateTime(QDate(2024, 3, 14), QTime(10, 45, 10)));
    QVERIFY(m_scheduler->FireDueAlarm().ok());
}

void TestProgramActions::documentWithBlanksAndQuotesOpens_data()
{
    QTest::addColumn<QString>("program");   // %1: the document's path
    QTest::newRow("program word, then the quoted document") << "notepad \"%1\"";
    QTest::newRow("the quoted document alone") << "\"%1\"";
    QTest::newRow("quoted document with blanks after it") << "  \"%1\"   ";
    QTest::newRow("the document unquoted") << "%1";
}

void TestProgramActions::documentWithBlanksAndQuotesOpens()
{
    QFETCH(QString, program);
    // Blanks, single quotes and shell metacharacters in the name. A double quote cannot be part of
    // it: the Program text is split at its first two double quotes.
    const QString document = m_f->dir.filePath(QStringLiteral("Bob's notes (v2); & $HOME `x` it's.txt"));
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    fire(program.arg(document));
    QCOMPARE(m_sink.urls, QList<QUrl>{QUrl::fromLocalFile(document)});
}

void TestProgramActions::missingProgramGivesOneLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("named");
    QTest::newRow("quoted path with parameters") << "\"/nowhere/My App\" -x" << "/nowhere/My App";
    QTest::newRow("bare name") << "no-such-program-here --flag" << "no-such-program-here";
    QTest::newRow("missing document") << "\"/nowhere/My notes.txt\"" << "/nowhere/My notes.txt";
}

void TestProgramActions::missingProgramGivesOneLine()
{
    QFETCH(QString, program);
    QFETCH(QString, named);
    StderrCapture capture;
    fire(program);
    const QByteArray errors = capture.text();
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.contains(named.toUtf8()), errors.constData());
    QVERIFY(m_sink.urls.isEmpty());
    QVERIFY(m_f->boxes.shown().isEmpty());
}

QTEST_MAIN(TestProgramActions)
#include "TestProgramActions.moc"
