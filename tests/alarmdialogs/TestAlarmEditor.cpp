/*
 * Drives the alarm list and its modal editor as a user would, then compares the alarm file, the
 * grid and the recorded dialog state with fixed expectations. AlarmsTab sets up the panel with a
 * real database, a clock at kNow and scripted file dialogs. A click that opens a dialog returns
 * only once it has closed, so its handler is registered with DialogDriver first, and a nested
 * dialog's handler from inside the outer one. Handlers act and record into captured locals; checks
 * follow the click, because a failed QVERIFY in a lambda would leave only the lambda, with the
 * dialog still open.
 */
#include "DialogDriver.h"
#include "alarms/ui/AlarmEditor.h"
#include "alarms/AlarmFixture.h"
#include "alarms/ui/AlarmListModel.h"
#include "alarms/ui/AlarmsPanel.h"
#include "alarms/ui/ScheduleDialog.h"
#include "alarms/ui/WeekdaysDialog.h"
#include "fakes/FakeFileDialogs.h"
#include "platform/NamedFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Wednesday 12 April 2023, 9:20.
const QDateTime kNow(QDate(2023, 4, 12), QTime(9, 20));

// What to do in the schedule dialog; run -1: the dialog is not opened.
struct ScheduleChoice
{
    // Index of the Option1 button: 0 once, 1 hourly, 2 daily, 3 weekly, 4 monthly. The alarm file
    // stores the same number as the frequency.
    int run = -1;
    // A time such as "11:30 AM", or for an hourly alarm the minutes, such as "75".
    QString text;
    // Counted from 1, like day and monthDay; makeChoice subtracts 1 to get the list index. For run
    // 0 both month and day must be set, since the default 0 becomes index -1, which selects
    // nothing in a combo box.
    int month = 0;
    int day = 0;
    // Position in the year list, not a year: with the clock in 2023, index 1 is 2024.
    int yearIndex = 0;
    // Counted from 0 for Sunday, so 3 is Wednesday, the weekday of kNow. The numbers in daysOff
    // count the same way.
    int weekday = 0;
    int monthDay = 0;
    QList<int> daysOff;   // opens the weekday dialog when not empty
};

// Sets only what all kinds of schedule share. Callers fill in the fields that belong to their
// kind, such as month, day and yearIndex for run 0.
ScheduleChoice scheduleChoice(int run, const QString& text)
{
    ScheduleChoice choice;
    choice.run = run;
    choice.text = text;
    return choice;
}

// The Alarms tab in a plain dialog, over a real alarm file.
struct AlarmsTab
{
    // Members are destroyed in reverse order, so the host, and with it the panel it owns, goes
    // before the database, clock and file dialogs that the panel was given. Keep host declared
    // after them.
    AlarmFixture fixture;
    FakeFileDialogs files;
    QDialog host;
    AlarmsPanel* panel = nullptr;

    AlarmsTab()
    {
        // The clock is set before the panel exists, so that nothing the panel does can depend on
        // the real time of day.
        fixture.clock.set(kNow);
        panel = new AlarmsPanel(AlarmsPanelContext{fixture.database, fixture.scheduler, fixture.clock, files}, &host);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(panel);
        // The tab has to be on screen for the grid to lay out its cells; the tests that scroll,
        // double-click or move the focus depend on that.
        host.show();
    }

    // In the tab, Command2(0) is Add, Command2(1) is Delete and Command2(2) is Properties. The
    // editor uses Command2(2) and Command2(3) for its two browse buttons, so the window passed to
    // a lookup matters as much as the name.
    QPushButton* button(int i) const { return child<QPushButton>(panel, QStringLiteral("Command2(%1)").arg(i)); }
    QTableView* grid() const { return child<QTableView>(panel, QStringLiteral("DBGrid1")); }
    // Moves the current index and the selection together, as a user's click on a row does. Moving
    // only one of them would leave the highlighted row different from the one the buttons act on.
    void select(int row) const
    {
        grid()->selectionModel()->setCurrentIndex(grid()->model()->index(row, 1), QItemSelectionModel::ClearAndSelect
                                                                                      | QItemSelectionModel::Rows);
    }
    // Reads the alarm file itself and not the grid's model, so a test can tell what was saved from
    // what is displayed.
    QList<AlarmRow> rows() const
    {
        QList<AlarmRow> all;
        fixture.database.readRows(all);
        return all;
    }
    // The text a grid cell shows.
    QString shown(int row, const char* field) const
    {
        // The cell's value goes through the view's own delegate, because the delegate turns it
        // into the text on screen. The cast presumes that the grid's delegate derives from
        // QStyledItemDelegate.
        const QModelIndex index = grid()->model()->index(row, column(field));
        auto* delegate = qobject_cast<QStyledItemDelegate*>(grid()->itemDelegateForIndex(index));
        return delegate->displayText(index.data(), QLocale());
    }
    // The text a screen reader speaks for a grid cell.
    QString spoken(int row, const char* field) const
    {
        return grid()->model()->index(row, column(field)).data(Qt::AccessibleTextRole).toString();
    }
    // The grid's column headed by the field's name.
    int column(const char* field) const
    {
        // Looks the column up by its heading, so the tests don't depend on the order of the
        // model's columns. The result is -1 if no heading matches, and shown() and spoken() pass
        // that on to index() unchecked.
        const QAbstractItemModel* model = grid()->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(field))
                return c;
        }
        return -1;
    }
};

// In the editor, Text1(0) to Text1(3) are the description, message, sound and program. The
// schedule dialog has a single Text1 without an index.
void setText(QWidget* dialog, const QString& name, const QString& text)
{
    child<QLineEdit>(dialog, name)->setText(text);
}

// Looks for a QAbstractButton, so push buttons and radio buttons both work. In the editor and the
// schedule dialog Command1(0) is OK and Command1(1) is Cancel; the editor's Command1(2) opens the
// schedule. Qt ignores click() on a disabled button, so a button that is wrongly off shows up only
// as a missing effect.
void click(QWidget* dialog, const QString& name)
{
    child<QAbstractButton>(dialog, name)->click();
}

// Label3(0) to Label3(3) carry the editor's pending schedule: frequency, time, date and the Other
// list. They are hidden from the user, but a test can read there what would be saved.
QString labelText(QWidget* dialog, int i)
{
    return child<QLabel>(dialog, QStringLiteral("Label3(%1)").arg(i))->text();
}

// Fills in the schedule dialog and closes it with OK. Only the lists that belong to the chosen
// kind are touched: month, day and year for once, weekday for weekly, day of the month for
// monthly. The choice must have run 0 or more, because the value goes straight into the name of
// the option button.
void makeChoice(DialogDriver& driver, frmAlarmTime* schedule, const ScheduleChoice& choice)
{
    click(schedule, QStringLiteral("Option1(%1)").arg(choice.run));
    setText(schedule, QStringLiteral("Text1"), choice.text);
    // The list numbers don't follow the run numbers: weekly uses Combo1(4) and monthly Combo1(3).
    const auto list = [&](int i) { return child<QComboBox>(schedule, QStringLiteral("Combo1(%1)").arg(i)); };
    if (choice.run == 0) {
        list(0)->setCurrentIndex(choice.month - 1);
        list(1)->setCurrentIndex(choice.day - 1);
        list(2)->setCurrentIndex(choice.yearIndex);
    } else if (choice.run == 3) {
        list(4)->setCurrentIndex(choice.weekday);
    } else if (choice.run == 4) {
        list(3)->setCurrentIndex(choice.monthDay - 1);
    }
    if (!choice.daysOff.isEmpty()) {
        // Registered before the click on Command2, which doesn't return until the weekday dialog
        // has closed. The handler holds its own copy of the choice and so doesn't depend on the
        // caller's object.
        driver.whenModal<frmWhichDays>([choice](frmWhichDays* days) {
            // Only unticks, relying on the boxes starting out ticked: days 0 and 6 off leave
            // Monday to Friday.
            for (int day : choice.daysOff)
                child<QCheckBox>(days, QStringLiteral("Check1(%1)").arg(day))->setChecked(false);
            click(days, QStringLiteral("Command1(0)"));
        });
        click(schedule, QStringLiteral("Command2"));
    }
    // Comes last because OK closes the schedule dialog and returns control to the click that
    // opened it.
    click(schedule, QStringLiteral("Command1(0)"));
}

// A macro and not a function, because a failed QVERIFY2 returns from the function it stands in.
// Inside a helper it would end only the helper, and the test would go on with values no handler
// had filled in.
#define CHECK_DRIVER(driver) QVERIFY2((driver).failures().isEmpty(), qPrintable((driver).failures().join(u'\n')))

} // namespace

// Lets a ScheduleChoice be held in a QVariant, as a test data column needs. The macro has to stand
// at global scope, so it comes after the unnamed namespace has ended.
Q_DECLARE_METATYPE(ScheduleChoice)

// The Alarms tab and the alarm editor, driven through their modal dialogs on a real alarm file.
class TestAlarmEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and for a data-driven one around
    // each of its data rows.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row
    // added there. Renaming one of the two without the other breaks the pair.
    void addWithEverySchedule_data();
    void addWithEverySchedule();
    void newAlarmStartsAsOnceNow();
    void cancelDropsTheScheduleChange();
    void cancelAndCloseBoxAddNothing();
    void buttonsFollowValidate();
    void deleteDisablesUntilAnotherRowIsChosen();
    void editedRowStaysCurrent_data();
    void editedRowStaysCurrent();
    void longListReadsRowsAsShown();
    void editKeepsUntouchedSchedule_data();
    void editKeepsUntouchedSchedule();
    void editorShowsTheListsCurrentAlarm();
    void descriptionBlanksKeptAndTrimmedInCaption();
    void checkBoxesMirrorTheTexts();
    void browse();
    void doubleClick();
    void editorNavigationKeepsPendingChanges();
    void failedSaveKeepsTheEditorOpen();
};

void TestAlarmEditor::init()
{
    // The call needs no dialog object, so what it clears outlives any single schedule dialog.
    // Without it, a test could start from the choices of the one before, and the results would
    // depend on the order of the tests.
    frmAlarmTime::resetMemory();
}

void TestAlarmEditor::cleanup()
{
    // Also runs after a failed test, so that a dialog left open can't block the next one or be
    // taken for its dialog.
    DialogDriver::closeModals();
}

void TestAlarmEditor::addWithEverySchedule_data()
{
    QTest::addColumn<ScheduleChoice>("choice");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("other");

    ScheduleChoice once = scheduleChoice(0, QStringLiteral("11:30 AM"));
    // February 2024 has 29 days, so day 31 runs two days over and the alarm is expected on 2 March
    // 2024.
    once.month = 2;
    once.day = 31;
    once.yearIndex = 1;
    // The expected 10:15 is 75 minutes after 9:00, the start of the current hour. Counted from the
    // clock's 9:20 it would be 10:35.
    ScheduleChoice hourly = scheduleChoice(1, QStringLiteral("75"));
    ScheduleChoice weekdays = scheduleChoice(2, QStringLiteral("8:00 AM"));
    // Sunday and Saturday off. At 9:20 the 8:00 of this Wednesday has passed, so the first run is
    // Thursday 13 April.
    weekdays.daysOff = {0, 6};
    ScheduleChoice daily = scheduleChoice(2, QStringLiteral("10:00 PM"));
    ScheduleChoice weeklyLater = scheduleChoice(3, QStringLiteral("11:00 AM"));
    // Today's own weekday: 11:00 is still ahead, so the date stays 12 April. The copy below asks
    // for 9:00, which has passed, and moves a full week on to 19 April.
    weeklyLater.weekday = 3;
    ScheduleChoice weeklyEarlier = weeklyLater;
    weeklyEarlier.text = QStringLiteral("9:00 AM");
    ScheduleChoice monthly = scheduleChoice(4, QStringLiteral("7:00 AM"));
    // April has 30 days, so the 31st runs over to 1 May, while Other keeps the 31 that was asked
    // for.
    monthly.monthDay = 31;

    // The list a new alarm starts with. It ends in a comma, and once and weekly schedules leave it
    // as it is.
    const QString everyDay = QStringLiteral("1,1,1,1,1,1,1,");
    QTest::newRow("When To Run not used") << ScheduleChoice{} << 0 << "2023-04-12" << "09:20:00" << everyDay;
    QTest::newRow("once on 31 February 2024") << once << 0 << "2024-03-02" << "11:30:00" << everyDay;
    QTest::newRow("hourly 75 at 9:20") << hourly << 1 << "2023-04-12" << "10:15:00" << "75";
    QTest::newRow("daily Monday to Friday, past for today")
        << weekdays << 2 << "2023-04-13" << "08:00:00" << "0,1,1,1,1,1,0,";
    // If the weekday dialog is never opened, the daily schedule writes its list without the last
    // comma, unlike the row above, which went through that dialog. The difference is expected.
    QTest::newRow("daily without the weekday dialog") << daily << 2 << "2023-04-12" << "22:00:00" << "1,1,1,1,1,1,1";
    QTest::newRow("weekly on this weekday, later today") << weeklyLater << 3 << "2023-04-12" << "11:00:00" << everyDay;
    QTest::newRow("weekly on this weekday, earlier today") << weeklyEarlier << 3 << "2023-04-19" << "09:00:00" << everyDay;
    QTest::newRow("monthly on the 31st in April") << monthly << 4 << "2023-05-01" << "07:00:00" << "31";
}

void TestAlarmEditor::addWithEverySchedule()
{
    QFETCH(ScheduleChoice, choice);
    QFETCH(int, frequency);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, other);

    AlarmsTab tab;
    // Given out in the order of the browse clicks: the first answer goes to the sound, the second
    // to the program.
    tab.files.answers = {QStringLiteral("/home/me/sounds/bell.wav"), QStringLiteral("/usr/local/bin/backup")};
    DialogDriver driver;
    QString caption;
    // Starts with a value other than the expected one, so the check fails if the handler never
    // gets this far.
    EditorMode modeAtOk = EditorMode::NewAlarm;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        caption = editor->windowTitle();
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("Tea"));
        setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("The tea is ready"));
        click(editor, QStringLiteral("Command2(2)"));
        click(editor, QStringLiteral("Command2(3)"));
        // With run -1 the schedule dialog stays closed, and the alarm is saved with the schedule
        // the editor itself gave it.
        if (choice.run >= 0) {
            driver.whenModal<frmAlarmTime>([&](frmAlarmTime* schedule) { makeChoice(driver, schedule, choice); });
            click(editor, QStringLiteral("Command1(2)"));
        }
        // Read after the schedule dialog has closed and before OK, which is the moment when the
        // editor could have started over.
        modeAtOk = editor->mode();
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QCOMPARE(caption, QStringLiteral("Schedule a New Alarm"));
    // Shown again after the schedule dialog, the editor must not start the new alarm afresh.
    QCOMPARE(modeAtOk, EditorMode::Prepared);

    const QList<AlarmRow> rows = tab.rows();
    QCOMPARE(rows.size(), 1);
    const AlarmRow& row = rows.first();
    QCOMPARE(row.description.toString(), QStringLiteral("Tea"));
    QCOMPARE(row.message.toString(), QStringLiteral("The tea is ready"));
    QCOMPARE(row.sound.toString(), QStringLiteral("/home/me/sounds/bell.wav"));
    QCOMPARE(row.program.toString(), QStringLiteral("/usr/local/bin/backup"));
    QCOMPARE(row.frequency.toInt(), frequency);
    QCOMPARE(row.date.toString(), date);
    QCOMPARE(row.time.toString(), time);
    QCOMPARE(row.other.toString(), other);

    // The list was refreshed and shows the new alarm in the medium forms.
    QCOMPARE(tab.grid()->model()->rowCount(), 1);
    QCOMPARE(tab.shown(0, "Description"), QStringLiteral("Tea"));
    // The stored texts were compared with the expected ones above, and a mismatch would have ended
    // the test there, so by now both can be read back and dereferenced.
    QCOMPARE(tab.shown(0, "Date"), formatNamed(*readStoredDate(row.date), NamedFormat::MediumDate));
    QCOMPARE(tab.shown(0, "Time"), formatNamed(*readStoredTime(row.time), NamedFormat::MediumTime));
    // A screen reader speaks each cell as the screen shows it.
    for (const char* field : {"Description", "Date", "Time"})
        QCOMPARE(tab.spoken(0, field), tab.shown(0, field));
}

void TestAlarmEditor::newAlarmStartsAsOnceNow()
{
    AlarmsTab tab;
    // An alarm with a daily schedule, a message and a sound is already in the list. A new alarm
    // must take over none of them, even though this one is there to be copied from.
    tab.fixture.add(QStringLiteral("Old"), 2, QStringLiteral("2023-04-12"), QStringLiteral("22:00:00"),
                    QStringLiteral("0,1,1,1,1,1,0,"), QStringLiteral("Hello"), QStringLiteral("/s.wav"));
    tab.panel->refresh();
    DialogDriver driver;
    QStringList labels;
    QStringList texts;
    QList<bool> checks;
    bool labelShown = false;
    QList<int> limits;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        for (int i = 0; i < 4; ++i) {
            labels.append(labelText(editor, i));
            texts.append(child<QLineEdit>(editor, QStringLiteral("Text1(%1)").arg(i))->text());
            // Collects whether even one of the four labels is visible. The editor is on screen
            // while the handler runs, so a false result means that the labels themselves are
            // hidden.
            labelShown = labelShown || child<QLabel>(editor, QStringLiteral("Label3(%1)").arg(i))->isVisible();
        }
        for (int i = 0; i < 3; ++i)
            checks.append(child<QCheckBox>(editor, QStringLiteral("Check1(%1)").arg(i))->isChecked());
        // The description takes 35 characters and the message 250. Alarms already stored may be
        // longer, which editKeepsUntouchedSchedule covers.
        limits = {child<QLineEdit>(editor, QStringLiteral("Text1(0)"))->maxLength(),
                  child<QLineEdit>(editor, QStringLiteral("Text1(1)"))->maxLength()};
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QVERIFY(!labelShown);
    QCOMPARE(limits, (QList<int>{35, 250}));
    QCOMPARE(labels, (QStringList{QStringLiteral("0"), QStringLiteral("09:20 AM"),
                                  formatNamed(kNow.date(), NamedFormat::ShortDate), QStringLiteral("1,1,1,1,1,1,1,")}));
    QCOMPARE(texts, QStringList(4, QString()));
    // The message box starts ticked for a new alarm although the message is empty. It follows the
    // text only once the text changes, as checkBoxesMirrorTheTexts shows.
    QCOMPARE(checks, (QList<bool>{true, false, false}));
    // Saved as it was given: a once-only alarm for the minute the editor opened.
    const QList<AlarmRow> rows = tab.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].frequency.toInt(), 0);
    QCOMPARE(rows[1].date.toString(), QStringLiteral("2023-04-12"));
    QCOMPARE(rows[1].time.toString(), QStringLiteral("09:20:00"));
    QCOMPARE(rows[1].other.toString(), QStringLiteral("1,1,1,1,1,1,1,"));
    QCOMPARE(rows[0].description.toString(), QStringLiteral("Old"));
}

void TestAlarmEditor::cancelDropsTheScheduleChange()
{
    AlarmsTab tab;
    const qint64 id = tab.fixture.add(QStringLiteral("Dentist"), 0, QStringLiteral("2023-05-02"),
                                      QStringLiteral("14:30:00"), QStringLiteral("1,1,1,1,1,1,1,"),
                                      QStringLiteral("Go"));
    tab.panel->refresh();
    // Taken before the editor opens, so that the row can be compared field by field after Cancel.
    const AlarmRow before = tab.fixture.row(id);
    DialogDriver driver;
    QString scheduled;
    EditorMode modeAtCancel = EditorMode::ListedAlarm;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("changed"));
        driver.whenModal<frmAlarmTime>([&](frmAlarmTime* schedule) {
            makeChoice(driver, schedule, scheduleChoice(1, QStringLiteral("45")));
        });
        click(editor, QStringLiteral("Command1(2)"));
        // Proves that the hourly choice did reach the editor: frequency 1 and 45 minutes. Without
        // this, the test would also pass if the schedule dialog had changed nothing.
        scheduled = labelText(editor, 0) + u'|' + labelText(editor, 3);
        modeAtCancel = editor->mode();
        click(editor, QStringLiteral("Command1(1)"));
    });
    click(&tab.host, QStringLiteral("Command2(2)"));
    CHECK_DRIVER(driver);
    QCOMPARE(scheduled, QStringLiteral("1|45"));
    const AlarmRow after = tab.fixture.row(id);
    QCOMPARE(after.message, before.message);
    QCOMPARE(after.frequency, before.frequency);
    QCOMPARE(after.date, before.date);
    QCOMPARE(after.time, before.time);
    QCOMPARE(after.other, before.other);
    QCOMPARE(modeAtCancel, EditorMode::Prepared);
}

// Leaves the editor in three ways, by Cancel, by closing the window and by Escape, each time with
// a description typed in. None of them may write a row.
void TestAlarmEditor::cancelAndCloseBoxAddNothing()
{
    AlarmsTab tab;
    DialogDriver driver;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("Never"));
        click(editor, QStringLiteral("Command1(1)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    bool closeBox = false;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("Never either"));
        // Read while the window is still open. Calling close() works without a close button in the
        // title bar, so the flag is checked separately.
        closeBox = editor->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        editor->close();
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("Nor this"));
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QVERIFY(closeBox);
    QVERIFY(tab.rows().isEmpty());
    QCOMPARE(tab.grid()->model()->rowCount(), 0);
}

void TestAlarmEditor::buttonsFollowValidate()
{
    AlarmsTab tab;
    // Alarms exist, but the buttons keep their first states until the first Validate.
    tab.fixture.add(QStringLiteral("A"), 0, QStringLiteral("2023-05-02"), QStringLiteral("14:30:00"));
    AlarmsTab other;
    other.fixture.add(QStringLiteral("B"), 0, QStringLiteral("2023-05-02"), QStringLiteral("14:30:00"));
    // A second panel on the same file, never shown and never refreshed, because a refresh would
    // run Validate and hide the first button states. It has no parent, so the unique_ptr below
    // owns it; being declared after other, it is destroyed before the database it uses.
    auto* panel = new AlarmsPanel(
        AlarmsPanelContext{other.fixture.database, other.fixture.scheduler, other.fixture.clock, other.files});
    const std::unique_ptr<AlarmsPanel> owner(panel);
    QVERIFY(child<QPushButton>(panel, QStringLiteral("Command2(0)"))->isEnabled());
    QVERIFY(!child<QPushButton>(panel, QStringLiteral("Command2(1)"))->isEnabled());
    QVERIFY(!child<QPushButton>(panel, QStringLiteral("Command2(2)"))->isEnabled());
    // The list is already loaded at this point, so the disabled buttons above are not the result
    // of an empty list.
    QCOMPARE(child<QTableView>(panel, QStringLiteral("DBGrid1"))->model()->rowCount(), 1);
    panel->refresh();
    QVERIFY(child<QPushButton>(panel, QStringLiteral("Command2(1)"))->isEnabled());
    QVERIFY(child<QPushButton>(panel, QStringLiteral("Command2(2)"))->isEnabled());

    // An empty list: refreshing leaves both disabled.
    AlarmsTab empty;
    empty.panel->refresh();
    QVERIFY(!empty.button(1)->isEnabled());
    QVERIFY(!empty.button(2)->isEnabled());

    // The grid: three columns in order, whole rows, nothing edited in place, no record selectors.
    QTableView* grid = tab.grid();
    QStringList headers;
    for (int visual = 0; visual < grid->horizontalHeader()->count(); ++visual) {
        // Goes through the header from left to right on the screen and maps each place to the
        // model's column, so a moved column would change the order found.
        const int logical = grid->horizontalHeader()->logicalIndex(visual);
        if (!grid->isColumnHidden(logical))
            headers.append(grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    QCOMPARE(headers, (QStringList{"Description", "Date", "Time"}));
    // The hidden fields are not in the grid's model at all, so a screen reader meets none of them.
    QCOMPARE(grid->model()->columnCount(), 3);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!grid->verticalHeader()->isVisible());
}

void TestAlarmEditor::deleteDisablesUntilAnotherRowIsChosen()
{
    AlarmsTab tab;
    tab.fixture.add(QStringLiteral("One"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"));
    const qint64 two = tab.fixture.add(QStringLiteral("Two"), 0, QStringLiteral("2023-05-02"), QStringLiteral("10:00:00"));
    tab.fixture.add(QStringLiteral("Three"), 0, QStringLiteral("2023-05-03"), QStringLiteral("10:00:00"));
    tab.panel->refresh();
    QCOMPARE(tab.panel->currentRow(), 0);
    tab.select(1);
    QCOMPARE(tab.panel->currentAlarmId(), std::optional<qint64>(two));
    // Disabling a button that has the focus makes Qt move the focus on. The button gets it here so
    // that the test also covers this case.
    tab.button(1)->setFocus();
    click(&tab.host, QStringLiteral("Command2(1)"));

    // Deleted at once, without a question; both buttons off although alarms remain.
    const QList<AlarmRow> rows = tab.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].description.toString(), QStringLiteral("One"));
    QCOMPARE(rows[1].description.toString(), QStringLiteral("Three"));
    QCOMPARE(tab.grid()->model()->rowCount(), 2);
    QVERIFY(!tab.button(1)->isEnabled());
    QVERIFY(!tab.button(2)->isEnabled());
    QVERIFY(tab.button(0)->isEnabled());
    // Handles events still queued after the deletion, such as those of the focus change. They must
    // not switch Delete back on.
    QCoreApplication::processEvents();
    QVERIFY(!tab.button(1)->isEnabled());

    // The navigation bar chooses another row: Validate enables them again.
    child<QToolButton>(tab.panel, QStringLiteral("last"))->click();
    // Two rows are left after the deletion, so the last one has index 1 and holds Three.
    QCOMPARE(tab.panel->currentRow(), 1);
    QVERIFY(tab.button(1)->isEnabled());
    QVERIFY(tab.button(2)->isEnabled());

    // Deleting the last alarm leaves nothing to choose.
    click(&tab.host, QStringLiteral("Command2(1)"));
    // The deletion above turned the button off, and a click on a disabled button does nothing.
    // Choosing the remaining row first is what lets the next click delete it.
    tab.select(0);
    QVERIFY(tab.button(1)->isEnabled());
    click(&tab.host, QStringLiteral("Command2(1)"));
    QVERIFY(tab.rows().isEmpty());
    tab.panel->refresh();
    QVERIFY(!tab.button(1)->isEnabled());
    QVERIFY(!tab.button(2)->isEnabled());
}

void TestAlarmEditor::editedRowStaysCurrent_data()
{
    // The first number is the Command2 button pressed in the tab, 2 for Properties or 0 for Add.
    // The second is the Command1 button pressed in the editor, 0 for OK or 1 for Cancel. The text
    // is the description of the alarm that must be current afterwards.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("editorButton");
    QTest::addColumn<QString>("current");
    // Three alarms One, Two, Three with Two chosen in the list.
    QTest::newRow("Properties, OK") << 2 << 0 << "Two, edited";
    QTest::newRow("Properties, Cancel") << 2 << 1 << "Two";
    QTest::newRow("Add, OK") << 0 << 0 << "New";
    QTest::newRow("Add, Cancel") << 0 << 1 << "Two";
}

// After the editor closes (and the dialog is activated again, which reloads the list) the alarm the
// user was on stays current and selected, so Delete and Properties act on it.
void TestAlarmEditor::editedRowStaysCurrent()
{
    QFETCH(int, button);
    QFETCH(int, editorButton);
    QFETCH(QString, current);
    AlarmsTab tab;
    tab.fixture.add(QStringLiteral("One"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"));
    tab.fixture.add(QStringLiteral("Two"), 0, QStringLiteral("2023-05-02"), QStringLiteral("10:00:00"));
    tab.fixture.add(QStringLiteral("Three"), 0, QStringLiteral("2023-05-03"), QStringLiteral("10:00:00"));
    tab.panel->refresh();
    tab.select(1);
    DialogDriver driver;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        // The text is typed in the Cancel cases too, so there the test also shows that the old
        // description survives.
        setText(editor, QStringLiteral("Text1(0)"), button == 0 ? QStringLiteral("New") : QStringLiteral("Two, edited"));
        click(editor, QStringLiteral("Command1(%1)").arg(editorButton));
    });
    click(&tab.host, QStringLiteral("Command2(%1)").arg(button));
    CHECK_DRIVER(driver);
    // The first pass checks the state right after the editor closes, the second the state after
    // one more reload of the list, which must find the same alarm again.
    for (int reload = 0; reload < 2; ++reload) {
        if (reload == 1)
            tab.panel->refresh();
        const int row = tab.panel->currentRow();
        QCOMPARE(tab.shown(row, "Description"), current);
        const QModelIndexList selected = tab.grid()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), row);
    }

    // Delete removes that alarm and no other.
    const int before = int(tab.rows().size());
    click(&tab.host, QStringLiteral("Command2(1)"));
    QList<QString> left;
    for (const AlarmRow& row : tab.rows())
        left.append(row.description.toString());
    QCOMPARE(int(left.size()), before - 1);
    QVERIFY(!left.contains(current));
}

// Checks that a long list takes its rows from the file as they are needed, while the number and
// order of rows stay as they were at the last refresh. Changes are made through separate
// connections, in the way another program would make them.
void TestAlarmEditor::longListReadsRowsAsShown()
{
    AlarmsTab tab;
    constexpr int kRows = 2000;
    {
        AlarmConnection writer(tab.fixture.database);
        QSqlQuery query(writer.db());
        // One transaction around all 2000 inserts, because a commit for each of them would make
        // the test slow. The enclosing block closes this connection before the list is read.
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        query.prepare(QStringLiteral("INSERT INTO Alarms (Description, Frequency, Date, Time) VALUES (?, 0, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            query.addBindValue(QStringLiteral("Alarm %1").arg(i));
            // The values repeat in a pattern that can be worked out again from the row number: row
            // 1502 has 1502 % 365 = 42, so its date is 1 January plus 42 days, 12 February 2023.
            query.addBindValue(storedDate(QDate(2023, 1, 1).addDays(i % 365)));
            query.addBindValue(storedTime(QTime(i % 24, i % 60)));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }
    tab.panel->refresh();
    QCOMPARE(tab.grid()->model()->rowCount(), kRows);
    // Read before the changes below, so it keeps the ID of each row by its place in the list,
    // including the one about to be deleted.
    const QList<AlarmRow> rows = tab.rows();
    // Runs a statement with a single placeholder, the ID, on a connection that lasts only for the
    // call, so no lock is left behind. The result goes back to the caller because a check inside
    // the lambda couldn't end the test.
    const auto write = [&](const QString& statement, qint64 id) {
        AlarmConnection other(tab.fixture.database);
        QSqlQuery query(other.db());
        query.prepare(statement);
        query.addBindValue(id);
        return query.exec();
    };
    // Rows not shown yet are read when they are: another program's change made meanwhile is seen.
    QVERIFY(write(QStringLiteral("UPDATE Alarms SET Description = 'Changed', Time = '07:08:09' WHERE ID = ?"),
                  rows[1500].id));
    // Deleted meanwhile: its place stays, empty, until the list is read again; the rows after it keep theirs.
    QVERIFY(write(QStringLiteral("DELETE FROM Alarms WHERE ID = ?"), rows[1501].id));
    // Brings the changed rows into view, and handling the events lets the grid draw them, so the
    // model meets them first through the view, as it does for a user.
    tab.grid()->scrollTo(tab.grid()->model()->index(1500, 0));
    QCoreApplication::processEvents();
    QCOMPARE(tab.shown(1500, "Description"), QStringLiteral("Changed"));
    QCOMPARE(tab.spoken(1500, "Time"), formatNamed(QTime(7, 8, 9), NamedFormat::MediumTime));
    QCOMPARE(tab.shown(1501, "Description"), QString());
    QCOMPARE(tab.shown(1502, "Description"), QStringLiteral("Alarm 1502"));
    QCOMPARE(tab.spoken(1502, "Date"), formatNamed(QDate(2023, 1, 1).addDays(1502 % 365), NamedFormat::MediumDate));
    tab.select(1501);
    // The deleted alarm's ID can still be asked for, because its place in the list stands until
    // the next refresh.
    QCOMPARE(tab.panel->currentAlarmId(), std::optional<qint64>(rows[1501].id));
    // Every row, first to last and back, in the table's order; rows read long before are read again.
    for (const int row : {0, kRows - 1, 700, 3, 1999, 64, 63})
        QCOMPARE(tab.shown(row, "Description"), row == 1500 ? QStringLiteral("Changed") : QStringLiteral("Alarm %1").arg(row));
    QVERIFY(write(QStringLiteral("UPDATE Alarms SET Description = 'Later' WHERE ID = ?"), rows[3].id));
    // Row 3 has been read before, so its old text may still be held. Reading one row from each
    // block takes the model through the whole list, after which row 3 has to come from the file
    // again.
    for (int row = 0; row < kRows; row += AlarmListModel::kBlockRows)
        tab.shown(row, "Description");
    QCOMPARE(tab.shown(3, "Description"), QStringLiteral("Later"));
    // The open list holds no lock: another program can take the file for itself.
    {
        AlarmConnection other(tab.fixture.database);
        QSqlQuery query(other.db());
        // SQLite can refuse this statement while another connection is in the middle of reading,
        // so its success shows that the list left no query unfinished.
        QVERIFY2(query.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }
    tab.panel->refresh();
    // Now the deleted row is gone from the list as well: 1999 rows remain, and Alarm 1502 moves up
    // to index 1501.
    QCOMPARE(tab.grid()->model()->rowCount(), kRows - 1);
    QCOMPARE(tab.shown(1501, "Description"), QStringLiteral("Alarm 1502"));
    // A refresh finds any write since the list was read, also one that leaves every ID in place.
    QCOMPARE(tab.shown(5, "Description"), QStringLiteral("Alarm 5"));
    // Nothing has been written since the refresh before, so this covers a refresh that finds no
    // change and must leave the rows readable.
    tab.panel->refresh();
    QCOMPARE(tab.shown(5, "Description"), QStringLiteral("Alarm 5"));
    QVERIFY(write(QStringLiteral("UPDATE Alarms SET Description = 'Renamed' WHERE ID = ?"), rows[5].id));
    tab.panel->refresh();
    // The same count as before the renaming, so a refresh that compared only the number of rows or
    // their IDs would miss the new text.
    QCOMPARE(tab.grid()->model()->rowCount(), kRows - 1);
    QCOMPARE(tab.shown(5, "Description"), QStringLiteral("Renamed"));
}

// Each row holds something that would be lost if the schedule were worked out again on saving: a
// date long past, seconds, a list without its last comma, an Other text that means nothing to a
// weekly alarm, or a null. The columns are QVariant so that the null can be passed along.
void TestAlarmEditor::editKeepsUntouchedSchedule_data()
{
    QTest::addColumn<QVariant>("frequency");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("other");
    QTest::newRow("once long past") << QVariant(0) << QVariant("2019-03-05") << QVariant("06:00:00")
                                    << QVariant("1,1,1,1,1,1,1,");
    QTest::newRow("daily with seconds, list without the last comma")
        << QVariant(2) << QVariant("2023-04-12") << QVariant("10:30:15") << QVariant("0,1,1,1,1,1,0");
    QTest::newRow("weekly ahead, Other of no use") << QVariant(3) << QVariant("2023-04-14") << QVariant("08:00:00")
                                                   << QVariant("whatever");
    QTest::newRow("monthly ahead") << QVariant(4) << QVariant("2023-04-15") << QVariant("07:00:00") << QVariant("15");
    QTest::newRow("null Other") << QVariant(0) << QVariant("2024-01-01") << QVariant("00:00:00") << QVariant();
}

void TestAlarmEditor::editKeepsUntouchedSchedule()
{
    QFETCH(QVariant, frequency);
    QFETCH(QVariant, date);
    QFETCH(QVariant, time);
    QFETCH(QVariant, other);
    AlarmsTab tab;
    // 60 characters are more than the 35 the description field takes. Since the field isn't
    // edited, the stored text must come back whole and not cut to what the field could show.
    const QString longDescription(60, u'd');
    const qint64 id = tab.fixture.add(longDescription, frequency, date, time, other, QStringLiteral("old"));
    tab.panel->refresh();
    DialogDriver driver;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        // The message is the only field changed, so the other stored values must come through the
        // save as they were.
        setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("new message"));
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(2)"));
    CHECK_DRIVER(driver);
    const AlarmRow row = tab.fixture.row(id);
    QCOMPARE(row.message.toString(), QStringLiteral("new message"));
    QCOMPARE(row.description.toString(), longDescription);
    QCOMPARE(row.frequency.toInt(), frequency.toInt());
    QCOMPARE(row.date.toString(), date.toString());
    QCOMPARE(row.time.toString(), time.toString());
    // Checked apart from the text, because a null and an empty string both turn into an empty
    // text.
    QCOMPARE(row.other.isNull(), other.isNull());
    QCOMPARE(row.other.toString(), other.toString());
    // The fixture was given no sound. Saving must leave it null and not write an empty text in its
    // place.
    QCOMPARE(row.sound.isNull(), true);
    QCOMPARE(tab.rows().size(), 1);
}

void TestAlarmEditor::editorShowsTheListsCurrentAlarm()
{
    AlarmsTab tab;
    tab.fixture.add(QStringLiteral("One"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"));
    tab.fixture.add(QStringLiteral("Two"), 1, QStringLiteral("2023-04-12"), QStringLiteral("09:45:00"),
                    QStringLiteral("45"), QString(), QStringLiteral("/a b/c.wav"));
    tab.fixture.add(QStringLiteral("Three"), 0, QStringLiteral("2023-05-03"), QStringLiteral("10:00:00"));
    tab.panel->refresh();
    tab.select(1);
    DialogDriver driver;
    QString caption;
    QStringList seen;
    // Both flags start as the opposite of what is expected, so the checks fail if the handler
    // doesn't run.
    bool soundTicked = false;
    bool messageTicked = true;
    EditorMode modeShown = EditorMode::ListedAlarm;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        caption = editor->windowTitle();
        seen.append(child<QLineEdit>(editor, QStringLiteral("Text1(0)"))->text());
        for (int i = 0; i < 4; ++i)
            seen.append(labelText(editor, i));
        soundTicked = child<QCheckBox>(editor, QStringLiteral("Check1(1)"))->isChecked();
        messageTicked = child<QCheckBox>(editor, QStringLiteral("Check1(0)"))->isChecked();
        modeShown = editor->mode();
        click(editor, QStringLiteral("Command1(1)"));
    });
    click(&tab.host, QStringLiteral("Command2(2)"));
    CHECK_DRIVER(driver);
    QCOMPARE(caption, QStringLiteral("Alarm Properties"));
    // The description comes first, followed by the four labels in order: frequency 1 for hourly,
    // the time, the date and the 45 minutes from Other.
    QCOMPARE(seen, (QStringList{QStringLiteral("Two"), QStringLiteral("1"), QStringLiteral("09:45 AM"),
                                formatNamed(QDate(2023, 4, 12), NamedFormat::ShortDate), QStringLiteral("45")}));
    QVERIFY(soundTicked);
    // A stored alarm without a message shows the box unticked, unlike a new alarm, where it starts
    // ticked.
    QVERIFY(!messageTicked);
    QCOMPARE(modeShown, EditorMode::Prepared);
}

void TestAlarmEditor::descriptionBlanksKeptAndTrimmedInCaption()
{
    AlarmsTab tab;
    DialogDriver driver;
    QString caption;
    QStringList scheduleBefore;
    QStringList scheduleAfter;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("  Tea time  "));
        driver.whenModal<frmAlarmTime>([&](frmAlarmTime* schedule) {
            caption = schedule->windowTitle();
            // A choice made and then cancelled must not reach the editor.
            schedule->findChild<QRadioButton*>(QStringLiteral("Option1(1)"))->click();
            click(schedule, QStringLiteral("Command1(1)"));
        });
        // Read before the schedule dialog opens. If the cancelled hourly choice came through,
        // Label3(0) would change to 1 and the two lists would differ.
        for (int i = 0; i < 4; ++i)
            scheduleBefore.append(labelText(editor, i));
        click(editor, QStringLiteral("Command1(2)"));
        for (int i = 0; i < 4; ++i)
            scheduleAfter.append(labelText(editor, i));
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QCOMPARE(caption, QStringLiteral("Change schedule of 'Tea time'"));
    QCOMPARE(scheduleAfter, scheduleBefore);
    // The blanks are trimmed for the caption only; the saved description keeps two on each side.
    // value(0) gives an empty row if nothing was saved, so the comparison fails without reading
    // past the end of the list.
    QCOMPARE(tab.rows().value(0).description.toString(), QStringLiteral("  Tea time  "));
}

void TestAlarmEditor::checkBoxesMirrorTheTexts()
{
    AlarmsTab tab;
    DialogDriver driver;
    QList<bool> states;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        const auto check = [&](int i) { return child<QCheckBox>(editor, QStringLiteral("Check1(%1)").arg(i)); };
        // Blanks alone don't count as text, so the sound's box stays unticked here, while " x "
        // below ticks it. The saved sound keeps its blanks all the same.
        setText(editor, QStringLiteral("Text1(2)"), QStringLiteral("   "));
        states.append(check(1)->isChecked());
        setText(editor, QStringLiteral("Text1(2)"), QStringLiteral(" x "));
        states.append(check(1)->isChecked());
        setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("a"));
        // The message box starts ticked for a new alarm, so text is entered and removed again to
        // show that the box then follows it back to unticked.
        setText(editor, QStringLiteral("Text1(1)"), QString());
        states.append(check(0)->isChecked());
        // The description has no box of its own. Changing it must leave Check1(2), the program's
        // box, as it was.
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("desc"));
        states.append(check(2)->isChecked());
        // Ticking by hand changes nothing that is saved.
        check(2)->setChecked(true);
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QCOMPARE(states, (QList<bool>{false, true, false, false}));
    const AlarmRow row = tab.rows().value(0);
    // The program's box was ticked by hand, yet the program is saved empty, because the text alone
    // decides.
    QCOMPARE(row.program.toString(), QString());
    QCOMPARE(row.sound.toString(), QStringLiteral(" x "));
}

void TestAlarmEditor::browse()
{
    AlarmsTab tab;
    const qint64 id = tab.fixture.add(QStringLiteral("A"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"),
                                      QStringLiteral("1,1,1,1,1,1,1,"), {}, QStringLiteral("/old.wav"),
                                      QStringLiteral("/old/program"));
    tab.panel->refresh();
    // A cancelled dialog (the empty answer) keeps the field; a chosen file replaces it.
    tab.files.answers = {QString(), QStringLiteral("/home/me/My Programs/run me.desktop")};
    DialogDriver driver;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        click(editor, QStringLiteral("Command2(2)"));
        click(editor, QStringLiteral("Command2(3)"));
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(2)"));
    CHECK_DRIVER(driver);
    // Checked before the entries are indexed below: a cancelled dialog counts as asked too, so
    // there must be two.
    QCOMPARE(tab.files.asked().size(), 2);
    QCOMPARE(tab.files.asked()[0].title, QStringLiteral("Tellora Browse"));
    // The dialog gets no starting path even though the sound field already holds /old.wav.
    QCOMPARE(tab.files.asked()[0].initialPath, QString());
    QCOMPARE(tab.files.asked()[0].filter, QStringLiteral("Sounds (*.wav *.WAV);;All Files (*)"));
    QCOMPARE(tab.files.asked()[1].title, QStringLiteral("Tellora Browse"));
    // Only the beginning and the end of the program filter are fixed here, which leaves the
    // patterns between them free to differ.
    QVERIFY(tab.files.asked()[1].filter.startsWith(QStringLiteral("Program Files (*.EXE")));
    QVERIFY(tab.files.asked()[1].filter.endsWith(QStringLiteral(";;All Files (*)")));
    const AlarmRow row = tab.fixture.row(id);
    QCOMPARE(row.sound.toString(), QStringLiteral("/old.wav"));
    QCOMPARE(row.program.toString(), QStringLiteral("/home/me/My Programs/run me.desktop"));
}

void TestAlarmEditor::doubleClick()
{
    AlarmsTab tab;
    QWidget* viewport = tab.grid()->viewport();
    // An empty list opens nothing.
    bool opened = false;
    // If a dialog did open, the double click wouldn't return until it closed. The timer then fires
    // inside the dialog's own event loop, notes the fact and closes it, so the test fails instead
    // of hanging.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget()) {
            opened = true;
            DialogDriver::closeModals();
        }
    });
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 10));
    // With no dialog open, this is where the timer gets its turn. It has to have run before opened
    // is checked.
    QCoreApplication::processEvents();
    QVERIFY(!opened);

    tab.fixture.add(QStringLiteral("One"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"));
    tab.fixture.add(QStringLiteral("Two"), 0, QStringLiteral("2023-05-02"), QStringLiteral("10:00:00"));
    tab.panel->refresh();
    click(&tab.host, QStringLiteral("Command2(1)"));   // deletes One; both buttons off
    QVERIFY(!tab.button(2)->isEnabled());
    tab.select(0);
    // Whatever select(0) did to Properties, it is switched off here, so a dialog that opens shows
    // that the double click doesn't need the button. Row 0 is already current when the mouse
    // reaches it, so no change of row comes in between.
    tab.button(2)->setEnabled(false);
    DialogDriver driver;
    QString seen;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        seen = editor->windowTitle() + u'|' + child<QLineEdit>(editor, QStringLiteral("Text1(0)"))->text();
        click(editor, QStringLiteral("Command1(1)"));
    });
    // The cell's place is asked from the view, so the click hits the first row whatever the fonts
    // and row heights are.
    const QRect cell = tab.grid()->visualRect(tab.grid()->model()->index(0, 1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    CHECK_DRIVER(driver);
    QCOMPARE(seen, QStringLiteral("Alarm Properties|Two"));
}

void TestAlarmEditor::editorNavigationKeepsPendingChanges()
{
    AlarmsTab tab;
    const qint64 one = tab.fixture.add(QStringLiteral("One"), 0, QStringLiteral("2023-05-01"), QStringLiteral("10:00:00"));
    const qint64 two = tab.fixture.add(QStringLiteral("Two"), 0, QStringLiteral("2023-05-02"), QStringLiteral("10:00:00"));
    tab.panel->refresh();
    // Cancel comes first because it leaves the file untouched, so the OK round starts from the
    // same two alarms without messages. The other way round, the saved messages would still be
    // there for the Cancel round.
    for (const bool save : {false, true}) {
        DialogDriver driver;
        QStringList seen;
        driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
            setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("first"));
            // Moves to Two with One's message changed but not saved. Back on One, the message must
            // read "first" although the file doesn't hold it yet.
            child<QToolButton>(editor, QStringLiteral("next"))->click();
            seen.append(child<QLineEdit>(editor, QStringLiteral("Text1(0)"))->text());
            setText(editor, QStringLiteral("Text1(1)"), QStringLiteral("second"));
            child<QToolButton>(editor, QStringLiteral("first"))->click();
            seen.append(child<QLineEdit>(editor, QStringLiteral("Text1(1)"))->text());
            click(editor, save ? QStringLiteral("Command1(0)") : QStringLiteral("Command1(1)"));
        });
        // The editor opens on the list's current alarm, so each round starts on One whatever row
        // the round before left current.
        tab.select(0);
        click(&tab.host, QStringLiteral("Command2(2)"));
        CHECK_DRIVER(driver);
        QCOMPARE(seen, (QStringList{QStringLiteral("Two"), QStringLiteral("first")}));
        QCOMPARE(tab.fixture.row(one).message.toString(), save ? QStringLiteral("first") : QString());
        // OK saves the changes to both alarms, not just to the one on show, and Cancel drops both.
        QCOMPARE(tab.fixture.row(two).message.toString(), save ? QStringLiteral("second") : QString());
    }
}

void TestAlarmEditor::failedSaveKeepsTheEditorOpen()
{
    AlarmsTab tab;
    DialogDriver driver;
    QList<bool> openAfterOk;
    driver.whenModal<frmCreateAlarm>([&](frmCreateAlarm* editor) {
        setText(editor, QStringLiteral("Text1(0)"), QStringLiteral("Kept"));
        {
            // Another writer holds the file past the busy timeout.
            AlarmConnection other(tab.fixture.database);
            QSqlQuery lock(other.db());
            lock.exec(QStringLiteral("BEGIN EXCLUSIVE"));
            // Returns only when the save has given up waiting for the lock, so this test takes at
            // least as long as the busy timeout.
            click(editor, QStringLiteral("Command1(0)"));
            openAfterOk.append(editor->isVisible());
            // Frees the file before the second OK, which has to be able to write. The block then
            // ends the query and the connection, in that order.
            lock.exec(QStringLiteral("ROLLBACK"));
        }
        // Being still open isn't enough: what the user typed has to be there as well, so that a
        // second OK can save it.
        openAfterOk.append(child<QLineEdit>(editor, QStringLiteral("Text1(0)"))->text() == QLatin1String("Kept"));
        click(editor, QStringLiteral("Command1(0)"));
    });
    click(&tab.host, QStringLiteral("Command2(0)"));
    CHECK_DRIVER(driver);
    QCOMPARE(openAfterOk, (QList<bool>{true, true}));
    // Exactly one row: the failed attempt left nothing behind that the second save would have
    // doubled.
    QCOMPARE(tab.rows().size(), 1);
    QCOMPARE(tab.rows().first().description.toString(), QStringLiteral("Kept"));
}

// Creates the QApplication that the widgets need and runs the private slots as tests. The class
// with Q_OBJECT is defined in a .cpp, so the generated moc code is included below, after the class
// is complete.
QTEST_MAIN(TestAlarmEditor)
#include "TestAlarmEditor.moc"
