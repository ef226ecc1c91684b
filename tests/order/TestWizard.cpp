/*
 * Drives the purchase wizard with mouse clicks and keys and checks its pages, entries, printing
 * and ways out. All tests but realPrinterMissing work through Wizard, whose form gets recording
 * printers from two factories and its answers from a fake, so no paper, file or dialog is needed.
 * pageRow holds what a page should show, and checkPage compares the live form with it. A test sets
 * up failures and answers before it presses a button, because one press of Finish runs printing,
 * warnings and closing before it returns.
 */
#include "ExpectedForm.h"
#include "FakeOrderMessageBoxes.h"
#include "RecordingPrinter.h"

#include "order/FrmMain.h"
#include "order/QtPrinterText.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

namespace {

// Paragraphs are parted by carriage returns, as the form's own caption keeps them; the label on
// screen gets line feeds instead, which checkPage allows for. The text is compared character by
// character, so the double blanks between sentences count.
const QString kWelcome = QStringLiteral(
    "This wizard makes it easy for you to purchase the Tellora, Vantory Edition, Version 3.0.\r\r"
    "You are important to us.  When we receive your order, you'll receive this special verison of Tellora on "
    "disk.  Additionally, you will receive access to free, priority technical support.\r\r"
    "Simply follow the on-screen instructions and fill in the required information.  Click 'Next' to begin.");
const QString kReady = QStringLiteral(
    "In order to complete your purchase, you must send this information to Varnel Technologies by mail.\r\r"
    "Please click 'Finish' to print-out a purchase form.  Pricing information will be printed on the form.  "
    "Then, simply mail it, along with your payment, to the address printed on the purchase form.\r\r"
    "Your form will be processed immediately upon arrival.\r\r"
    "Thank you for purchasing Tellora!");
const QString kCancelQuestion =
    QStringLiteral("You have not completed your purchase.  Are you sure you want to cancel?");

// What each page shows, whether it is reached by Next or by Back.
struct PageRow
{
    QString header;
    QString instructions;
    int panel; // the visible Picture1(i), -1 for none
    // The object name of the control that has the focus when the page is entered.
    QString focus;
    QString nextCaption;
};

// Pages run from 0, the welcome, to 4, the one with Finish; the default case stands for page 4.
// Pages 0 and 4 have no panel, so there the focus goes to the Next button, while pages 1 to 3
// start in their first control.
PageRow pageRow(int page)
{
    switch (page) {
    case 0:
        return {"Welcome to the Tellora Purchase Wizard", kWelcome, -1, "ContinuationButtons(1)", "&Next >"};
    case 1:
        return {"User Information", "Please fill out the following user information.", 0, "Text1(0)", "&Next >"};
    case 2:
        return {"Address Information", "Please fill out the following address information.", 1, "Text1(2)",
                "&Next >"};
    case 3:
        return {"Payment Information", "Please complete the following question.", 2, "Option1(0)", "&Next >"};
    default:
        return {"You are now ready to purchase Tellora!", kReady, -1, "ContinuationButtons(1)", "Finish"};
    }
}

// Nine entries in the order of the Text1 boxes, all different, so that two swapped boxes show up
// in a comparison. The "&" in the company must come through as typed, and not be taken for a
// shortcut mark as in a caption.
const QStringList kEntries = {"Marc Gagnon", "Gagnon & Fils", "12 Rue du Port", "Rimouski", "Quebec",
                              "Canada", "G5L 2B3", "418 555 0199", "marc@example.net"};

// A shown wizard whose printers record into one log and whose message boxes are answered by a fake.
struct Wizard
{
    // The message boxes, logs and failure settings come before the form, because members are built
    // in order and the form's factories reach back into them.
    FakeOrderMessageBoxes messages;
    PrintLog log;
    // Both settings are read when a printer is made, not when the wizard is built. A test can thus
    // change them between two presses of Finish and have the next printer behave differently.
    int failAt = RecordingPrinter::kNeverFail;
    PrintFailure failure = PrintFailure::NoPrinter;
    // The "Save as PDF" files, recorded in a log of their own.
    PrintLog fileLog;
    int fileFailures = 0; // how many files, the first ones, cannot be written
    // The lambdas keep the address of this struct, so a Wizard must stay where it was built;
    // copying it would leave the form writing into the old one's logs.
    frmMain form{[this] { return std::make_unique<RecordingPrinter>(log, failAt, failure); },
                 [this](const QString& path) {
                     fileLog.paths.append(path);
                     // With fileFailures at 1, the first file sees 0 < 1 and fails at its end, the
                     // second sees 1 < 1 and works. A failing file has recorded its lines by then,
                     // which saveAsPdf has to allow for.
                     const int fileFailAt =
                         fileLog.printersMade < fileFailures ? RecordingPrinter::kFailAtEnd : RecordingPrinter::kNeverFail;
                     return std::make_unique<RecordingPrinter>(fileLog, fileFailAt, PrintFailure::CannotSave);
                 },
                 messages};

    // The form is shown at once because isVisible() is false for the children of a hidden window,
    // and the page checks rely on it.
    Wizard() { form.show(); }

    template<typename T = QWidget>
    T* child(const QString& name) const
    {
        T* widget = form.findChild<T*>(name);
        // A misspelt name stops the run with the name in the message, so callers can use the
        // result without a check for null.
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }
    QPushButton* back() const { return child<QPushButton>("ContinuationButtons(0)"); }
    QPushButton* next() const { return child<QPushButton>("ContinuationButtons(1)"); }
    QLineEdit* text(int i) const { return child<QLineEdit>(QStringLiteral("Text1(%1)").arg(i)); }
    QRadioButton* option(int i) const { return child<QRadioButton>(QStringLiteral("Option1(%1)").arg(i)); }

    // A real click goes through the button's own handling, so a disabled button ignores it. The
    // navigation test depends on that for Back on the welcome page.
    void press(QPushButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Moves page by page through the buttons, as the buyer must. The target has to lie between 0
    // and 4: beyond 4 the same button is Finish and would print, and below 0 the loop would never
    // end, as Back does nothing on page 0.
    void goTo(int page) const
    {
        while (form.currentPage() < page)
            press(next());
        while (form.currentPage() > page)
            press(back());
    }
    // Sets the boxes directly, whichever page is showing, so it can be called before any
    // navigation.
    void fillEntries() const
    {
        for (int i = 0; i < 9; ++i)
            text(i)->setText(kEntries[i]);
    }
    QStringList entries() const
    {
        QStringList all;
        for (int i = 0; i < 9; ++i)
            all << text(i)->text();
        return all;
    }
};

// What a screen reader presents of the control with the focus beyond its own name: the names of
// the groups around it inside the window, and its description.
QStringList spokenContext(QWidget* focused)
{
    QStringList heard;
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(focused);
    // Without an accessible interface the list stays empty, and a check that looks for the heading
    // then fails rather than crashes.
    if (!control)
        return heard;
    // Climbs from the control's parent towards the window and stops there, so the window's title
    // is not counted as the page's heading.
    for (QAccessibleInterface* up = control->parent(); up && up->object() != focused->window(); up = up->parent())
        heard.append(up->text(QAccessible::Name));
    // The description serves the pages without a panel: a button outside the groups can carry the
    // heading there.
    heard.append(control->text(QAccessible::Description));
    return heard;
}

// Checks everything the page table sets for the given page; focus only when just arrived.
void checkPage(const Wizard& w, int page, bool checkFocus = true)
{
    const PageRow row = pageRow(page);
    QCOMPARE(w.form.currentPage(), page);
    QCOMPARE(w.form.headerCaption(), row.header);
    QCOMPARE(w.form.instructionsCaption(), row.instructions);
    // The visible label must match the caption with its carriage returns turned into line feeds.
    QCOMPARE(w.child<QLabel>("Instructions")->text(), QString(row.instructions).replace('\r', '\n'));
    // A panel of -1 matches none of the three, so on pages 0 and 4 all of them must be hidden.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.child(QStringLiteral("Picture1(%1)").arg(i))->isVisible(), i == row.panel);
    if (checkFocus) {
        // Checked first, as the next lines use the widget without another look.
        QVERIFY(w.form.focusWidget());
        QCOMPARE(w.form.focusWidget()->objectName(), row.focus);
        // Landing there, a screen reader hears the new page's heading.
        QVERIFY2(spokenContext(w.form.focusWidget()).contains(row.header),
                 qPrintable(spokenContext(w.form.focusWidget()).join(u'|')));
    }
    // Back is disabled on the welcome page alone.
    QCOMPARE(w.back()->isEnabled(), page != 0);
    QCOMPARE(w.next()->text(), row.nextCaption);
    // The picture on show is compared by its pixels with the hidden label that stores this page's
    // picture, and must not be empty, or two missing pictures would count as equal.
    const QImage shown = w.child<QLabel>("Image1")->pixmap().toImage();
    const QImage picture = w.child<QLabel>(QStringLiteral("WizardPic(%1)").arg(page))->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, picture);
}

} // namespace

// Tests with a _data slot run once per row of its table, and each run builds a fresh form, so
// nothing carries over from one row to the next.
class TestWizard : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void layout_data();
    void layout();
    void captions();
    void pictures();
    void navigation_data();
    void navigation();
    void entriesSurviveBackAndForth();
    void cancel_data();
    void cancel();
    void keyboard();
    void fieldsAreNamedByTheirCaptions();
    void orderFromControls_data();
    void orderFromControls();
    void finishPrintsAndCloses();
    void printFailureKeepsWizard_data();
    void printFailureKeepsWizard();
    void realPrinterMissing();
    void pagesShowTheirPictures();
    void saveAsPdf_data();
    void saveAsPdf();
};

void TestWizard::window()
{
    Wizard w;
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Tellora Purchase Wizard"));
    QCOMPARE(w.form.size(), QSize(453, 316));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    const Qt::WindowFlags flags = w.form.windowFlags();
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // There is no close button in the title bar, so the way out without finishing leads through
    // Cancel or Esc, and with it the question.
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinMaxButtonsHint));
    QVERIFY(!w.form.windowIcon().isNull());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.form.geometry().center(), screen.center());

    QVERIFY(w.form.font().bold());
    QVERIFY(w.next()->isDefault());
    QVERIFY(!w.back()->isDefault());
    QVERIFY(w.option(0)->isChecked());
    for (int i = 0; i < 9; ++i) {
        QVERIFY(w.text(i)->text().isEmpty());
        // QLineEdit stops at 32767 characters unless told otherwise, so this shows that the limit
        // was lifted on purpose.
        QCOMPARE(w.text(i)->maxLength(), std::numeric_limits<int>::max());
    }
    // QFontInfo reports the font in use after matching, QFont the one requested. Style is checked
    // on the first and the point size on the second, which does not vary with the fonts installed.
    const QFontInfo header(w.child("Header")->font());
    QCOMPARE(header.styleHint(), QFont::Serif);
    QVERIFY(!header.bold());
    QCOMPARE(w.child("Header")->font().pointSizeF(), 11.25);
    // The form's font is bold and children inherit it, so these controls need a font of their own
    // that turns it off.
    for (const char* name : {"Instructions", "Label1(0)", "Text1(0)", "Option1(0)", "Command1"}) {
        const QFont font = w.child(name)->font();
        QVERIFY2(!QFontInfo(font).bold(), qPrintable(name));
        QCOMPARE(font.pointSizeF(), 8.25);
        QVERIFY2(!QFontInfo(font).fixedPitch(), qPrintable(name));
    }
}

void TestWizard::layout_data()
{
    // Geometry is relative to the parent widget, which is why the entry fields start near x 3
    // while their panels start at x 139.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("Image1") << "Image1" << QRect(4, 3, 124, 260);
    QTest::newRow("Instructions") << "Instructions" << QRect(139, 27, 300, 236);
    QTest::newRow("Picture1(0)") << "Picture1(0)" << QRect(139, 85, 300, 94);
    QTest::newRow("Picture1(1)") << "Picture1(1)" << QRect(139, 51, 300, 210);
    QTest::newRow("Picture1(2)") << "Picture1(2)" << QRect(139, 51, 300, 178);
    QTest::newRow("Text1(0)") << "Text1(0)" << QRect(3, 20, 290, 19);
    QTest::newRow("Text1(1)") << "Text1(1)" << QRect(3, 63, 290, 19);
    QTest::newRow("Text1(3)") << "Text1(3)" << QRect(3, 61, 93, 19);
    QTest::newRow("Text1(4)") << "Text1(4)" << QRect(101, 61, 93, 19);
    QTest::newRow("Text1(5)") << "Text1(5)" << QRect(199, 61, 93, 19);
    QTest::newRow("Text1(6)") << "Text1(6)" << QRect(3, 103, 142, 19);
    QTest::newRow("Text1(7)") << "Text1(7)" << QRect(150, 103, 142, 19);
    QTest::newRow("Text1(8)") << "Text1(8)" << QRect(3, 155, 290, 19);
    QTest::newRow("Option1(0)") << "Option1(0)" << QRect(45, 24, 161, 16);
    QTest::newRow("Option1(1)") << "Option1(1)" << QRect(45, 42, 161, 16);
    QTest::newRow("Option1(2)") << "Option1(2)" << QRect(45, 59, 161, 16);
    QTest::newRow("Shape1(0)") << "Shape1(0)" << QRect(3, 6, 11, 9);
    QTest::newRow("Line1(0)") << "Line1(0)" << QRect(4, 272, 446, 1);
    QTest::newRow("Line1(1)") << "Line1(1)" << QRect(4, 273, 446, 1);
    // Back covers the columns 188 to 267 and Next begins at 267, so the two share one column of
    // pixels.
    QTest::newRow("ContinuationButtons(0)") << "ContinuationButtons(0)" << QRect(188, 284, 80, 24);
    QTest::newRow("ContinuationButtons(1)") << "ContinuationButtons(1)" << QRect(267, 284, 80, 24);
    QTest::newRow("Command1") << "Command1" << QRect(367, 284, 81, 24);
}

void TestWizard::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Wizard w;
    QCOMPARE(w.child(name)->geometry(), geometry);
}

void TestWizard::captions()
{
    Wizard w;
    const QStringList labels = {"Name", "Company", "Mailing Address", "City", "State or Province", "Country",
                                "ZIP or Postal Code", "Telephone Number", "E-Mail Address",
                                "How will you be paying?"};
    // The same position can occur more than once, as with labels 0, 2 and 9 near the top, because
    // labels are placed within their own panels.
    const QPoint labelsAt[10] = {{3, 4}, {3, 47}, {3, 4}, {3, 45}, {101, 45}, {199, 45}, {3, 87},
                                 {150, 87}, {3, 139}, {17, 4}};
    for (int i = 0; i < 10; ++i) {
        auto* label = w.child<QLabel>(QStringLiteral("Label1(%1)").arg(i));
        QCOMPARE(label->text(), labels[i]);
        QCOMPARE(label->pos(), labelsAt[i]);
        // The label is exactly as large as its text needs, so a longer caption widens it and is
        // not cut off.
        QCOMPARE(label->size(), label->sizeHint());
    }
    const QStringList options = {"Cheque (recommended)", "Money Order", "Cash (not recommended)"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w.option(i)->text(), options[i]);
    QCOMPARE(w.back()->text(), QStringLiteral("< &Back"));
    QCOMPARE(w.child<QPushButton>("Command1")->text(), QStringLiteral("Cancel"));
    // The shown text keeps the empty line between paragraphs.
    QVERIFY(w.child<QLabel>("Instructions")->text().contains("Version 3.0.\n\nYou are important"));
    QVERIFY(w.child<QLabel>("Instructions")->wordWrap());
}

void TestWizard::pictures()
{
    Wizard w;
    QList<QImage> seen;
    for (int n = 0; n < 5; ++n) {
        auto* pic = w.child<QLabel>(QStringLiteral("WizardPic(%1)").arg(n));
        // These labels are mere storage for the pictures: hidden, disabled and placed outside the
        // window's rectangle, so they can neither show nor take a click.
        QVERIFY(pic->isHidden());
        QVERIFY(!pic->isEnabled());
        QVERIFY(!w.form.rect().intersects(pic->geometry()));
        const QImage image = pic->pixmap().toImage();
        // This is the size of Image1 in the layout table, so a picture fills it without scaling.
        QCOMPARE(image.size(), QSize(124, 260));
        // Compares with the pictures already met, so a page that repeats an earlier one is caught
        // on its own turn.
        QVERIFY2(!seen.contains(image), "each page has its own picture");
        seen.append(image);
    }
}

void TestWizard::navigation_data()
{
    QTest::addColumn<QList<int>>("presses"); // 0 = Back, 1 = Next
    QTest::addColumn<int>("page");

    QTest::newRow("start") << QList<int>{} << 0;
    QTest::newRow("next") << QList<int>{1} << 1;
    QTest::newRow("next x2") << QList<int>{1, 1} << 2;
    QTest::newRow("next x3") << QList<int>{1, 1, 1} << 3;
    QTest::newRow("next x4 reaches Finish") << QList<int>{1, 1, 1, 1} << 4;
    QTest::newRow("back from 4") << QList<int>{1, 1, 1, 1, 0} << 3;
    QTest::newRow("back from 3") << QList<int>{1, 1, 1, 0} << 2;
    QTest::newRow("back from 2") << QList<int>{1, 1, 0} << 1;
    QTest::newRow("back from 1 to welcome") << QList<int>{1, 0} << 0;
    // The disabled button swallows both clicks, so the page must neither change nor go below 0.
    QTest::newRow("back on welcome does nothing") << QList<int>{0, 0} << 0;
    QTest::newRow("all the way and back") << QList<int>{1, 1, 1, 1, 0, 0, 0, 0} << 0;
    // Pages 4, 3 and 4 again: coming back must restore the Finish caption that Back had replaced
    // with Next.
    QTest::newRow("Finish again after back") << QList<int>{1, 1, 1, 1, 0, 1} << 4;
}

void TestWizard::navigation()
{
    QFETCH(QList<int>, presses);
    QFETCH(int, page);
    Wizard w;
    for (int press : presses)
        w.press(press == 0 ? w.back() : w.next());
    checkPage(w, page);
    QVERIFY(w.form.isVisible());
    // Reaching the last page does not print by itself; no printer is made until Finish is pressed.
    QCOMPARE(w.log.printersMade, 0);
    QVERIFY(w.messages.shown.isEmpty());
}

void TestWizard::entriesSurviveBackAndForth()
{
    Wizard w;
    w.goTo(1);
    // Typed into whatever has the focus, so this also proves that page 1 puts the cursor in the
    // name field.
    QTest::keyClicks(w.form.focusWidget(), kEntries[0]);
    QTest::keyClicks(w.text(1), kEntries[1]);
    w.goTo(2);
    for (int i = 2; i < 9; ++i)
        QTest::keyClicks(w.text(i), kEntries[i]);
    w.goTo(3);
    // Clicked rather than set, so that the other options lose their mark in the way they would for
    // a buyer.
    QTest::mouseClick(w.option(2), Qt::LeftButton);
    QVERIFY(w.option(2)->isChecked());

    // Goes back to the start, on to the end and back again, so that every page has been left and
    // entered in both directions before the entries are read.
    w.goTo(0);
    w.goTo(4);
    w.goTo(1);
    QCOMPARE(w.entries(), kEntries);
    QVERIFY(w.option(2)->isChecked());
    QVERIFY(!w.option(0)->isChecked());

    w.goTo(4);
    // On page 4 the same button is Finish; what it prints must match what was typed several page
    // changes ago.
    w.press(w.next());
    QCOMPARE(w.log.lines, expectedForm(kEntries, "Cash (not recommended)"));
}

void TestWizard::cancel_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("yes");
    // Five pages with two answers each make ten rows, since Cancel has to work alike on all pages.
    for (int page = 0; page <= 4; ++page) {
        QTest::addRow("page %d, No", page) << page << false;
        QTest::addRow("page %d, Yes", page) << page << true;
    }
}

void TestWizard::cancel()
{
    QFETCH(int, page);
    QFETCH(bool, yes);
    Wizard w;
    w.fillEntries();
    w.option(1)->setChecked(true);
    w.goTo(page);
    QSignalSpy finished(&w.form, &QDialog::finished);
    // Set before the click, because the fake answers while the click is still being handled.
    w.messages.answer = yes ? OrderMessageBoxes::Answer::Yes : OrderMessageBoxes::Answer::No;

    w.press(w.child<QPushButton>("Command1"));

    QCOMPARE(w.messages.shown.size(), 1);
    QCOMPARE(w.messages.shown[0].kind, QStringLiteral("ask"));
    QCOMPARE(w.messages.shown[0].title, QStringLiteral("Cancel"));
    QCOMPARE(w.messages.shown[0].text, kCancelQuestion);
    QCOMPARE(w.log.printersMade, 0);
    if (yes) {
        // The dialog must finish once, as rejected, so that the caller can tell a cancelled
        // purchase from a printed one.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));
        QVERIFY(!w.form.isVisible());
    } else {
        QCOMPARE(finished.size(), 0);
        QVERIFY(w.form.isVisible());
        // The focus is left out because the click on Cancel may have moved it away from where the
        // page first put it.
        checkPage(w, page, false);
        QCOMPARE(w.entries(), kEntries);
        QVERIFY(w.option(1)->isChecked());
    }
}

void TestWizard::keyboard()
{
    Wizard w;
    // Enter on the welcome page: Next.
    QTest::keyClick(w.form.focusWidget(), Qt::Key_Return);
    checkPage(w, 1);
    // Enter in an entry field: Next, the field keeps its text.
    QTest::keyClicks(w.text(0), "Ann");
    // The key goes to the text field and still has to reach the default button.
    QTest::keyClick(w.text(0), Qt::Key_Return);
    checkPage(w, 2);
    QCOMPARE(w.text(0)->text(), QStringLiteral("Ann"));
    // Enter on the focused Back button presses Back.
    w.back()->setFocus();
    // Key_Enter is the key on the number pad, Key_Return the main one used above, so both get
    // covered. The focused button must win over the default one: Next would lead to page 3, Back
    // leads to page 1.
    QTest::keyClick(w.back(), Qt::Key_Enter);
    checkPage(w, 1);
    // Esc in a field: the Cancel question; No keeps the page.
    QTest::keyClick(w.text(0), Qt::Key_Escape);
    // The list of messages was empty up to here, so the one entry belongs to Esc. No answer was
    // set, so this step relies on the fake's own default.
    QCOMPARE(w.messages.shown.size(), 1);
    QCOMPARE(w.messages.shown[0].text, kCancelQuestion);
    checkPage(w, 1);
    QVERIFY(w.form.isVisible());
    // Enter on page 4 presses Finish.
    w.goTo(4);
    // Created after the Esc step, so it counts nothing but the closing by Finish.
    QSignalSpy finished(&w.form, &QDialog::finished);
    QTest::keyClick(w.form.focusWidget(), Qt::Key_Return);
    QCOMPARE(w.log.documentsEnded, 1);
    QCOMPARE(finished.size(), 1);
}

// A screen reader names each entry field by the caption above it, and knows that caption labels it.
void TestWizard::fieldsAreNamedByTheirCaptions()
{
    Wizard w;
    const QStringList captions{"Name", "Company", "Mailing Address", "City", "State or Province", "Country",
                               "ZIP or Postal Code", "Telephone Number", "E-Mail Address"};
    for (int i = 0; i < 9; ++i) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(w.text(i));
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), captions[i]);
        // The name alone could have been set by hand. The relation shows that the caption is tied
        // to the field, and the single entry that no second label claims it.
        const auto labels = field->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), w.child(QStringLiteral("Label1(%1)").arg(i)));
    }
    // The panels they sit on are groups named by their pages.
    const QStringList headers{"User Information", "Address Information", "Payment Information"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(w.child(QStringLiteral("Picture1(%1)").arg(i)));
        // As a named group, the panel passes its page's heading on to the controls inside, which
        // is what spokenContext gathers.
        QCOMPARE(panel->role(), QAccessible::Grouping);
        QCOMPARE(panel->text(QAccessible::Name), headers[i]);
    }
}

// Each text box goes into its own entry of the order, and the selected option into its payment.
void TestWizard::orderFromControls_data()
{
    QTest::addColumn<int>("option"); // -1: as the wizard opens; 3: none selected
    QTest::addColumn<PaymentMethod>("payment");

    QTest::newRow("as opened") << -1 << PaymentMethod::Cheque;
    QTest::newRow("cheque") << 0 << PaymentMethod::Cheque;
    QTest::newRow("money order") << 1 << PaymentMethod::MoneyOrder;
    QTest::newRow("cash") << 2 << PaymentMethod::Cash;
    // An order needs some payment even when no option is checked, and the expected one is then
    // cash, not the cheque that the wizard opens with.
    QTest::newRow("none selected") << 3 << PaymentMethod::Cash;
}

void TestWizard::orderFromControls()
{
    QFETCH(int, option);
    QFETCH(PaymentMethod, payment);

    Wizard w;
    w.fillEntries();
    if (option == 3) {
        // Only a program can leave the choices empty; the buyer can merely move the selection.
        for (int i = 0; i < 3; ++i) {
            // Qt refuses to uncheck the selected button of an exclusive group, so the
            // exclusiveness has to be switched off first.
            w.option(i)->setAutoExclusive(false);
            w.option(i)->setChecked(false);
        }
    } else if (option >= 0) {
        // The option can be clicked only while its panel shows, hence the trip to page 3.
        w.goTo(3);
        QTest::mouseClick(w.option(option), Qt::LeftButton);
    }

    // Filled by member name and not in a loop over kEntries, so that two boxes read into each
    // other's entries would show.
    PurchaseOrder expected;
    expected.name = "Marc Gagnon";
    expected.company = "Gagnon & Fils";
    expected.mailingAddress = "12 Rue du Port";
    expected.city = "Rimouski";
    expected.stateOrProvince = "Quebec";
    expected.country = "Canada";
    expected.postalCode = "G5L 2B3";
    expected.telephone = "418 555 0199";
    expected.email = "marc@example.net";
    expected.payment = payment;
    QCOMPARE(w.form.purchaseOrder(), expected);
}

void TestWizard::finishPrintsAndCloses()
{
    Wizard w;
    w.goTo(4);
    QSignalSpy finished(&w.form, &QDialog::finished);
    w.press(w.next());
    QCOMPARE(w.log.printersMade, 1);
    // Nothing was entered, and the form prints all the same: empty entries do not hold the buyer
    // back.
    QCOMPARE(w.log.lines, expectedForm(QStringList(9, QString()), "Cheque (recommended)"));
    QCOMPARE(w.log.documentsEnded, 1);
    QVERIFY(w.messages.shown.isEmpty());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
    QVERIFY(!w.form.isVisible());
}

void TestWizard::printFailureKeepsWizard_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<PrintFailure>("failure");
    QTest::addColumn<QString>("message");

    // A failAt of 0 lets the very first print fail, 20 lets it fail in the midst of the form, and
    // kFailAtEnd lets all lines through and fails when the document is ended. The message depends
    // on the failure, not on that moment.
    QTest::newRow("no printer") << 0 << PrintFailure::NoPrinter
                                << "The purchase form could not be printed because no default printer is set "
                                   "up.  Please set up a printer, then click 'Finish' again.";
    QTest::newRow("no print service") << 0 << PrintFailure::NoPrintService
                                      << "The purchase form could not be printed because the printing service "
                                         "cannot be reached.  Please check that it is running, then click "
                                         "'Finish' again.";
    QTest::newRow("cannot start") << 0 << PrintFailure::CannotStart
                                  << "The purchase form could not be printed because the default printer could "
                                     "not start the document.  Please check the printer, then click 'Finish' "
                                     "again.";
    QTest::newRow("cannot break page") << 20 << PrintFailure::CannotBreakPage
                                       << "The purchase form could not be printed because the default printer "
                                          "could not start a new page.  Please check the printer, then click "
                                          "'Finish' again.";
    // The name in quotes comes from the printer's failure detail, which the test sets to "Office"
    // for this row.
    QTest::newRow("queue not accepting") << 0 << PrintFailure::NotAccepting
                                         << "The purchase form could not be printed because the default printer "
                                            "\"Office\" is not accepting jobs.  Please check the printer, then "
                                            "click 'Finish' again.";
    // Here the detail is a whole sentence with its own full stop, and the message must not add a
    // second one.
    QTest::newRow("job refused") << RecordingPrinter::kFailAtEnd << PrintFailure::Refused
                                 << "The purchase form could not be printed.  The printing system said: "
                                    "Office is out of paper.  Please check the printer, then click 'Finish' "
                                    "again.";
    QTest::newRow("cannot finish") << RecordingPrinter::kFailAtEnd << PrintFailure::CannotFinish
                                   << "The purchase form could not be printed because the document could not be "
                                      "sent to the default printer.  Please check the printer, then click "
                                      "'Finish' again.";
}

void TestWizard::printFailureKeepsWizard()
{
    QFETCH(int, failAt);
    QFETCH(PrintFailure, failure);
    QFETCH(QString, message);
    Wizard w;
    w.fillEntries();
    w.goTo(3);
    w.option(1)->setChecked(true);
    w.goTo(4);
    // Set after the navigation and before Finish, whose printer is made with these values.
    w.failAt = failAt;
    w.failure = failure;
    // The detail is a queue's name for NotAccepting and a sentence for Refused. The other rows get
    // the sentence too, and their expected messages show that it is not used there.
    w.log.failureDetail = failure == PrintFailure::NotAccepting ? QStringLiteral("Office")
                                                                : QStringLiteral("Office is out of paper.");
    QSignalSpy finished(&w.form, &QDialog::finished);

    w.press(w.next());

    QCOMPARE(w.messages.shown.size(), 1);
    QCOMPARE(w.messages.shown[0].kind, QStringLiteral("warn"));
    QCOMPARE(w.messages.shown[0].title, QStringLiteral("Tellora Purchase Wizard"));
    QCOMPARE(w.messages.shown[0].text, message);
    QCOMPARE(w.log.documentsEnded, 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(w.form.isVisible());
    // The focus is checked as well: after the warning it must be on Finish, ready for another try.
    checkPage(w, 4);
    QCOMPARE(w.entries(), kEntries);
    QVERIFY(w.option(1)->isChecked());

    // Once the printer works, Finish prints the same entries and closes.
    w.failAt = RecordingPrinter::kNeverFail;
    // The failed try may have left lines in the log, so they are cleared to see the second print
    // alone.
    w.log.lines.clear();
    w.press(w.next());
    QCOMPARE(w.log.lines, expectedForm(kEntries, "Money Order"));
    QCOMPARE(w.log.documentsEnded, 1);
    QCOMPARE(finished.size(), 1);
    // Still the one warning from the first try; a successful print shows nothing.
    QCOMPARE(w.messages.shown.size(), 1);
}

// The real printer layer on a machine with no printer set up.
void TestWizard::realPrinterMissing()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    FakeOrderMessageBoxes messages;
    // Built directly rather than through Wizard, as this test needs real printers in place of the
    // recording ones.
    frmMain form([] { return QtPrinterText::forDefaultPrinter(); }, messages);
    form.show();
    form.findChild<QLineEdit*>("Text1(0)")->setText("Kept");
    // Four calls lead from page 0 to page 4, and the fifth, below, is Finish.
    for (int i = 0; i < 4; ++i)
        form.continuationClicked(1);
    form.continuationClicked(1);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, frmMain::failureMessage(PrintFailure::NoPrinter));
    QVERIFY(form.isVisible());
    QCOMPARE(form.currentPage(), 4);
    // The entry outlives the failed print, so the buyer need not type it again.
    QCOMPARE(form.purchaseOrder().name, QStringLiteral("Kept"));
}

// The grabbed window shows the page's picture inside the frame; TLORDER_SHOT_DIR keeps the grabs.
void TestWizard::pagesShowTheirPictures()
{
    Wizard w;
    w.fillEntries();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    const QString shotDir = qEnvironmentVariable("TLORDER_SHOT_DIR");
    for (int page = 0; page <= 4; ++page) {
        w.goTo(page);
        const QImage grab = w.form.grab().toImage();
        QCOMPARE(grab.size(), QSize(453, 316));
        const QImage picture = w.child<QLabel>(QStringLiteral("WizardPic(%1)").arg(page))->pixmap().toImage();
        const QPoint origin = w.child("Image1")->pos();
        // Sample points well inside the 124 by 260 picture, away from the border. A point is taken
        // at Image1's corner plus p in the grab and at p itself in the picture.
        for (const QPoint p : {QPoint(10, 10), QPoint(62, 130), QPoint(100, 240), QPoint(30, 200)})
            QCOMPARE(grab.pixelColor(origin + p), picture.pixelColor(p));
        QCOMPARE(grab.pixelColor(origin), QColor(Qt::black)); // the single-line border
        if (!shotDir.isEmpty())
            QVERIFY(grab.save(QDir(shotDir).filePath(QStringLiteral("wizard-page%1.png").arg(page))));
    }
}

// The warning's "Save as PDF": the file dialog opens on the home folder's "Tellora Purchase
// Form.pdf"; a saved file closes the wizard as a print does, anything else keeps it with its entries.
void TestWizard::saveAsPdf_data()
{
    QTest::addColumn<QStringList>("savePaths"); // what the file dialog returns, in turn
    QTest::addColumn<int>("saveFailures");      // how many saves fail before one works
    QTest::addColumn<int>("saveClicks");        // warnings answered with "Save as PDF" (then OK)
    QTest::addColumn<QStringList>("shownKinds");
    QTest::addColumn<bool>("closes");

    const QStringList one{QStringLiteral("/forms/mine.pdf")};
    const QStringList two{QStringLiteral("/forms/mine.pdf"), QStringLiteral("/elsewhere/mine.pdf")};
    QTest::newRow("saved") << one << 0 << 1 << QStringList{"warn", "save"} << true;
    // Two answers are at hand but one warning is expected: cancelling the file dialog leads back
    // to the wizard. A second warning would use up the other answer and show in the list of kinds.
    QTest::newRow("file dialog cancelled") << QStringList() << 0 << 2 << QStringList{"warn", "save"} << false;
    // The failed save brings a second warning. The one "Save as PDF" answer is spent by then, so
    // it is met with OK and the wizard stays open.
    QTest::newRow("cannot save, then OK") << one << 1 << 1 << QStringList{"warn", "save", "warn"} << false;
    // The second warning offers the save again, and the other path then works.
    QTest::newRow("cannot save, then saved elsewhere")
        << two << 1 << 2 << QStringList{"warn", "save", "warn", "save"} << true;
}

void TestWizard::saveAsPdf()
{
    QFETCH(QStringList, savePaths);
    QFETCH(int, saveFailures);
    QFETCH(int, saveClicks);
    QFETCH(QStringList, shownKinds);
    QFETCH(bool, closes);

    Wizard w;
    w.fillEntries();
    w.goTo(4);
    // The normal print fails at once, which brings up the warning that offers the PDF.
    w.failAt = 0;
    w.failure = PrintFailure::NoPrinter;
    for (int i = 0; i < saveClicks; ++i)
        w.messages.choices.append(OrderMessageBoxes::Choice::SaveAsPdf);
    w.messages.savePaths = savePaths;
    w.fileLog.failureDetail = QStringLiteral("Permission denied");
    w.fileFailures = saveFailures;
    QSignalSpy finished(&w.form, &QDialog::finished);

    // The whole exchange of warnings and file dialogs runs inside this one click, since the fake
    // has its answers ready.
    w.press(w.next());

    QStringList kinds;
    for (const FakeOrderMessageBoxes::Shown& shown : w.messages.shown)
        kinds << shown.kind;
    // Compared first, because the lines below pick messages by their position.
    QCOMPARE(kinds, shownKinds);
    QCOMPARE(w.messages.shown[0].text, frmMain::failureMessage(PrintFailure::NoPrinter));
    QCOMPARE(w.messages.shown[1].text, QDir::home().filePath(QStringLiteral("Tellora Purchase Form.pdf")));
    if (saveFailures > 0)
        QCOMPARE(w.messages.shown[2].text,
                 QStringLiteral("The purchase form could not be saved as \"%1\": Permission denied.")
                     .arg(QDir::toNativeSeparators(savePaths[0])));
    // A file is made for each path the dialog returned, in that order. A cancelled dialog returns
    // none, so both sides are empty in that row.
    QCOMPARE(w.fileLog.paths, savePaths.mid(0, kinds.count("save")));
    QCOMPARE(finished.size(), closes ? 1 : 0);
    if (closes) {
        QCOMPARE(finished[0][0].toInt(), int(QDialog::Accepted));
        QCOMPARE(w.fileLog.documentsEnded, 1);
        // A failed save leaves its 52 lines in the log too, so after one failure there are 104 and
        // the last 52 belong to the file that was saved. Without a failure the cut starts at 0.
        QCOMPARE(w.fileLog.lines.mid(w.fileLog.lines.size() - 52), expectedForm(kEntries, "Cheque (recommended)"));
    } else {
        QVERIFY(w.form.isVisible());
        checkPage(w, 4);
        QCOMPARE(w.entries(), kEntries);
    }
    // The default printer never finished a document, even where the wizard closed as accepted.
    QCOMPARE(w.log.documentsEnded, 0);
}

QTEST_MAIN(TestWizard)
#include "TestWizard.moc"
