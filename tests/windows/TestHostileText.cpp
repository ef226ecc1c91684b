/*
 * Feeds awkward strings to message boxes, screen reader text, tray tooltips, the alarm list and
 * the alarm editor, and checks that each gives back the same characters. One shared table of texts
 * drives the message box, tooltip and editor tests, while the spoken text has its own table of
 * inputs and results. Windows that block their caller are inspected from a handler queued
 * beforehand, which copies what it sees into locals of the test. The comparisons follow once the
 * blocking call has returned, so a handler that stops early leaves default values behind and the
 * box is still closed by its guard.
 */
#include "alarmdialogs/DialogDriver.h"
#include "alarms/ui/AlarmEditor.h"
#include "alarms/AlarmFixture.h"
#include "alarms/ui/AlarmsPanel.h"
#include "alarms/ui/ScheduleDialog.h"
#include "fakes/FakeFileDialogs.h"
#include "platform/real/QtDialogs.h"
#include "platform/real/QtTrayService.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QScreen>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

// Stored and typed texts that look like markup, are huge, or hold control and direction
// characters are shown as the characters they are, in every window that shows them.
class TestHostileText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same
    // name once for each row.
    void messageBox_data();
    void messageBox();
    void longMessageScrollsInsideTheWorkArea();
    void spokenMessage_data();
    void spokenMessage();
    void messageBoxIsAnAlertCarryingItsText();
    void toolTip_data();
    void toolTip();
    void listAndEditor_data();
    void listAndEditor();
};

namespace {

// The phrase is 43 characters long, so 24386 copies make 1048598 characters, which are cut to
// exactly 1048576. The result is a single paragraph without a line break, and shownText relies on
// that.
QString megabyteOfWords()
{
    QString text;
    const QString words = QStringLiteral("the tea is ready and the kettle has boiled ");
    while (text.size() < (1 << 20))
        text += words;
    return text.left(1 << 20);
}

// Fills the table shared by three tests. A row added here runs through the message box, the
// tooltip and the editor alike, so it has to suit the checks in all of them.
void hostileTexts()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("HTML") << QStringLiteral("<h1>Hi</h1><b>bold</b><a href=\"https://example.org\">link</a>");
    // A renderer that took this for markup and loaded the image would read from a device that has
    // no end.
    QTest::newRow("image of /dev/zero") << QStringLiteral("<img src=\"/dev/zero\">");
    // Decoding the entities even once would turn this into different characters, so the comparison
    // catches it.
    QTest::newRow("entities") << QStringLiteral("&lt;b&gt;not bold&lt;/b&gt; &amp; more");
    QTest::newRow("1 MiB") << megabyteOfWords();
    QTest::newRow("control characters")
        << QStringLiteral("bell\a tab\t escape\x1b[31m back\b delete\x7f end");
    QTest::newRow("right-to-left marks")
        << QStringLiteral("\u202Eevil.exe\u202C \u200F\u05E9\u05DC\u05D5\u05DD\u200E");
    // Qt treats [*] in a widget's window title as the place for its modified mark, so an unescaped
    // title would lose these characters.
    QTest::newRow("unsaved-changes mark") << QStringLiteral("[*] draft [*][*]");
    // A null QString compares equal to an empty one, so the comparisons hold whichever of the two
    // a window hands back.
    QTest::newRow("empty") << QString();
}

// Gives the first visible message box, or null while there is none. The caller polls it, since the
// box appears some time after the request.
QWidget* openBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MessageBox") && w->isVisible())
            return w;
    }
    return nullptr;
}

// What the view shows, with the breaks it puts into paragraphs too long to lay out at once.
QString shownText(const QPlainTextEdit* view, const QString& original)
{
    // A break takes the place of one blank, so the length stays the same and turning breaks back
    // into blanks restores the original. This works only for long originals without breaks of
    // their own. Texts of up to 4096 characters are compared exactly as shown.
    QString shown = view->toPlainText();
    if (shown.size() == original.size() && original.size() > 4096)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown;
}

} // namespace

void TestHostileText::messageBox_data()
{
    hostileTexts();
}

void TestHostileText::messageBox()
{
    QFETCH(QString, text);
    // The title takes at most 35 characters of the text, so the 1 MiB row tests a huge message
    // under a title of 41 characters.
    const QString title = text.left(35) + QStringLiteral(" Alarm");
    QString shown;
    QString shownTitle;
    QRect box;
    QRect ok;
    bool closedByOk = false;
    // Queued before inform() is called, because that call does not return until the box is closed.
    // The lambda runs inside the box's own event loop and writes to the locals above.
    QTimer::singleShot(0, [&] {
        QWidget* window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = openBox()) != nullptr, 20000);
        // A failed check or an early return in this lambda would otherwise leave the box open and
        // inform() waiting for good.
        const auto close = qScopeGuard([window] { qobject_cast<QDialog*>(window)->reject(); });
        shown = shownText(window->findChild<QPlainTextEdit*>(QStringLiteral("Text")), text);
        // Read from the window handle, which holds the title as passed to the window system, after
        // Qt has dealt with any [*] in it.
        shownTitle = window->windowHandle()->title();
        box = window->frameGeometry();
        auto* button = window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok = QRect(button->mapTo(window, QPoint(0, 0)) + window->pos(), button->size());
        // A real click, through the window system: nothing blocks the box's own button.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(window, button->rect().center()));
        // Recorded before the guard rejects the box, so it is true only if the click itself closed
        // it.
        closedByOk = !window->isVisible();
    });
    QtMessageBoxes boxes;
    boxes.inform(title, text, MessageBoxes::Icon::Information);

    QCOMPARE(shown, text);
    QCOMPARE(shownTitle, title);
    // The available geometry leaves out panels and task bars, so a box that merely fits the screen
    // may still fail.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(
        area.contains(box),
        qPrintable(
            QStringLiteral("box %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QVERIFY(area.contains(ok));
    QVERIFY(closedByOk);
}

void TestHostileText::longMessageScrollsInsideTheWorkArea()
{
    const QString text = megabyteOfWords();
    // Built and shown without a blocking call, so the test can go on working with the open box
    // directly.
    const std::unique_ptr<QDialog> box(
        makeInformationBox(QStringLiteral("Long Alarm"), text, MessageBoxes::Icon::Information));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    auto* view = box->findChild<QPlainTextEdit*>(QStringLiteral("Text"));
    // The whole text is there, reached by scrolling to its end.
    QCOMPARE(shownText(view, text), text);
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());
    // The character near the lower left corner must be among the last 4096, which means past
    // position 1044480 of 1048576. A scroll bar that stopped short of the real end would fail
    // here.
    QVERIFY(view->cursorForPosition(QPoint(5, view->viewport()->height() - 5)).position() >
            text.size() - 4096);
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(box->frameGeometry()));

    // A short text gets a small box that does not scroll.
    const std::unique_ptr<QDialog> small(makeInformationBox(
        QStringLiteral("Tea Alarm"), QStringLiteral("The tea is ready."), MessageBoxes::Icon::Information));
    small->show();
    QVERIFY(QTest::qWaitForWindowExposed(small.get()));
    QVERIFY(!small->findChild<QPlainTextEdit*>(QStringLiteral("Text"))->verticalScrollBar()->isVisible());
    // Compared with the long box rather than with a fixed height, so the check does not depend on
    // font or screen.
    QVERIFY(small->height() < box->height() / 2);
}

void TestHostileText::spokenMessage_data()
{
    // Each row pairs a text with the exact speech expected: runs of white space become one blank,
    // the ends are trimmed, and control and direction characters vanish while the printable ones
    // around them stay.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("plain") << QStringLiteral("The tea is ready.") << QStringLiteral("The tea is ready.");
    QTest::newRow("lines and tabs") << QStringLiteral("Pack:\n\tthe card\n\tthe keys\n")
                                    << QStringLiteral("Pack: the card the keys");
    QTest::newRow("markup is read as it is written")
        << QStringLiteral("<b>bold</b> &amp;") << QStringLiteral("<b>bold</b> &amp;");
    // Only the escape character itself is dropped. The [31m after it consists of printable
    // characters and is therefore still spoken.
    QTest::newRow("control characters") << QStringLiteral("bell\a tab\t escape\x1b[31m back\b delete\x7f end")
                                        << QStringLiteral("bell tab escape[31m back delete end");
    QTest::newRow("direction marks") << QStringLiteral(
                                            "\u202Eevil.exe\u202C \u200F\u05E9\u05DC\u05D5\u05DD\u200E")
                                     << QStringLiteral("evil.exe \u05E9\u05DC\u05D5\u05DD");
    QTest::newRow("empty") << QString() << QString();
    QString words;
    // The loop stops at 172 words, or 1204 characters. Of these, 142 whole words with their blanks
    // fill 994 characters, and the next blank is the 1001st, just too late. The expected speech is
    // therefore 993 characters, a blank and an ellipsis.
    while (words.size() < 1200)
        words += QStringLiteral("kettle ");
    // Cut at the last blank of the first thousand characters.
    QTest::newRow("long: cut at a blank")
        << words << QString(words.left(994).trimmed() + QStringLiteral(" \u2026"));
    // No blank to cut at, and the thousandth character is half of a pair: the pair is left out whole.
    QString faces(999, QLatin1Char('a'));
    // Each face takes two UTF-16 units, so the text has 999 + 100 = 1099 units and is long enough
    // to be cut. The first face covers the 1000th and 1001st units, across the limit.
    for (int i = 0; i < 50; ++i)
        faces += QStringLiteral("\U0001F600");
    QTest::newRow("long: no half character")
        << faces << QString(QString(999, QLatin1Char('a')) + QStringLiteral(" \u2026"));
}

void TestHostileText::spokenMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    QCOMPARE(spokenText(text), spoken);
}

void TestHostileText::messageBoxIsAnAlertCarryingItsText()
{
    // A screen reader says an alert's name and description as soon as it appears.
    for (const QString& text : {QStringLiteral("Hello from Tellora"), megabyteOfWords()}) {
        const std::unique_ptr<QDialog> box(
            makeInformationBox(QStringLiteral("Test Alarm"), text, MessageBoxes::Icon::Information));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // Qt owns the interface and keeps it with the widget, so the test must not delete it.
        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box.get());
        QVERIFY(alert != nullptr);
        QCOMPARE(alert->role(), QAccessible::AlertMessage);
        QCOMPARE(alert->text(QAccessible::Name), QStringLiteral("Test Alarm"));
        // For the 1 MiB text this is the shortened speech, so the description stays brief while
        // the view below still holds everything.
        QCOMPARE(alert->text(QAccessible::Description), spokenText(text));
        // The whole text stays in the view, which the keyboard reaches.
        auto* view = box->findChild<QPlainTextEdit*>(QStringLiteral("Text"));
        QCOMPARE(shownText(view, text), text);
        QVERIFY(view->focusPolicy() & Qt::TabFocus);
    }
}

void TestHostileText::toolTip_data()
{
    hostileTexts();
}

void TestHostileText::toolTip()
{
    QFETCH(QString, text);
    FakeTrayService service;
    TrayIcon tray(service);
    tray.SetToolTipText(QStringLiteral("Next Alarm: ") + text.left(35));
    // There are two stages: the text as fitted for the tray, then the form that plainToolTip makes
    // of it for Qt. The checks compare the second with the first.
    const QString fitted = tray.shownToolTip();
    const QString handed = plainToolTip(fitted);
    // Qt shows a tooltip as rich text only when it looks like markup; this one never does, and
    // what a plain rendering shows is the fitted text itself.
    QVERIFY(!Qt::mightBeRichText(handed));
    QTextDocument document;
    document.setPlainText(handed);
    // The form handed to Qt may contain word joiners (U+2060), which have no width. No row of the
    // table contains one, so removing them cannot hide a lost character.
    QCOMPARE(document.toPlainText().remove(QChar(0x2060)), fitted);
}

void TestHostileText::listAndEditor_data()
{
    hostileTexts();
}

void TestHostileText::listAndEditor()
{
    QFETCH(QString, text);
    AlarmFixture fixture;
    fixture.clock.set(QDateTime(QDate(2023, 4, 12), QTime(9, 20)));
    // The same text goes into every free text field of the alarm. It is set for the day after the
    // fixture's clock, so it is not yet due while the windows are open.
    const qint64 id = fixture.add(text, 0, QStringLiteral("2023-04-13"), QStringLiteral("09:30:00"),
                                  QStringLiteral("1,1,1,1,1,1,1,"), text, text, text);
    FakeFileDialogs files;
    QDialog host;
    // The host owns the panel and is declared after the fixture and the file dialogs, so the panel
    // is destroyed before the objects it was given.
    auto* panel =
        new AlarmsPanel(AlarmsPanelContext{fixture.database, fixture.scheduler, fixture.clock, files}, &host);
    (new QVBoxLayout(&host))->addWidget(panel);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    panel->refresh();

    // The list: the description as it is stored, drawn without trouble.
    auto* grid = child<QTableView>(panel, QStringLiteral("DBGrid1"));
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
    QCOMPARE(grid->model()->index(0, 0).data().toString(), text);
    QVERIFY(!grid->grab().isNull());

    // The editor: each box shows the text up to its limit; the schedule dialog names it literally.
    DialogDriver driver;
    // Collected in the handlers and compared after the click returns, because a failed comparison
    // inside a lambda would leave only the lambda.
    QStringList boxes;
    QStringList expected;
    QString scheduleTitle;
    // Both handlers are registered before the click that opens their window, since such a click
    // returns only after the window has closed. The schedule handler is nested because that dialog
    // opens from the editor.
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        for (int i = 0; i < 4; ++i) {
            const auto* box = child<QLineEdit>(editor, QStringLiteral("Text1(%1)").arg(i));
            boxes.append(box->text());
            expected.append(text.left(box->maxLength()));
        }
        driver.whenModal<frmAlarmTime>([&](frmAlarmTime* schedule) {
            scheduleTitle = schedule->windowHandle()->title();
            schedule->reject();
        });
        child<QPushButton>(editor, QStringLiteral("Command1(2)"))->click();
        child<QPushButton>(editor, QStringLiteral("Command1(0)"))->click();
    });
    child<QPushButton>(panel, QStringLiteral("Command2(2)"))->click();
    QVERIFY2(driver.failures().isEmpty(), qPrintable(driver.failures().join(u'\n')));
    QCOMPARE(boxes, expected);
    // The expected texts above use each box's own limit and would accept any value, so this pins
    // the first two to 35 and 250. It also fails if the editor handler never ran and both lists
    // are empty.
    QCOMPARE(expected.mid(0, 2), (QStringList{text.left(35), text.left(250)}));
    QCOMPARE(scheduleTitle, QStringLiteral("Change schedule of '%1'").arg(text.left(35).trimmed()));

    // OK with nothing changed keeps every stored text whole.
    const AlarmRow row = fixture.row(id);
    // The boxes held shortened copies, and OK must not write those back. In the 1 MiB row the
    // message box held 250 characters, yet all 1048576 must still be stored.
    QCOMPARE(row.description.toString(), text);
    QCOMPARE(row.message.toString(), text);
}

QTEST_MAIN(TestHostileText)
#include "TestHostileText.moc"
