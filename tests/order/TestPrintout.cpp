/*
 * Checks what a purchase form looks like once printed and how printing reports trouble. The
 * line-by-line tests send an order through PrintPurchaseForm into a RecordingPrinter, which
 * records into a PrintLog, and compareLines holds the recorded lines against expectedForm. The
 * tests that read a PDF back as text need pdftotext and skip themselves when it is not installed.
 * The rest look at font substitution and at failures: no default printer, a file that cannot be
 * written and a print service that does not answer.
 */
#include "ExpectedForm.h"
#include "FakeOrderMessageBoxes.h"
#include "PdfText.h"
#include "RecordingPrinter.h"

#include "order/FrmMain.h"
#include "order/PdfFormPrinterText.h"
#include "order/PrintPurchaseForm.h"
#include "order/QtPrinterText.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both lists have nine entries in the order of the Text1(0) to Text1(8) boxes, so an index here is
// also a box number: 2 is the mailing address, 8 the e-mail address.
const QStringList kEmpty(9, QString());
const QStringList kFilled = {"Élise Tremblay", "Atelier Boréal", "88 Harbour Road", "Halifax", "Nova Scotia",
                             "Canada", "B3H 1Z2", "(902) 555-0147", "elise@example.org"};

// The address becomes 3004 characters long. The distinct tail shows in the comparison if the entry
// is cut off anywhere on its way from the text box to the printed line.
QStringList withLongAddress()
{
    QStringList entries = kFilled;
    entries[2] = QString(3000, QLatin1Char('W')) + " end";
    return entries;
}

// kFilled as an order, each entry set by its own name so that a mix-up of entries shows.
PurchaseOrder filledOrder(PaymentMethod payment = PaymentMethod::Cheque)
{
    PurchaseOrder order;
    order.name = "Élise Tremblay";
    order.company = "Atelier Boréal";
    order.mailingAddress = "88 Harbour Road";
    order.city = "Halifax";
    order.stateOrProvince = "Nova Scotia";
    order.country = "Canada";
    order.postalCode = "B3H 1Z2";
    order.telephone = "(902) 555-0147";
    order.email = "elise@example.org";
    order.payment = payment;
    return order;
}

// A wizard with the given entries and payment option, as the buyer left it.
struct FilledWizard
{
    // Declared before the form because members are built in this order and the form's constructor
    // is handed the message boxes.
    FakeOrderMessageBoxes messages;
    // The factory yields no printer at all. That is enough here, since the tests take the order
    // out of the form and print it themselves, without pressing Finish.
    frmMain form{[] { return std::unique_ptr<PrinterText>(); }, messages};

    // An option of -1 leaves the selection as the wizard opens with it, which is how the default
    // payment gets tested.
    FilledWizard(const QStringList& entries, int option)
    {
        for (int i = 0; i < 9; ++i)
            form.findChild<QLineEdit*>(QStringLiteral("Text1(%1)").arg(i))->setText(entries[i]);
        if (option >= 0)
            form.findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(option))->setChecked(true);
    }
};

// A failed check returns from this helper and not from the calling test, which goes on to its next
// line; the test is still reported as failed.
void compareLines(const QList<PrintedLine>& actual, const QList<PrintedLine>& expected)
{
    // The sizes must agree before the loop, which indexes the actual lines by the expected count.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QByteArray where = "line " + QByteArray::number(i + 1);
        // The message shows at most 80 characters of the text, which keeps the 3000-character
        // address from flooding the output.
        QVERIFY2(actual[i].text == expected[i].text, where + ": " + actual[i].text.left(80).toUtf8());
        QVERIFY2(actual[i].fontName == expected[i].fontName, where + ": " + actual[i].fontName.toUtf8());
        QVERIFY2(actual[i].fontSize == expected[i].fontSize, where);
        QVERIFY2(actual[i].bold == expected[i].bold, where + " bold");
        QVERIFY2(actual[i].italic == expected[i].italic, where + " italic");
    }
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test itself: it fills the table of the slot it is named after, which then runs once per row and
// fetches its columns by name.
class TestPrintout : public QObject
{
    Q_OBJECT

private slots:
    void formLines_data();
    void formLines();
    void formFromOrder_data();
    void formFromOrder();
    void stopsAtFirstFailure_data();
    void stopsAtFirstFailure();
    void fontSubstitutes();
    void pdfPrintout();
    void breaksToNewPage();
    void noDefaultPrinter();
    void savedPdfFile();
    void unwritablePdfFile_data();
    void unwritablePdfFile();
    void cupsWithoutScheduler();
};

void TestPrintout::formLines_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("payment");

    QTest::newRow("default choice, empty entries") << kEmpty << -1 << "Cheque (recommended)";
    QTest::newRow("money order") << kFilled << 1 << "Money Order";
    // Index 2 of the entries is the long address; the expected form is built from the same list,
    // so the address has to come out whole.
    QTest::newRow("cash, very long entry") << withLongAddress() << 2 << "Cash (not recommended)";
    QTest::newRow("cheque chosen again") << kFilled << 0 << "Cheque (recommended)";
}

void TestPrintout::formLines()
{
    QFETCH(QStringList, entries);
    QFETCH(int, option);
    QFETCH(QString, payment);

    FilledWizard wizard(entries, option);
    PrintLog log;
    RecordingPrinter printer(log);
    // The order is read back from the wizard's controls, so this covers the way from text box to
    // printed line and not just the printing.
    QCOMPARE(PrintPurchaseForm(wizard.form.purchaseOrder(), printer), PrintFailure::None);

    compareLines(log.lines, expectedForm(entries, payment));
    QCOMPARE(log.documentsEnded, 1);
    // Reading and printing the order by hand must not make the wizard show a message.
    QVERIFY(wizard.messages.shown.isEmpty());
}

// The form for an order made without a wizard: each entry under its own caption, empty ones as
// blank lines that keep the layout, and the caption of the order's payment choice.
void TestPrintout::formFromOrder_data()
{
    QTest::addColumn<PurchaseOrder>("order");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("payment");

    // The payment is not set here, so this row also pins the default of a fresh order to the
    // cheque.
    QTest::newRow("empty order") << PurchaseOrder{} << kEmpty << "Cheque (recommended)";
    QTest::newRow("cheque") << filledOrder(PaymentMethod::Cheque) << kFilled << "Cheque (recommended)";
    QTest::newRow("money order") << filledOrder(PaymentMethod::MoneyOrder) << kFilled << "Money Order";
    QTest::newRow("cash") << filledOrder(PaymentMethod::Cash) << kFilled << "Cash (not recommended)";

    PurchaseOrder nameOnly;
    nameOnly.name = "Élise Tremblay";
    nameOnly.payment = PaymentMethod::Cash;
    QStringList nameOnlyEntries = kEmpty;
    // The expected entry is copied from the order, so the two sides cannot drift apart when the
    // name is edited.
    nameOnlyEntries[0] = nameOnly.name;
    QTest::newRow("name only") << nameOnly << nameOnlyEntries << "Cash (not recommended)";

    PurchaseOrder emailOnly;
    emailOnly.email = "elise@example.org";
    QStringList emailOnlyEntries = kEmpty;
    // The last entry filled alone shows that the eight empty ones before it do not move it up the
    // page.
    emailOnlyEntries[8] = emailOnly.email;
    QTest::newRow("e-mail only") << emailOnly << emailOnlyEntries << "Cheque (recommended)";

    // Blanks the buyer typed are printed as typed, after the five of the indent.
    PurchaseOrder padded = filledOrder(PaymentMethod::MoneyOrder);
    padded.city = "  Halifax  ";
    QStringList paddedEntries = kFilled;
    paddedEntries[3] = padded.city;
    QTest::newRow("entry with its own blanks") << padded << paddedEntries << "Money Order";
}

void TestPrintout::formFromOrder()
{
    QFETCH(PurchaseOrder, order);
    QFETCH(QStringList, entries);
    QFETCH(QString, payment);

    PrintLog log;
    RecordingPrinter printer(log);
    QCOMPARE(PrintPurchaseForm(order, printer), PrintFailure::None);

    // The whole form is compared, fonts and styles included, not just the lines that carry
    // entries.
    compareLines(log.lines, expectedForm(entries, payment));
    QCOMPARE(log.documentsEnded, 1);
    QCOMPARE(log.printersMade, 1);
}

void TestPrintout::stopsAtFirstFailure_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("printedLines");
    QTest::addColumn<PrintFailure>("failure");

    QTest::newRow("no printer at the first print") << 0 << 0 << PrintFailure::NoPrinter;
    // Prints 0..5 produce lines 1 to 9; the italic note would be the seventh print.
    QTest::newRow("fails at the note") << 6 << 9 << PrintFailure::CannotBreakPage;
    // All 52 lines of the form are out by then; the failure comes from ending the document.
    QTest::newRow("fails at the end") << RecordingPrinter::kFailAtEnd << 52 << PrintFailure::CannotFinish;
}

void TestPrintout::stopsAtFirstFailure()
{
    QFETCH(int, failAt);
    QFETCH(int, printedLines);
    QFETCH(PrintFailure, failure);

    PrintLog log;
    RecordingPrinter printer(log, failAt, failure);
    // The printer's failure must be handed back unchanged, since the wizard picks its message by
    // that value.
    QCOMPARE(PrintPurchaseForm(filledOrder(), printer), failure);
    QCOMPARE(log.lines.size(), printedLines);
    // Once a print has failed, the form must neither print further lines nor try to end the
    // document.
    QCOMPARE(log.callsAfterFailure, 0);
    QCOMPARE(log.documentsEnded, 0);
}

void TestPrintout::fontSubstitutes()
{
    // QFontInfo describes the font that is really used on this machine, not the one asked for. The
    // test therefore checks the kind of font, fixed pitch or not, and leaves the family name to
    // the system.
    const QFontInfo courier(QtPrinterText::substituteFont(QStringLiteral("Courier")));
    QVERIFY2(courier.fixedPitch(), qPrintable(courier.family()));
    const QFontInfo arial(QtPrinterText::substituteFont(QStringLiteral("Arial")));
    QVERIFY2(!arial.fixedPitch(), qPrintable(arial.family()));
    QCOMPARE(arial.styleHint(), QFont::SansSerif);
}

// The real drawing code, on a PDF printer, read back as text. TLORDER_SHOT_DIR keeps the PDF.
void TestPrintout::pdfPrintout()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    {
        // The block ends the printer's life before the file is measured, copied and read.
        std::unique_ptr<QtPrinterText> printer = QtPrinterText::forPdfFile(pdf);
        QCOMPARE(PrintPurchaseForm(filledOrder(PaymentMethod::MoneyOrder), *printer), PrintFailure::None);
    }
    QVERIFY(QFileInfo(pdf).size() > 0);
    if (const QString shotDir = qEnvironmentVariable("TLORDER_SHOT_DIR"); !shotDir.isEmpty()) {
        // QFile::copy does not overwrite, so a form kept by an earlier run has to go first.
        QFile::remove(QDir(shotDir).filePath(QStringLiteral("purchase-form.pdf")));
        QVERIFY(QFile::copy(pdf, QDir(shotDir).filePath(QStringLiteral("purchase-form.pdf"))));
    }

    QProcess process;
    // The final "-" sends the text to standard output, where the test picks it up.
    process.start(pdftotext, {QStringLiteral("-layout"), QStringLiteral("-fixed"), QStringLiteral("6"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                              QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // pdftotext closes a page with a form feed, so their number is the number of pages.
    QCOMPARE(text.count(QLatin1Char('\f')), 1); // one page

    // -fixed 6: one column per advance of 10-point Courier, so blanks come out as printed.
    QStringList extracted = text.split(QLatin1Char('\n'));
    // The form feed counts as white space for trimmed(), so the piece after the last line break is
    // dropped here along with blank lines. Blank lines inside the form stay and keep the numbering
    // in step with the expected lines.
    while (!extracted.isEmpty() && extracted.last().trimmed().isEmpty())
        extracted.removeLast();
    while (!extracted.isEmpty() && extracted.first().trimmed().isEmpty())
        extracted.removeFirst();
    const QList<PrintedLine> expected = expectedForm(kFilled, QStringLiteral("Money Order"));
    QCOMPARE(extracted.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(extracted[i].simplified() == expected[i].text.simplified(),
                 qPrintable(QStringLiteral("line %1: %2").arg(i + 1).arg(extracted[i])));

    // Every line starts at the left margin; measured from there, the fixed-pitch price lines come out
    // exactly as printed, "--" in column 26.
    const qsizetype indent = extracted[0].indexOf(QLatin1String("Tellora"));
    // Indexes 6 to 8 are the seventh to ninth lines of the form. indexOf counts from 0, so column
    // 26 is index 25.
    for (int i = 6; i < 9; ++i) {
        const QString line = extracted[i].mid(indent);
        QCOMPARE(line, expected[i].text);
        QCOMPARE(line.indexOf(QLatin1String("--")), 25);
    }
}

// More lines than a page holds go on to a second page, none lost at the break.
void TestPrintout::breaksToNewPage()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    {
        std::unique_ptr<QtPrinterText> printer = QtPrinterText::forPdfFile(pdf);
        printer->setFontName(QStringLiteral("Arial"));
        printer->setFontSize(14);
        // Even at a bare 14 points a line, 120 lines take 1680 points, about twice the 842 points
        // of an A4 page's height.
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(printer->printText(QStringLiteral("Line %1").arg(i)), PrintFailure::None);
        QCOMPARE(printer->endDocument(), PrintFailure::None);
    }
    QProcess process;
    process.start(pdftotext, {pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(60000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY(text.count(QLatin1Char('\f')) >= 2);
    for (int i = 1; i <= 120; ++i)
        QVERIFY2(text.contains(QStringLiteral("Line %1\n").arg(i)), qPrintable(QString::number(i)));
}

void TestPrintout::noDefaultPrinter()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    std::unique_ptr<QtPrinterText> printer = QtPrinterText::forDefaultPrinter();
    // Making the printer must succeed even without a default one; the lack of it is reported as
    // the result of printing.
    QCOMPARE(PrintPurchaseForm(filledOrder(), *printer), PrintFailure::NoPrinter);
}

// "Save as PDF": the same drawing, written to the chosen file.
void TestPrintout::savedPdfFile()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Tellora Purchase Form.pdf"));
    PdfFilePrinterText printer(pdf);
    QCOMPARE(PrintPurchaseForm(filledOrder(PaymentMethod::Cash), printer), PrintFailure::None);
    const QString difference =
        differenceFromForm(pdfTextLines(pdf), expectedForm(kFilled, QStringLiteral("Cash (not recommended)")));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The form must be the one file in the folder, so no temporary file may be left next to it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tellora Purchase Form.pdf"});
}

void TestPrintout::unwritablePdfFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("isFolder"); // something is in the way and must stay as it was
    QTest::newRow("folder missing") << "no such folder/form.pdf" << false;
    QTest::newRow("a folder in the file's place") << "form.pdf" << true;
}

void TestPrintout::unwritablePdfFile()
{
    QFETCH(QString, relative);
    QFETCH(bool, isFolder);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(relative);
    // A folder made under the file's own name blocks the file from being written there.
    if (isFolder)
        QVERIFY(QDir().mkpath(pdf));
    PdfFilePrinterText printer(pdf);
    QCOMPARE(PrintPurchaseForm(filledOrder(), printer), PrintFailure::CannotSave);
    QVERIFY(!printer.failureDetail().isEmpty());
    // The folder must still be a folder after the failed save, and in the other row nothing may
    // have appeared at the path.
    QCOMPARE(QFileInfo(pdf).isDir(), isFolder);
    QVERIFY(isFolder || !QFileInfo::exists(pdf));
}

// No scheduler to ask: the stopped service is named, and nothing is drawn or sent.
void TestPrintout::cupsWithoutScheduler()
{
    QTemporaryDir dir;
    // The CUPS library takes its server from this variable. It names a socket in a fresh folder,
    // where nothing listens, so the result does not depend on a service running on the machine.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("no-cupsd.sock"))));
    CupsPrinterText printer;
    // The result is kept until the variable is removed again, because a failing QCOMPARE returns
    // at once and would leave the setting to whatever runs next in this process.
    const PrintFailure failure = PrintPurchaseForm(filledOrder(), printer);
    qunsetenv("CUPS_SERVER");
    QCOMPARE(failure, PrintFailure::NoPrintService);
}

QTEST_MAIN(TestPrintout)
#include "TestPrintout.moc"
