/*
 * Runs the whole program with its windows nested inside one another and checks which input still
 * gets through, what Exit does to them and what becomes of an edit. The calls that open a window
 * block until it closes, so each test queues its actions first, makes the call, and checks the
 * recorded results afterwards. The first two tests use real message boxes and clicks sent through
 * the window system, because the blocking itself is under test. The third uses scripted answers
 * and looks at the database.
 */
#include "alarmdialogs/DialogDriver.h"
#include "alarms/ui/AlarmEditor.h"
#include "alarms/ui/AlarmsPanel.h"
#include "platform/real/QtDialogs.h"
#include "settings/ui/PropertiesDialog.h"
#include "tray/FormDriver.h"
#include "tray/TrayFixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

// The program's windows while others are open: the tray keeps answering over an alarm's message
// box and the alarm editor, what those windows guard stays guarded, ending the program over them
// carries nothing more out, and an edit of an alarm deleted meanwhile is not lost.
class TestOwnWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void trayAnswersOverAlarmBox_data();
    void trayAnswersOverAlarmBox();
    void trayAnswersOverEditorWhichStillGuardsProperties();
    void editOfDeletedAlarm_data();
    void editOfDeletedAlarm();
};

namespace {

// A click as the window system delivers it, to the window under the widget: it does not get
// through to a window that a modal one blocks.
void windowClick(QWidget* widget, Qt::MouseButton button = Qt::LeftButton)
{
    // The click goes to the native window, so its position must be in that window's coordinates.
    // The widget must have been shown before, as there is no window handle until then.
    QTest::mouseClick(widget->window()->windowHandle(), button, {},
                      widget->mapTo(widget->window(), widget->rect().center()));
}

// Stands in for the tray icon's own window on an XEmbed host: a window of the program with no
// owner, whose button releases become the tray callbacks the real icon posts.
class IconWindow final : public QWidget
{
public:
    // Shows itself at once, since clickWith needs an existing native window to send its clicks to.
    explicit IconWindow(QObject* target) : m_target(target)
    {
        setWindowFlag(Qt::Tool);
        resize(24, 24);
        show();
    }

    void clickWith(Qt::MouseButton button) { windowClick(this, button); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The event is posted, not sent: Qt takes ownership of it and delivers it from the event
        // loop. The effect comes after clickWith has returned, so callers have to wait for it.
        QCoreApplication::postEvent(
            m_target, new TrayMessageEvent(WindowMessage::TrayCallback, 1,
                                           event->button() == Qt::LeftButton ? TrayMouse::LeftButtonUp
                                                                             : TrayMouse::RightButtonUp));
    }

private:
    // Not owned. The tests declare the icon after the program, so it is destroyed before its
    // target.
    QObject* m_target;
};

// A tray program whose message boxes are the real ones.
struct RealBoxes
{
    // The order of these members matters: the program is built from the fixture and the boxes, and
    // being declared last it is destroyed first.
    TrayFixture f;
    QtMessageBoxes boxes;
    std::unique_ptr<Program> program;

    // Stores the rows before the program starts, so they are there from its first look at the
    // database. Returns false if preparing, inserting or starting fails, which is why callers wrap
    // it in QVERIFY.
    bool start(QList<AlarmRow> rows = {})
    {
        program =
            std::make_unique<Program>(Seams{f.clock, f.tray, f.sound, f.shell, boxes, f.files, f.waiting()},
                                      Paths{f.settingsPath(), f.databasePath(), f.dir.path()});
        // Counts the request instead of opening a menu, which would be one more window for the
        // test to handle.
        program->popUpMenu = [this] { ++f.menuPopUps; };
        AlarmDatabase db(f.databasePath());
        if (!db.prepare())
            return false;
        for (AlarmRow& row : rows)
            if (!db.insertRow(row))
                return false;
        QString error;
        return program->StartProgram(&error);
    }

    // A running total. The tests compare it before and after a click, so clips played earlier do
    // not matter.
    qsizetype clipsPlayed() const { return f.sound.images().size(); }
};

// Builds an alarm with both a message and a program, so a test can see the box and then whether
// the program was started. A moment of 4 March 2026, 9:01 is stored as 2026-03-04 and 09:01:00.
AlarmRow teaAlarm(const QDateTime& moment)
{
    AlarmRow row;
    row.description = QStringLiteral("Tea");
    row.message = QStringLiteral("The tea is ready.");
    row.program = QStringLiteral("/usr/bin/pour");
    row.frequency = 0;
    row.date = moment.date().toString(Qt::ISODate);
    row.time = moment.time().toString(QStringLiteral("HH:mm:ss"));
    row.other = QStringLiteral("1,1,1,1,1,1,1,");
    return row;
}

// Matches subclasses too, so asking for QDialog without an object name finds any visible dialog.
// The checks at the end of the tests use this to show that none is left, and the icon's window, a
// plain QWidget, does not count.
QWidget* visibleWindow(const char* className, const QString& objectName = {})
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className) &&
            (objectName.isEmpty() || w->objectName() == objectName))
            return w;
    }
    return nullptr;
}

} // namespace

// Qt Test runs this after every test function and data row, even a failed one, so a window left
// open by one cannot block the next.
void TestOwnWindows::cleanup()
{
    FormDriver::closeModalWindows();
}

void TestOwnWindows::trayAnswersOverAlarmBox_data()
{
    QTest::addColumn<bool>("exitOverBox");
    QTest::newRow("box closed with OK: the alarm's program starts") << false;
    QTest::newRow("Exit from the tray menu over the box: it does not") << true;
}

void TestOwnWindows::trayAnswersOverAlarmBox()
{
    QFETCH(bool, exitOverBox);
    RealBoxes r;
    const QDateTime due(QDate(2026, 3, 4), QTime(9, 1));
    QVERIFY(r.start({teaAlarm(due)}));
    QSignalSpy ended(r.program.get(), &Program::ended);
    IconWindow icon(r.program->mainForm());
    // Five seconds past the due time, at 09:01:05, so the tick below finds the alarm due.
    r.f.clock.set(due.addSecs(5));

    // These starting values fail the checks at the end, so a lambda that gives up halfway cannot
    // pass unnoticed.
    qsizetype before = 0;
    qsizetype afterLeftClick = 0;
    int menus = 0;
    bool boxOpen = false;
    // Must be queued before ClockTick, which opens the box and returns only once it has closed.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow("QDialog", QStringLiteral("MessageBox")), 20000);
        QWidget* box = visibleWindow("QDialog", QStringLiteral("MessageBox"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Tea Alarm"));
        before = r.clipsPlayed();
        icon.clickWith(Qt::LeftButton);
        // Waiting for the clip before the right click keeps the two callbacks apart, so each
        // effect belongs to its own click.
        QTRY_VERIFY_WITH_TIMEOUT(r.clipsPlayed() > before, 20000);
        afterLeftClick = r.clipsPlayed();
        icon.clickWith(Qt::RightButton);
        QTRY_COMPARE_WITH_TIMEOUT(r.f.menuPopUps, 1, 20000);
        menus = r.f.menuPopUps;
        // Noted before the test closes the box itself, to show that neither click on the icon did.
        boxOpen = box->isVisible();
        if (exitOverBox)
            r.program->mnuCmdExit_Click();
        else
            qobject_cast<QDialog*>(box)->accept();
    });
    r.program->ClockTick();

    QVERIFY(afterLeftClick > before);
    QCOMPARE(menus, 1);
    QVERIFY(boxOpen);
    // The alarm's program starts only after its box is answered. Exit closes the box as well, but
    // must not count as that answer.
    QCOMPARE(r.f.shell.opened().size(), exitOverBox ? 0 : 1);
    QCOMPARE(ended.size(), exitOverBox ? 1 : 0);
    QVERIFY(!visibleWindow("QDialog"));
}

void TestOwnWindows::trayAnswersOverEditorWhichStillGuardsProperties()
{
    RealBoxes r;
    QVERIFY(r.start());
    QSignalSpy ended(r.program.get(), &Program::ended);
    IconWindow icon(r.program->mainForm());
    Program& p = *r.program;

    int editors = 0;
    bool propertiesStayed = false;
    qsizetype before = 0;
    qsizetype after = 0;
    FormDriver::whenOpen([&] {
        QVERIFY(FormDriver::activate(p.propertiesForm()));
        auto* properties = qobject_cast<frmProperties*>(p.propertiesForm());
        properties->findChild<QTabWidget*>(QStringLiteral("TabStrip1"))->setCurrentIndex(3);
        // Queued ahead of the click below that opens the editor, because that click does not
        // return while the editor is open.
        QTimer::singleShot(0, [&] {
            QWidget* editor = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((editor = visibleWindow("frmCreateAlarm")) != nullptr, 20000);
            QVERIFY(FormDriver::activate(editor));
            // Clicks on the Properties dialog do not get through: no OK, no second editor.
            windowClick(properties->findChild<QPushButton*>(QStringLiteral("Command1(0)")));
            windowClick(properties->alarmsPanel()->findChild<QPushButton*>(QStringLiteral("Command2(0)")));
            // There is no event to wait for when a click should do nothing, so this allows time
            // for a wrongly delivered one to take effect.
            QTest::qWait(100);
            // The editor already open counts as one. A click that reached the panel's button would
            // open another and make it two.
            for (QWidget* w : QApplication::topLevelWidgets())
                editors += w->isVisible() && w->inherits("frmCreateAlarm") ? 1 : 0;
            propertiesStayed = properties->isVisible();
            // Clicks on the icon do.
            before = r.clipsPlayed();
            icon.clickWith(Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(r.clipsPlayed() > before, 20000);
            after = r.clipsPlayed();
            icon.clickWith(Qt::RightButton);
            QTRY_COMPARE_WITH_TIMEOUT(r.f.menuPopUps, 1, 20000);
            // Exit is called with the editor open on top of Properties, so both nested calls have
            // to unwind before mnuCmdProperties_Click can return.
            p.mnuCmdExit_Click();
        });
        // This click() calls the button directly and opens the one editor expected. The later
        // attempts go through the window system, where the blocking applies.
        properties->alarmsPanel()->findChild<QPushButton*>(QStringLiteral("Command2(0)"))->click();
    });
    p.mnuCmdProperties_Click();

    QCOMPARE(editors, 1);
    QVERIFY(propertiesStayed);
    QVERIFY(after > before);
    // The end is signalled once, however many windows had to close on the way.
    QCOMPARE(ended.size(), 1);
    QVERIFY(!p.propertiesForm());
    QVERIFY(!visibleWindow("QDialog"));
}

void TestOwnWindows::editOfDeletedAlarm_data()
{
    QTest::addColumn<bool>("saveAsNew");
    QTest::newRow("saved as a new alarm") << true;
    QTest::newRow("kept in the open editor") << false;
}

void TestOwnWindows::editOfDeletedAlarm()
{
    QFETCH(bool, saveAsNew);
    TrayFixture f;
    AlarmDatabase db(f.databasePath());
    QVERIFY(db.prepare());
    AlarmRow tea = teaAlarm(QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    QVERIFY(db.insertRow(tea));
    Program& p = f.start();
    // Sets the reply to the question in advance: Yes saves the edit as a new alarm, No goes back
    // to the editor.
    f.messages.answers = {saveAsNew ? MessageBoxes::Answer::Yes : MessageBoxes::Answer::No};

    DialogDriver driver;
    QString asked;
    bool editorOpen = false;
    QString kept;
    FormDriver::whenOpen([&] {
        auto* properties = qobject_cast<frmProperties*>(p.propertiesForm());
        QVERIFY(FormDriver::activate(properties));
        // Registered before the click that opens the editor, which returns only when the editor
        // has closed.
        driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
            child<QLineEdit>(editor, QStringLiteral("Text1(1)"))
                ->setText(QStringLiteral("Green tea, 3 minutes."));
            // Another program deletes the alarm meanwhile.
            {
                // A second connection plays the other program. The inner scope closes it before OK
                // is clicked, so it holds nothing open on the database during the save.
                AlarmConnection other(db);
                QSqlQuery query(other.db());
                QVERIFY(query.exec(QStringLiteral("DELETE FROM Alarms")));
            }
            child<QPushButton>(editor, QStringLiteral("Command1(0)"))->click();
            // Read right after the click returns, when the question has been answered: the editor
            // is closed after Yes and still open after No.
            editorOpen = editor->isVisible();
            kept = child<QLineEdit>(editor, QStringLiteral("Text1(1)"))->text();
            // After No the editor would stay open and the click that opened it would not return,
            // so the test closes it once the kept text has been read.
            if (editorOpen)
                editor->reject();
        });
        properties->alarmsPanel()->findChild<QPushButton*>(QStringLiteral("Command2(2)"))->click();
        properties->reject();
    });
    p.mnuCmdProperties_Click();
    QVERIFY2(driver.failures().isEmpty(), qPrintable(driver.failures().join(u'\n')));

    QCOMPARE(f.messages.shown().size(), 1);
    QVERIFY(f.messages.shown().first().question);
    QVERIFY2(f.messages.shown().first().text.contains(QStringLiteral("deleted by another program")),
             qPrintable(f.messages.shown().first().text));
    // Read from the database rather than from the panel, to see what was really stored.
    QList<AlarmRow> rows;
    QVERIFY(db.readRows(rows));
    if (saveAsNew) {
        QVERIFY(!editorOpen);
        QCOMPARE(rows.size(), 1);
        // Only the message was edited, so the other fields show that the new row carries the whole
        // alarm and not just the change.
        QCOMPARE(rows.first().description.toString(), QStringLiteral("Tea"));
        QCOMPARE(rows.first().message.toString(), QStringLiteral("Green tea, 3 minutes."));
        QCOMPARE(rows.first().program.toString(), QStringLiteral("/usr/bin/pour"));
        QCOMPARE(rows.first().date.toString(), QStringLiteral("2026-03-05"));
    } else {
        QVERIFY(editorOpen);
        QCOMPARE(kept, QStringLiteral("Green tea, 3 minutes."));
        // The deletion stands: answering No must not put the old alarm back.
        QVERIFY(rows.isEmpty());
    }
}

QTEST_MAIN(TestOwnWindows)
#include "TestOwnWindows.moc"
