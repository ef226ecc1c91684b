/*
 * Drives the real tray program inside a TrayFixture and checks the splash, About and Properties
 * windows together with what they leave behind in the settings, the tray icon and the shell. A
 * window command does not return until its window is closed, so a test first hands
 * FormDriver::whenOpen a callback, then calls the command; the callback inspects the open window
 * and closes it, and the checks after the command see the outcome. Settings that a test depends on
 * are written to the fixture's store before the program starts.
 */
#include "FormDriver.h"
#include "TrayFixture.h"

#include "art/Art.h"
#include "ui/CenterForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

using FormDriver::child;

// QIcon has no equality operator, so icons are compared by the pixels they render at one fixed
// size.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

QRect workArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The middle of a window lies at the middle of the work area, give or take half its frame: it is
// placed before it is shown, when its frame is not known yet.
bool nearlyCentred(const QWidget* form)
{
    const QPoint off = form->frameGeometry().center() - workArea().center();
    // The frame's extra size, halved, is how far the centre may be off. With a frame adding 10 by
    // 40 pixels the allowance is 5 + 1 across and 20 + 1 down; the extra pixel absorbs the
    // rounding of the integer halves.
    const QSize frame = (form->frameGeometry().size() - form->size()) / 2;
    const bool centred = std::abs(off.x()) <= frame.width() + 1 && std::abs(off.y()) <= frame.height() + 1;
    // The callers only see true or false, so the distance is logged here for a failing run.
    if (!centred)
        qWarning("off centre by %d,%d", off.x(), off.y());
    return centred;
}

} // namespace

// The splash and About windows, CenterForm, and the tray commands that open the windows.
class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void centeredPosition_data();
    void centeredPosition();
    void centerFormUsesTheWorkArea();
    void splashDuringStartUp();

    void aboutWindowLayout_data();
    void aboutWindowLayout();
    void aboutOkClosesAndOpensOnce();
    void orderNowStartsWizardAndCloses_data();
    void orderNowStartsWizardAndCloses();

    void propertiesClosing_data();
    void propertiesClosing();
    void muteTwiceRestoresChosenIcon();
    void muteThenPropertiesOkKeepsMutedIcon();
    void ticksGoOnWhileWindowsAreOpen();
    void exitClosesOpenWindows();
};

// Qt Test runs this after every test function and data row. A QVERIFY that fails inside a whenOpen
// callback returns from the callback alone, before the line that closes the window, so a modal
// window could otherwise still be open.
void TestForms::cleanup()
{
    FormDriver::closeModalWindows();
}

void TestForms::centeredPosition_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    // Half the space left over, rounded down: (1280 - 400) / 2 = 440 and (772 - 247) / 2 = 262.5,
    // which gives 262.
    QTest::newRow("panel at the bottom") << QRect(0, 0, 1280, 772) << QSize(400, 247) << QPoint(440, 262);
    QTest::newRow("panel at the right") << QRect(0, 0, 1220, 800) << QSize(400, 247) << QPoint(410, 276);
    // The work area's own corner counts, not the screen's.
    QTest::newRow("panel at the top") << QRect(0, 28, 1280, 772) << QSize(400, 247) << QPoint(440, 290);
    // The area's left edge is added to the centring offset: 60 + (1220 - 400) / 2 = 470.
    QTest::newRow("panel at the left") << QRect(60, 0, 1220, 800) << QSize(400, 247) << QPoint(470, 276);
    // The second screen starts at x 1920, so x is 1920 + (1280 - 395) / 2 = 1920 + 442 = 2362,
    // again rounded down.
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(395, 258) << QPoint(2362, 383);
    // A window that does not fit is not clamped to the corner; it hangs over equally on both
    // sides: (800 - 1000) / 2 = -100 and (600 - 700) / 2 = -50.
    QTest::newRow("window larger than the area") << QRect(0, 0, 800, 600) << QSize(1000, 700) << QPoint(-100, -50);
}

void TestForms::centeredPosition()
{
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    // The leading :: is needed because this test method has the same name as the free function and
    // hides it.
    QCOMPARE(::centeredPosition(area, size), expected);
}

void TestForms::centerFormUsesTheWorkArea()
{
    QWidget form;
    // An arbitrary odd size, so that the second check below shows CenterForm moves the window
    // without resizing it.
    form.resize(321, 123);
    CenterForm(&form);
    QCOMPARE(form.pos(), ::centeredPosition(workArea(), QSize(321, 123)));
    QCOMPARE(form.size(), QSize(321, 123));
}

void TestForms::splashDuringStartUp()
{
    TrayFixture f;
    Program& p = f.make();
    // A snapshot taken while the splash is up, because it is no longer visible once StartProgram
    // returns. The defaults fail the checks below if the timer never fires or finds no splash:
    // visible stays false.
    struct Seen
    {
        bool visible = false;
        QSize size;
        Qt::WindowFlags flags;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool centred = false;
        // Zero is the expected count, so the default has to be something else.
        int traySends = -1;
    } seen;
    // Runs in the one pass of pending messages that lets the splash paint.
    QTimer::singleShot(0, &p, [&] {
        QWidget* splash = p.splashForm();
        if (!splash)
            return;
        seen = {splash->isVisible(), splash->size(), splash->windowFlags(), splash->cursor().shape(),
                nearlyCentred(splash), int(f.tray.sent().size())};
    });
    QString error;
    QVERIFY(p.StartProgram(&error));
    QVERIFY(seen.visible);
    QCOMPARE(seen.size, QSize(400, 247));
    QVERIFY(seen.flags.testFlag(Qt::FramelessWindowHint));
    // The window type is a value spread over several bits, not a single flag, so it is masked out
    // and compared whole.
    QCOMPARE(seen.flags & Qt::WindowType_Mask, Qt::SplashScreen);
    QCOMPARE(seen.cursor, Qt::WaitCursor);
    QVERIFY(seen.centred);
    // Nothing has been sent to the tray yet while the splash is showing.
    QCOMPARE(seen.traySends, 0);
    // Closed at the end of start-up.
    QVERIFY(!p.splashForm() || !p.splashForm()->isVisible());
    // The window may be hidden before its object is gone, so this keeps the event loop running
    // until the pointer is null.
    QTRY_VERIFY(!p.splashForm());
}

void TestForms::aboutWindowLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips"); // left, top, width, height; width 0 where the text decides
    QTest::addColumn<QString>("text");
    QTest::newRow("side picture") << "imgAbout(1)" << QRect(195, 120, 1005, 2310) << "";
    QTest::newRow("icon") << "imgAbout(0)" << QRect(450, 315, 480, 480) << "";
    QTest::newRow("product name") << "lblAboutText(1)" << QRect(1440, 120, 0, 0) << "Tellora";
    QTest::newRow("version") << "lblAboutText(2)" << QRect(1440, 420, 0, 0)
                             << "Version 3.0, GNU GPL version 3 or later";
    QTest::newRow("small print") << "lblAboutText(4)" << QRect(165, 2835, 3825, 825) << "";
    QTest::newRow("OK") << "btnOk" << QRect(4350, 2880, 1365, 345) << "OK";
    QTest::newRow("Order Now!") << "btnOrder" << QRect(4350, 3300, 1365, 345) << "Order Now!";
    QTest::newRow("line") << "Line1" << QRect(180, 2685, 5580, 30) << "";
}

void TestForms::aboutWindowLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    TrayFixture f;
    Program& p = f.start();
    FormDriver::whenOpen([&] {
        QWidget* about = p.aboutForm();
        QVERIFY(about);
        QVERIFY(FormDriver::activate(about));
        QCOMPARE(about->windowTitle(), "About Tellora");
        QCOMPARE(about->size(), QSize(395, 258));
        QVERIFY(nearlyCentred(about));
        auto* control = child<QWidget>(about, name);
        QVERIFY(control);
        // There are 15 twips to a pixel: the side picture's 195, 120 becomes 13, 8, and its 1005
        // by 2310 becomes 67 by 154.
        QCOMPARE(control->pos(), QPoint(twips.x() / 15, twips.y() / 15));
        if (twips.width() > 0)
            QCOMPARE(control->size(), QSize(twips.width() / 15, twips.height() / 15));
        // Labels that carry a picture are left out of the text comparison.
        if (auto* label = qobject_cast<QLabel*>(control); label && label->pixmap().isNull())
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QPushButton*>(control))
            QCOMPARE(button->text(), text);
        // Labels size themselves to their text: nothing of it is cut.
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty())
            QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY(about->rect().contains(control->geometry()));
        // Must come last: it ends the dialog's modal loop and lets mnuCmdAbout_Click below return.
        qobject_cast<QDialog*>(about)->reject();
    });
    p.mnuCmdAbout_Click();
}

void TestForms::aboutOkClosesAndOpensOnce()
{
    TrayFixture f;
    Program& p = f.start();
    // Counted in the callback, so the test cannot pass without the window having opened.
    int opened = 0;
    FormDriver::whenOpen([&] {
        QWidget* about = p.aboutForm();
        QVERIFY(about);
        QVERIFY(FormDriver::activate(about));
        ++opened;
        auto* name = child<QLabel>(about, QStringLiteral("lblAboutText(1)"));
        QVERIFY(name->font().bold());
        QCOMPARE(name->font().pointSizeF(), 9.75);
        QVERIFY(child<QPushButton>(about, QStringLiteral("btnOk"))->isDefault());
        // The picture is 4 pixels smaller each way than its label, which the layout rows put at 67
        // by 154.
        QCOMPARE(child<QLabel>(about, QStringLiteral("imgAbout(1)"))->pixmap().size(), QSize(63, 150));
        // A second About... while it is open brings the same window forward.
        p.mnuCmdAbout_Click();
        QCOMPARE(p.aboutForm(), about);
        child<QPushButton>(about, QStringLiteral("btnOk"))->click();
    });
    p.mnuCmdAbout_Click();
    QCOMPARE(opened, 1);
    QVERIFY(!p.aboutForm());
    QVERIFY(f.shell.opened().isEmpty());
}

void TestForms::orderNowStartsWizardAndCloses_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("wizard beside the program") << true;
    QTest::newRow("wizard missing") << false;
}

void TestForms::orderNowStartsWizardAndCloses()
{
    QFETCH(bool, started);
    TrayFixture f;
    // Decides what the shell reports for the attempt to open the wizard; the checks at the end are
    // the same for both results.
    f.shell.openResult = [started](const QString&, const QString&) { return started; };
    Program& p = f.start();
    FormDriver::whenOpen([&] {
        QVERIFY(FormDriver::activate(p.aboutForm()));
        child<QPushButton>(p.aboutForm(), QStringLiteral("btnOrder"))->click();
    });
    p.mnuCmdAbout_Click();
    QVERIFY(!p.aboutForm());
    // One attempt even when it fails: the window still closes, there is no second try through a
    // command line, and no message is shown.
    QCOMPARE(f.shell.opened().size(), 1);
    QCOMPARE(f.shell.opened()[0].file, f.dir.path() + "/tlorder");
    QCOMPARE(f.shell.opened()[0].parameters, QString());
    QVERIFY(f.shell.commandLines().isEmpty());
    QVERIFY(f.messages.shown().isEmpty());
}

void TestForms::propertiesClosing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("saved");
    QTest::newRow("OK") << "Command1(0)" << true;
    QTest::newRow("Cancel") << "Command1(1)" << false;
    QTest::newRow("Enter presses OK") << "Enter" << true;
    QTest::newRow("Esc presses Cancel") << "Escape" << false;
    QTest::newRow("close box") << "close" << false;
}

void TestForms::propertiesClosing()
{
    QFETCH(QString, how);
    QFETCH(bool, saved);
    TrayFixture f;
    Program& p = f.start();
    bool reached = false;
    FormDriver::whenOpen([&] {
        QWidget* form = p.propertiesForm();
        QVERIFY(form);
        QVERIFY(FormDriver::activate(form));
        QCOMPARE(form->windowTitle(), "Tellora Properties");
        QVERIFY(nearlyCentred(form));
        // A second Properties... while it is open brings the same window forward.
        p.mnuCmdProperties_Click();
        QCOMPARE(p.propertiesForm(), form);
        child<QComboBox>(form, QStringLiteral("Combo3"))->setCurrentIndex(0);
        // Set just before the window is closed, so a check that fails earlier in the callback also
        // shows up after the command returns.
        reached = true;
        if (how == "Enter")
            QTest::keyClick(form, Qt::Key_Return);
        else if (how == "Escape")
            QTest::keyClick(form, Qt::Key_Escape);
        else if (how == "close")
            form->close();
        else
            child<QPushButton>(form, how)->click();
    });
    p.mnuCmdProperties_Click();
    QVERIFY(reached);
    QVERIFY(!p.propertiesForm());
    // The fallback text tells a setting that was never written from one written with some value: a
    // cancelled window must leave no entry at all.
    QCOMPARE(f.store().ReadSetting(Setting::Interval.key, QStringLiteral("<absent>")),
             saved ? QStringLiteral("0") : QStringLiteral("<absent>"));
    // Index 0 of the list means 5 minutes; 15 is the value in force when nothing was saved.
    QCOMPARE(p.options().IntervalMinutes, saved ? 5 : 15);
}

void TestForms::muteTwiceRestoresChosenIcon()
{
    TrayFixture f;
    Program& p = f.start();
    FormDriver::whenOpen([&] {
        QWidget* form = p.propertiesForm();
        QVERIFY(FormDriver::activate(form));
        child<QToolButton>(form, QStringLiteral("Buttons(7)"))->click();
        child<QPushButton>(form, QStringLiteral("Command1(0)"))->click();
    });
    p.mnuCmdProperties_Click();
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::iconSetIcon(7)));

    p.mnuCmdMute()->trigger();
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::mutedIcon()));
    p.mnuCmdMute()->trigger();
    QVERIFY(!p.options().Muted);
    // Unmuting changes the existing tray icon rather than removing it and adding it again.
    QCOMPARE(f.tray.sent().last().command, TrayCommand::Modify);
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::iconSetIcon(7)));
}

void TestForms::muteThenPropertiesOkKeepsMutedIcon()
{
    TrayFixture f;
    f.store().WriteSetting(Setting::Icon.key, QStringLiteral("3"));
    Program& p = f.start();
    p.mnuCmdMute()->trigger();
    FormDriver::whenOpen([&] {
        QWidget* form = p.propertiesForm();
        QVERIFY(FormDriver::activate(form));
        // Forgets what start-up and muting sent, so the count of one below belongs to pressing OK.
        f.tray.clear();
        child<QPushButton>(form, QStringLiteral("Command1(0)"))->click();
    });
    p.mnuCmdProperties_Click();
    QCOMPARE(f.tray.sent().size(), 1);
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::mutedIcon()));
    QVERIFY(p.options().Muted);
    QVERIFY(p.mnuCmdMute()->isChecked());
    p.mnuCmdMute()->trigger();
    // Icon 3 coming back shows that pressing OK while muted did not replace the chosen icon with
    // the muted one.
    QCOMPARE(imageOf(f.tray.sent().last().record.hIcon), imageOf(Art::iconSetIcon(3)));
}

void TestForms::ticksGoOnWhileWindowsAreOpen()
{
    TrayFixture f;
    f.store().WriteSetting(Setting::ToolTip.key, QStringLiteral("Time"));
    f.store().WriteSetting(Setting::ToolTipType.key, QStringLiteral("1"));
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 0, 10)));
    Program& p = f.start();
    QStringList seen;
    FormDriver::whenOpen([&] {
        QVERIFY(FormDriver::activate(p.propertiesForm()));
        // The callbacks nest as the windows do: About opens from within the Properties callback,
        // and its own callback has to be registered before the click that opens it.
        FormDriver::whenOpen([&] {
            QVERIFY(FormDriver::activate(p.aboutForm()));
            f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 17, 10)));
            // The wait runs the event loop inside two modal windows; the tooltip can reach 09:17
            // only if the program's tick still works there.
            QTRY_VERIFY_WITH_TIMEOUT(!f.tray.sent().isEmpty() && f.tray.sent().last().toolTip == "09:17", 20000);
            seen.append(f.tray.sent().last().toolTip);
            qobject_cast<QDialog*>(p.aboutForm())->reject();
        });
        p.mnuCmdAbout_Click();
        // About is closed by now, so this second change checks the tick with Properties alone
        // open.
        f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 18, 10)));
        QTRY_VERIFY_WITH_TIMEOUT(f.tray.sent().last().toolTip == "09:18", 20000);
        seen.append(f.tray.sent().last().toolTip);
        qobject_cast<QDialog*>(p.propertiesForm())->reject();
    });
    p.mnuCmdProperties_Click();
    QCOMPARE(seen, QStringList({"09:17", "09:18"}));
}

void TestForms::exitClosesOpenWindows()
{
    TrayFixture f;
    Program& p = f.start();
    // Attached before any window opens, so that the signal is caught although it comes from deep
    // within the nested loops.
    QSignalSpy ended(&p, &Program::ended);
    bool aboutReturned = false;
    FormDriver::whenOpen([&] {
        QVERIFY(FormDriver::activate(p.propertiesForm()));
        FormDriver::whenOpen([&] {
            QVERIFY(FormDriver::activate(p.aboutForm()));
            // Exit is chosen with two modal loops running, and neither callback closes its window.
            // Both commands must still return, innermost first: aboutReturned records the inner
            // one, and reaching the checks below proves the outer one.
            p.mnuCmdExit_Click();
        });
        p.mnuCmdAbout_Click();
        aboutReturned = true;
    });
    p.mnuCmdProperties_Click();
    QVERIFY(aboutReturned);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!p.aboutForm());
    QVERIFY(!p.propertiesForm());
    QCOMPARE(f.tray.sent().last().command, TrayCommand::Delete);
}

// Supplies main() with an application object and runs the test slots. As the Q_OBJECT class is
// defined in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestForms)
#include "TestForms.moc"
