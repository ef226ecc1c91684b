// The real tlorder on the private desktop, printing through a CUPS scheduler of the test's own.
#include "ExpectedForm.h"
#include "PdfText.h"
#include "PrivateCups.h"

#include "order/PdfFormPrinterText.h"
#include "system/SystemHarness.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cups/cups.h>

namespace {

// The wizard and its warning box both carry this title, so a search for it finds one window or
// two.
const QString kTitle = QStringLiteral("Tellora Purchase Wizard");
const QString kName = QStringLiteral("Marc Gagnon");
const QString kAddress = QStringLiteral("12 Rue du Port");

// Index 0 is the name and index 2 the address, the two entries fillAndFinish() types. The other
// seven stay empty; a change to what is typed there has to be made here as well.
QStringList typedEntries()
{
    QStringList entries(9, QString());
    entries[0] = kName;
    entries[2] = kAddress;
    return entries;
}

QString xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// The visible windows titled exactly title, in the order X lists them.
QStringList windowsTitled(const QString& title)
{
    QString pattern;
    // xdotool takes a regular expression, so special characters are escaped: a "." in the title
    // becomes "\.". The anchors added below turn the search into a match of the whole title.
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern.append(QLatin1Char('\\'));
        pattern.append(c);
    }
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QLatin1Char('^') + pattern + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gives the window the keyboard and waits until it has it.
bool focus(const QString& window)
{
    return waitFor(
        [&] {
            // The focus is requested anew at each try, not just once. The ids are compared as
            // text, hence the trimming of the line end.
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            return xdotool({QStringLiteral("getwindowfocus")}).trimmed() == window;
        },
        30000);
}

// The key goes to whichever window has the keyboard, so callers call focus() first.
// --clearmodifiers keeps a modifier that is held down from changing its meaning.
void press(const QString& key)
{
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

// tlorder with its standard error kept, on the scheduler's environment.
class Wizard
{
public:
    // The environment is taken at construction. It gives tlorder the private scheduler and home
    // folder, so its default printer and the files it saves at home belong to the test.
    explicit Wizard(const PrivateCups& cups)
    {
        m_process.setProcessEnvironment(cups.environment());
        m_process.setProgram(QStringLiteral(TELLORA_BIN_DIR "/tlorder"));
    }
    // Some tests end with the wizard still open and rely on this to close it. They declare the
    // Wizard after the PrivateCups, so it is gone before the scheduler and its folder are.
    ~Wizard()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool start()
    {
        m_process.start();
        if (!m_process.waitForStarted(30000))
            return false;
        // Exactly one window must have the title at this point. Its id is kept because a warning
        // box will share the title, and waitForWarning() tells the two apart by m_window. The
        // comma expression stores the id and yields true.
        return waitFor([this] { return windowsTitled(kTitle).size() == 1; }, 60000) &&
               (m_window = windowsTitled(kTitle).constFirst(), true);
    }

    // Next through the four pages, typing the name and the mailing address on the way, and Finish.
    bool fillAndFinish()
    {
        if (!focus(m_window))
            return false;
        press(QStringLiteral("Return"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), kName});
        press(QStringLiteral("Return"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), kAddress});
        // The last of these presses Finish.
        for (int i = 0; i < 3; ++i)
            press(QStringLiteral("Return"));
        return true;
    }

    // The warning box: the second window with the wizard's title.
    QString waitForWarning()
    {
        // Stays empty when no second window appears within 60 seconds, which callers test for.
        // start() must have set m_window, or the wizard itself would be taken for the box.
        QString box;
        waitFor(
            [&] {
                const QStringList windows = windowsTitled(kTitle);
                for (const QString& window : windows) {
                    if (window != m_window)
                        box = window;
                }
                return !box.isEmpty();
            },
            60000);
        return box;
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    bool waitForExit() { return m_process.waitForFinished(60000); }
    // A crash gives -1, so it cannot pass for the exit code 0 of a successful run.
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString window() const { return m_window; }
    QString standardError()
    {
        // QProcess hands out each byte once, so the output is collected in m_stderr and each call
        // returns all of it so far. Decoding the whole again keeps a character intact when its
        // bytes arrive in two reads.
        m_stderr += m_process.readAllStandardError();
        return QString::fromLocal8Bit(m_stderr);
    }

private:
    QProcess m_process;
    QString m_window;
    QByteArray m_stderr;
};

// The keys sent by fillAndFinish() change no option, so the form is expected with "Cheque
// (recommended)". A PDF that cannot be read gives no lines and is reported as a wrong number of
// lines, not as a match.
QString formDifference(const QString& pdf)
{
    return differenceFromForm(pdfTextLines(pdf),
                              expectedForm(typedEntries(), QStringLiteral("Cheque (recommended)")));
}

} // namespace

// Each test makes its own PrivateCups, so no queue, job or home folder passes from one to the next
// and job numbers start afresh. Five of the tests drive the real program through Wizard; the last
// uses CupsPrinterText in this process.
class TestOrderUnderCups : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void acceptingQueuePrintsOneJob_data();
    void acceptingQueuePrintsOneJob();
    void refusingQueueKeepsTheWizard();
    void refusedJobIsNamed();
    void noQueueSavesAsPdf();
    void schedulerStoppedWhileTheWizardIsOpen();
    void schedulerStoppedBeforeTheJobIsSent();
};

// Qt Test calls this before each test and each data row, and a QSKIP here skips that run.
// pdftotext is checked because without it pdfTextLines() returns nothing and a correct form would
// look wrong.
void TestOrderUnderCups::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
    if (!PrivateCups::available(&why))
        QSKIP(qPrintable(why));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
}

void TestOrderUnderCups::acceptingQueuePrintsOneJob_data()
{
    // The name and type have to match the QFETCH in the test.
    QTest::addColumn<bool>("paused");
    QTest::newRow("queue printing") << false;
    // A paused queue takes the job and prints it when resumed: no failure.
    QTest::newRow("queue paused") << true;
}

void TestOrderUnderCups::acceptingQueuePrintsOneJob()
{
    QFETCH(bool, paused);
    PrivateCups cups;
    QVERIFY(cups.start());
    QVERIFY(cups.addQueue(QStringLiteral("Office"), true));
    if (paused)
        QVERIFY(cups.run(QStringLiteral("cupsdisable"), {QStringLiteral("Office")}));

    Wizard wizard(cups);
    QVERIFY(wizard.start());
    QVERIFY(wizard.fillAndFinish());
    // The output is read after the exit, when the wizard can write no more.
    QVERIFY2(wizard.waitForExit(), qPrintable(wizard.standardError()));
    QCOMPARE(wizard.exitCode(), 0);
    // Only lines of tlorder's own count as failures; other output on standard error, from a
    // library for instance, is let through.
    QVERIFY2(!wizard.standardError().contains(QLatin1String("tlorder:")), qPrintable(wizard.standardError()));

    QCOMPARE(cups.jobs().size(), 1);
    // A paused queue holds the job, so it is listed as not completed at once. A running queue
    // finishes it in the background, possibly after tlorder has exited, so that state is waited
    // for.
    if (paused)
        QCOMPARE(cups.jobs(QStringLiteral("not-completed")).size(), 1);
    else
        QVERIFY(waitFor([&] { return cups.jobs(QStringLiteral("completed")).size() == 1; }, 60000));
    // The scheduler is new, so the only job has the number 1. Its file is in the spool whether or
    // not the job has been printed.
    const QString difference = formDifference(cups.documentOf(1));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A queue that refuses jobs: the warning names it, the wizard stays with its entries, and once the
// queue takes jobs again Finish prints what was typed.
void TestOrderUnderCups::refusingQueueKeepsTheWizard()
{
    PrivateCups cups;
    QVERIFY(cups.start());
    QVERIFY(cups.addQueue(QStringLiteral("Office"), true));
    // The queue stays the default and enabled; it only refuses new jobs. The reason given here is
    // not part of the message expected below.
    QVERIFY(cups.run(QStringLiteral("cupsreject"),
                     {QStringLiteral("-r"), QStringLiteral("Out of paper"), QStringLiteral("Office")}));

    Wizard wizard(cups);
    QVERIFY(wizard.start());
    QVERIFY(wizard.fillAndFinish());
    const QString box = wizard.waitForWarning();
    QVERIFY2(!box.isEmpty(), qPrintable(wizard.standardError()));
    // The box and the text on standard error arrive separately. The line end shows that the
    // message is complete and can be compared exactly.
    QVERIFY(waitFor([&] { return wizard.standardError().contains(QLatin1String("\n")); }));
    QCOMPARE(wizard.standardError(),
             QStringLiteral(
                 "tlorder: The purchase form could not be printed because the default printer \"Office\" "
                 "is not accepting jobs.  Please check the printer, then click 'Finish' again.\n"));
    QVERIFY(wizard.running());
    // The refused attempt must leave no job behind, or the retry below would not be job 1.
    QVERIFY(cups.jobs().isEmpty());

    QVERIFY(focus(box));
    press(QStringLiteral("Return"));
    // Waits until the wizard's is the only window with the title, which shows that Return closed
    // the box and not the wizard.
    QVERIFY(waitFor([&] { return windowsTitled(kTitle) == QStringList{wizard.window()}; }));
    QVERIFY(wizard.running());

    QVERIFY(cups.run(QStringLiteral("cupsaccept"), {QStringLiteral("Office")}));
    QVERIFY(focus(wizard.window()));
    press(QStringLiteral("Return")); // still on the last page: Finish
    QVERIFY2(wizard.waitForExit(), qPrintable(wizard.standardError()));
    QCOMPARE(wizard.exitCode(), 0);
    // One job after two presses of Finish: only the second attempt reached the queue.
    QCOMPARE(cups.jobs().size(), 1);
    const QString difference = formDifference(cups.documentOf(1));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The queue takes jobs, but the scheduler turns this one down (the paused queue holds as many as
// it may): the job id of zero is the failure, named in the scheduler's words.
void TestOrderUnderCups::refusedJobIsNamed()
{
    PrivateCups cups;
    // The limit counts unfinished jobs. With the queue disabled, the file sent with lp below stays
    // waiting and takes the single place, so the wizard's job is one too many.
    QVERIFY(cups.start(QStringLiteral("MaxJobsPerPrinter 1\n")));
    QVERIFY(cups.addQueue(QStringLiteral("Office"), true));
    QVERIFY(cups.run(QStringLiteral("cupsdisable"), {QStringLiteral("Office")}));
    QString out;
    // The content of this file does not matter, as a raw queue takes any file; it only has to fill
    // the queue.
    QVERIFY2(cups.run(QStringLiteral("lp"),
                      {QStringLiteral("-d"), QStringLiteral("Office"),
                       QStringLiteral(TELLORA_SOURCE_DIR "/README.md")},
                      &out),
             qPrintable(out));
    QCOMPARE(cups.jobs().size(), 1);

    Wizard wizard(cups);
    QVERIFY(wizard.start());
    QVERIFY(wizard.fillAndFinish());
    const QString box = wizard.waitForWarning();
    QVERIFY2(!box.isEmpty(), qPrintable(wizard.standardError()));
    QVERIFY(waitFor([&] { return wizard.standardError().contains(QLatin1String("\n")); }));
    // "Quota limit reached" is the scheduler's own wording passed on by tlorder, so this
    // comparison depends on the text CUPS uses.
    QCOMPARE(wizard.standardError(),
             QStringLiteral(
                 "tlorder: The purchase form could not be printed.  The printing system said: Quota limit "
                 "reached.  Please check the printer, then click 'Finish' again.\n"));
    QVERIFY(wizard.running());
    // Still the one job sent with lp; the wizard's was not added.
    QCOMPARE(cups.jobs().size(), 1);
    QVERIFY(focus(box));
    press(QStringLiteral("Return"));
    QVERIFY(waitFor([&] { return windowsTitled(kTitle) == QStringList{wizard.window()}; }));
    QVERIFY(wizard.running());
}

// No queue at all: the warning, then "Save as PDF" and the file dialog's own suggestion.
void TestOrderUnderCups::noQueueSavesAsPdf()
{
    // The scheduler runs but gets no queue. It has to be reachable, as a stopped one leads to a
    // different message, tested further down.
    PrivateCups cups;
    QVERIFY(cups.start());

    Wizard wizard(cups);
    QVERIFY(wizard.start());
    QVERIFY(wizard.fillAndFinish());
    const QString box = wizard.waitForWarning();
    QVERIFY2(!box.isEmpty(), qPrintable(wizard.standardError()));
    QVERIFY(waitFor([&] { return wizard.standardError().contains(QLatin1String("\n")); }));
    // Only the start of the message is compared; what follows this sentence is left open.
    QVERIFY2(wizard.standardError().startsWith(QLatin1String(
                 "tlorder: The purchase form could not be printed because no default printer is set up.")),
             qPrintable(wizard.standardError()));

    QVERIFY(focus(box));
    // Alt+S is the keyboard shortcut of the box's "Save as PDF" button.
    press(QStringLiteral("alt+s"));
    QString dialog;
    QVERIFY(waitFor(
        [&] {
            const QStringList windows = windowsTitled(QStringLiteral("Save the Purchase Form as PDF"));
            // Keeps the id of the dialog while testing for it, so that the window found is the one
            // given the keyboard next.
            return !windows.isEmpty() && !(dialog = windows.constFirst()).isEmpty();
        },
        60000));
    QVERIFY(focus(dialog));
    // Return accepts the suggested name unchanged. The file is then looked for in the scheduler's
    // home folder, because environment() set HOME to it.
    press(QStringLiteral("Return"));

    QVERIFY2(wizard.waitForExit(), qPrintable(wizard.standardError()));
    QCOMPARE(wizard.exitCode(), 0);
    const QString saved = QDir(cups.homePath()).filePath(QStringLiteral("Tellora Purchase Form.pdf"));
    QVERIFY(QFileInfo(saved).isFile());
    const QString difference = formDifference(saved);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Saving to a file must not send a job as well.
    QVERIFY(cups.jobs().isEmpty());
}

// The print service ends while the buyer fills in the wizard: the warning says so, rather than
// that no printer is set up.
void TestOrderUnderCups::schedulerStoppedWhileTheWizardIsOpen()
{
    PrivateCups cups;
    QVERIFY(cups.start());
    QVERIFY(cups.addQueue(QStringLiteral("Office"), true));

    Wizard wizard(cups);
    QVERIFY(wizard.start());
    // Stopped only once the wizard's window is up, so tlorder started with a working service and a
    // default queue. stop() also confirms that the socket is gone.
    QVERIFY(cups.stop());
    QVERIFY(wizard.fillAndFinish());
    const QString box = wizard.waitForWarning();
    QVERIFY2(!box.isEmpty(), qPrintable(wizard.standardError()));
    QVERIFY(waitFor([&] { return wizard.standardError().contains(QLatin1String("\n")); }));
    QCOMPARE(wizard.standardError(),
             QStringLiteral("tlorder: The purchase form could not be printed because the printing service cannot "
                            "be reached.  Please check that it is running, then click 'Finish' again.\n"));
    QVERIFY(wizard.running());
    QVERIFY(focus(box));
    press(QStringLiteral("Return"));
    QVERIFY(waitFor([&] { return windowsTitled(kTitle) == QStringList{wizard.window()}; }));
    // The wizard must outlive the warning so that the buyer can try again; its destructor closes
    // it.
    QVERIFY(wizard.running());
}

// The queue was found, then the scheduler ended before the finished form was sent: the job's
// failure is the stopped service, not the error of its socket.
void TestOrderUnderCups::schedulerStoppedBeforeTheJobIsSent()
{
    PrivateCups cups;
    QVERIFY(cups.start());
    QVERIFY(cups.addQueue(QStringLiteral("Office"), true));
    // CupsPrinterText runs in this process, where environment() has no effect, so the same
    // scheduler and home folder are set here by hand.
    const QByteArray socket = QFile::encodeName(cups.socketPath());
    const QByteArray home = QFile::encodeName(cups.homePath());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("CUPS_SERVER", socket);
    qputenv("HOME", home);
    // libcups remembers the server once it has looked it up, so changing the variable alone might
    // come too late.
    cupsSetServer(socket.constData());
    // Runs on each way out, including the early return of a failed QVERIFY, so later code in this
    // process does not look for the removed socket. It is declared before the printer and so runs
    // after the printer is destroyed.
    const auto restore = qScopeGuard([&] {
        qunsetenv("CUPS_SERVER");
        qputenv("HOME", oldHome);
        cupsSetServer(nullptr);
    });

    CupsPrinterText printer;
    // Must succeed while the scheduler is still up, so that the failure can only come from
    // endDocument(), after the stop.
    QCOMPARE(printer.printText(QStringLiteral("Tellora Purchase Form")), PrintFailure::None);
    QVERIFY(cups.stop());
    QCOMPARE(printer.endDocument(), PrintFailure::NoPrintService);
}

// A GUI application: one case draws the form in this process.
QTEST_MAIN(TestOrderUnderCups)
#include "TestOrderUnderCups.moc"
