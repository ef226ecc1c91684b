/*
 * Drives the schedule dialog and the days-of-week dialog through their widgets and checks the
 * schedule that comes out. A typical test opens the dialog on four label texts, clicks and types
 * as a user would, presses OK or Cancel, then compares the dialog's schedule, turned back into the
 * same four texts. The clock is fixed at 9:20 on Wednesday 12 April 2023, so computed dates and
 * times can be written out as constants. The dialog class also keeps memory shared between
 * openings, the saved minutes and the previous Run option, which is cleared before each test.
 */
#include "DialogDriver.h"
#include "alarms/ui/ScheduleDialog.h"
#include "alarms/ui/WeekdaysDialog.h"
#include "fakes/FakeClock.h"
#include "platform/NamedFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

namespace {

// Expected dates go through the named short date format instead of being spelled out, so the tests
// do not fix how a short date is written.
QString shortDate(int year, int month, int day)
{
    return formatNamed(QDate(year, month, day), NamedFormat::ShortDate);
}

// Wednesday 12 April 2023, 9:20.
const QDateTime kNow(QDate(2023, 4, 12), QTime(9, 20));

} // namespace

// The schedule dialog and the days-of-week dialog on labels of their own, as the editor holds them.
class TestScheduleDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and for a data-driven
    // one around every row.
    void init();
    void cleanup();

    void newAlarmOpensOnItsDateAndTime();
    void firstHourlyShows15AndDailyGivesTheTimeBack();
    void timeBoxIsNamedByWhatItHolds();
    // Qt Test pairs a slot ending in _data with the slot of the same name without it: the first
    // fills the table, the second runs once per row.
    void opensOnTheAlarmsRunOption_data();
    void opensOnTheAlarmsRunOption();
    void hourlyMinutes_data();
    void hourlyMinutes();
    void onceDate_data();
    void onceDate();
    void yearOutsideTheListIsNotSelected();
    void weekly_data();
    void weekly();
    void monthlyDayPastTheMonthEnd();
    void monthlyAlarmOpensOnItsDate();
    void dailyWithoutTheWeekdayDialog();
    void dailyKeepsTheAlarmsDayList();
    void weekdayDialog();
    void weekdayDialogCancelKeepsTheList();
    void cancelChangesNoLabel();
    void hourlyAlarmAfterAnOpeningThatEndedElsewhere();
    void savedMinutesOutliveTheDialog();
    void noCloseBoxes();

private:
    // Opens the dialog on the given label texts, shown but not modal.
    frmAlarmTime* open(const QString& frequency, const QString& time, const QString& date,
                       const QString& other);
    // Field i of the dialog's schedule, in the order of the editor's labels: Frequency, Time, Date, Other.
    QString label(int i) const
    {
        // The texts are converted afresh on each call, so a label read after OK or Cancel shows
        // the schedule as the dialog left it. The index must be 0 to 3, since the array access is
        // not checked.
        const ScheduleTexts shown = scheduleTexts(m_dialog->schedule());
        const std::array<QString, 4> fields{shown.frequency, shown.time, shown.date, shown.other};
        return fields[std::size_t(i)];
    }
    template <typename T> T* get(const QString& name) const { return child<T>(m_dialog.get(), name); }
    // click() sends the clicked signal as a user's press does, where setChecked() would send only
    // toggled. The number is the Run option: 0 once, 1 hourly, 2 daily, 3 weekly, 4 monthly.
    void choose(int runOption) { get<QRadioButton>(QStringLiteral("Option1(%1)").arg(runOption))->click(); }
    void setText(const QString& text) { get<QLineEdit>(QStringLiteral("Text1"))->setText(text); }
    QString text() const { return get<QLineEdit>(QStringLiteral("Text1"))->text(); }
    // OK ends the dialog but the object stays alive in m_dialog, so tests go on to read its
    // result, its box and its schedule.
    void ok() { get<QPushButton>(QStringLiteral("Command1(0)"))->click(); }

    // Declared before the dialog that is built on it. Members are destroyed in reverse order, so
    // the clock is still there while the dialog goes.
    FakeClock m_clock{kNow};
    std::unique_ptr<frmAlarmTime> m_dialog;
};

void TestScheduleDialog::init()
{
    // The memory belongs to the class and not to a dialog object, so without this the minutes
    // typed in one test would show up in the next.
    frmAlarmTime::resetMemory();
    m_clock.set(kNow);
}

void TestScheduleDialog::cleanup()
{
    // A test that fails half way can leave a modal dialog open, so those are closed before the
    // dialog under them is destroyed.
    DialogDriver::closeModals();
    m_dialog.reset();
}

frmAlarmTime* TestScheduleDialog::open(const QString& frequency, const QString& time, const QString& date,
                                       const QString& other)
{
    // The old dialog goes before the new one is built. With the assignment alone the new one would
    // be constructed first and both would exist for a moment, sharing the class's memory.
    m_dialog.reset();
    m_dialog = std::make_unique<frmAlarmTime>(scheduleFromTexts(ScheduleTexts{frequency, time, date, other}),
                                              m_clock);
    // The tests check pages with isVisible(), which is true only once the window itself is shown.
    // show() returns at once, where exec() would hold the test until the dialog closed.
    m_dialog->show();
    return m_dialog.get();
}

void TestScheduleDialog::newAlarmOpensOnItsDateAndTime()
{
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    QVERIFY(get<QRadioButton>(QStringLiteral("Option1(0)"))->isChecked());
    QVERIFY(get<QWidget>(QStringLiteral("TabDialog(0)"))->isVisible());
    // There is one page per Run option, and only the chosen option's page may be visible.
    for (int n = 1; n < 5; ++n)
        QVERIFY(!get<QWidget>(QStringLiteral("TabDialog(%1)").arg(n))->isVisible());
    // Command2 opens the days-of-week dialog, so it is enabled for Daily alone.
    QVERIFY(!get<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    QCOMPARE(text(), QStringLiteral("09:20 AM"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(0)"))->currentText(), QStringLiteral("April"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(1)"))->currentText(), QStringLiteral("12"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(3)"))->currentText(), QStringLiteral("12"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(4)"))->currentText(), QStringLiteral("Wednesday"));
    auto* years = get<QComboBox>(QStringLiteral("Combo1(2)"));
    // The list starts at the clock's year and runs 30 years on: 2023 to 2053 makes 31 entries.
    // onceDate() relies on this when it picks a year by index.
    QCOMPARE(years->count(), 31);
    QCOMPARE(years->itemText(0), QStringLiteral("2023"));
    QCOMPARE(years->itemText(30), QStringLiteral("2053"));
    QCOMPARE(years->currentIndex(), 0);
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(0)"))->count(), 12);
    // The day list has 31 entries whatever the month, so a date such as 31 February can be chosen.
    // onceDate() covers what OK makes of it.
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(1)"))->count(), 31);
    QVERIFY(!get<QComboBox>(QStringLiteral("Combo1(0)"))->isEditable());
}

void TestScheduleDialog::firstHourlyShows15AndDailyGivesTheTimeBack()
{
    open(QStringLiteral("0"), QStringLiteral("07:45 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    // With the memory cleared there are no saved minutes, so Hourly starts at 15. The 07:45 AM
    // that was in the box is put aside for the way back.
    choose(1);
    QCOMPARE(text(), QStringLiteral("15"));
    QVERIFY(get<QWidget>(QStringLiteral("TabDialog(1)"))->isVisible());
    QVERIFY(!get<QWidget>(QStringLiteral("TabDialog(0)"))->isVisible());
    setText(QStringLiteral("40"));
    // Leaving Hourly swaps the other way: 40 is kept as the saved minutes and 07:45 AM returns to
    // the box. Choosing Hourly again below brings back 40 and not 15.
    choose(2);
    QCOMPARE(text(), QStringLiteral("07:45 AM"));
    QVERIFY(get<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    choose(1);
    QCOMPARE(text(), QStringLiteral("40"));
    QVERIFY(!get<QPushButton>(QStringLiteral("Command2"))->isEnabled());
    // Between two options other than Hourly the box keeps its text.
    choose(3);
    // The text stays exactly as typed, "6:05 pm", because a switch between Weekly and Monthly does
    // not reformat it. Only OK turns it into the "06:05 PM" form.
    setText(QStringLiteral("6:05 pm"));
    choose(4);
    QCOMPARE(text(), QStringLiteral("6:05 pm"));
}

// A screen reader names the one box by what it holds: the minutes for Hourly, else the time of day.
void TestScheduleDialog::opensOnTheAlarmsRunOption_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QString>("other");
    QTest::newRow("once") << "0"
                          << "1,1,1,1,1,1,1,";
    QTest::newRow("hourly") << "1"
                            << "45";
    QTest::newRow("daily") << "2"
                           << "0,1,1,1,1,1,0,";
    QTest::newRow("weekly") << "3"
                            << "3";
    QTest::newRow("monthly") << "4"
                             << "12";
}

// The keyboard starts on the Run option the alarm has, so a screen reader says the schedule it
// keeps ("Daily, selected") rather than the first option, unselected.
void TestScheduleDialog::opensOnTheAlarmsRunOption()
{
    QFETCH(QString, frequency);
    QFETCH(QString, other);
    open(frequency, frequency == QLatin1String("1") ? QStringLiteral("45") : QStringLiteral("09:45 AM"),
         shortDate(2023, 4, 12), other);
    auto* chosen = get<QRadioButton>(QStringLiteral("Option1(%1)").arg(frequency));
    QVERIFY(chosen->isChecked());
    // QApplication::focusWidget() reports a widget only while one of the application's windows is
    // active, so the test waits for activation before it looks at the focus.
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QCOMPARE(QApplication::focusWidget(), chosen);
}

void TestScheduleDialog::timeBoxIsNamedByWhatItHolds()
{
    open(QStringLiteral("1"), QStringLiteral("09:45 AM"), shortDate(2023, 4, 12), QStringLiteral("45"));
    // The name is read again on each call, since it has to change as the Run option changes.
    const auto name = [this] { return get<QLineEdit>(QStringLiteral("Text1"))->accessibleName(); };
    QCOMPARE(name(), QStringLiteral("Minutes after the hour"));
    // Each of the other four options is entered from Hourly and left to Hourly, so the name is
    // checked in both directions for all of them.
    for (int run : {0, 2, 3, 4}) {
        choose(run);
        QCOMPARE(name(), QStringLiteral("Time of day"));
        choose(1);
        QCOMPARE(name(), QStringLiteral("Minutes after the hour"));
    }
}

void TestScheduleDialog::hourlyMinutes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("time");
    // Minutes count from the start of the 9 o'clock hour, not from 9:20: 9:00 plus 75 minutes is
    // 10:15. Other keeps the 75 as typed and is not reduced to 15.
    QTest::newRow("75 at 9:20 carries into the next hour") << "75"
                                                           << "75"
                                                           << "10:15 AM";
    QTest::newRow("plain minutes") << "15"
                                   << "15"
                                   << "09:15 AM";
    // This row and the next form a pair: 8.5 goes down to 8 and 7.5 goes up to 8, each to the even
    // neighbour. Plain rounding of halves upwards would give 9 for the first.
    QTest::newRow("half rounds to even, down") << "8.5"
                                               << "8"
                                               << "09:08 AM";
    QTest::newRow("half rounds to even, up") << "7.5"
                                             << "8"
                                             << "09:08 AM";
    // The leading number counts and the rest is dropped. Text with no leading number, like the
    // empty box, reads as 0 and so means the full hour.
    QTest::newRow("number then text") << "30 past"
                                      << "30"
                                      << "09:30 AM";
    QTest::newRow("not a number") << "soon"
                                  << "0"
                                  << "09:00 AM";
    QTest::newRow("empty") << ""
                           << "0"
                           << "09:00 AM";
    // 9:00 less 5 minutes is 8:55.
    QTest::newRow("negative goes back") << "-5"
                                        << "-5"
                                        << "08:55 AM";
    // 900 minutes are 15 hours, and 9:00 plus 15 hours is midnight. Only the time wraps:
    // hourlyMinutes() expects the date to stay 12 April in every row.
    QTest::newRow("past midnight wraps") << "900"
                                         << "900"
                                         << "12:00 AM";
    // 32767 minutes are 546 hours and 7 minutes. 546 hours are 22 whole days and 18 hours, and
    // 9:00 plus 18 hours and 7 minutes is 3:07 the next morning.
    QTest::newRow("largest 16-bit") << "32767"
                                    << "32767"
                                    << "03:07 AM";
    // One more than the largest 16-bit value is not clamped to 32767 but read as 0, as is a number
    // too long for any integer type.
    QTest::newRow("beyond 16 bits reads as 0") << "32768"
                                               << "0"
                                               << "09:00 AM";
    QTest::newRow("far beyond") << "123456789012345678901234567890"
                                << "0"
                                << "09:00 AM";
}

void TestScheduleDialog::hourlyMinutes()
{
    QFETCH(QString, typed);
    QFETCH(QString, other);
    QFETCH(QString, time);
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(1);
    // Set after Hourly is chosen, because that choice replaces the text of the box.
    setText(typed);
    ok();
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(label(0), QStringLiteral("1"));
    QCOMPARE(label(1), time);
    QCOMPARE(label(2), shortDate(2023, 4, 12));
    QCOMPARE(label(3), other);
    // OK also writes the number it understood back into the box, so "8.5" becomes "8" and "soon"
    // becomes "0".
    QCOMPARE(text(), other);
}

void TestScheduleDialog::onceDate_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("yearIndex");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // Days past the month's end run on into the next month. February 2023 has 28 days, so day 31
    // is three days over and lands on 3 March; in the leap year 2024 it is two over, 2 March.
    QTest::newRow("31 February 2023 is 3 March")
        << 2 << 31 << 0 << "10:00 AM" << shortDate(2023, 3, 3) << "10:00 AM";
    QTest::newRow("31 February 2024 is 2 March")
        << 2 << 31 << 1 << "10:00 AM" << shortDate(2024, 3, 2) << "10:00 AM";
    QTest::newRow("29 February 2024 is itself")
        << 2 << 29 << 1 << "10:00 AM" << shortDate(2024, 2, 29) << "10:00 AM";
    // Year index 30 is 2053, the end of the list. A time typed in 24-hour form is accepted and
    // written back as 11:59 PM.
    QTest::newRow("31 December, last year of the list")
        << 12 << 31 << 30 << "23:59" << shortDate(2053, 12, 31) << "11:59 PM";
    QTest::newRow("time written short") << 5 << 1 << 0 << "6:5 pm" << shortDate(2023, 5, 1) << "06:05 PM";
    // A date typed in front of the time is dropped. The date label comes from the three lists
    // alone.
    QTest::newRow("time after a date")
        << 5 << 1 << 0 << "01/05/2023 7:30 AM" << shortDate(2023, 5, 1) << "07:30 AM";
    // There is no hour 25, so the text is no time at all and the clock's 9:20 takes its place. The
    // empty box in the next row is treated the same way.
    QTest::newRow("bad time becomes now") << 5 << 1 << 0 << "25:99" << shortDate(2023, 5, 1) << "09:20 AM";
    QTest::newRow("no time becomes now") << 5 << 1 << 0 << "" << shortDate(2023, 5, 1) << "09:20 AM";
}

void TestScheduleDialog::onceDate()
{
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, yearIndex);
    QFETCH(QString, typed);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The alarm starts as a daily one with its own day list, so the check on Other below can tell
    // an untouched text from a rewritten one.
    open(QStringLiteral("2"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("0,1,1,1,1,1,0,"));
    choose(0);
    // List indexes start at 0, so month 2 is index 1 and day 31 is index 30.
    get<QComboBox>(QStringLiteral("Combo1(0)"))->setCurrentIndex(month - 1);
    get<QComboBox>(QStringLiteral("Combo1(1)"))->setCurrentIndex(day - 1);
    get<QComboBox>(QStringLiteral("Combo1(2)"))->setCurrentIndex(yearIndex);
    setText(typed);
    ok();
    QCOMPARE(label(0), QStringLiteral("0"));
    QCOMPARE(label(1), time);
    QCOMPARE(label(2), date);
    // Other keeps its text for a once-only alarm.
    QCOMPARE(label(3), QStringLiteral("0,1,1,1,1,1,0,"));
}

void TestScheduleDialog::yearOutsideTheListIsNotSelected()
{
    open(QStringLiteral("0"), QStringLiteral("06:00 AM"), shortDate(2019, 3, 5),
         QStringLiteral("1,1,1,1,1,1,1,"));
    // 2019 lies before the first entry, 2023, so no year is selected, while month and day are
    // still taken from the alarm.
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(2)"))->currentIndex(), -1);
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(0)"))->currentText(), QStringLiteral("March"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(1)"))->currentText(), QStringLiteral("5"));
    // OK with no year chosen takes the current year.
    ok();
    QCOMPARE(label(2), shortDate(2023, 3, 5));
    QCOMPARE(label(1), QStringLiteral("06:00 AM"));

    // The other end of the list: 2054 is one year past the last entry and selects nothing, while
    // 2053 just below selects index 30.
    open(QStringLiteral("0"), QStringLiteral("06:00 AM"), shortDate(2054, 1, 1),
         QStringLiteral("1,1,1,1,1,1,1,"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(2)"))->currentIndex(), -1);
    open(QStringLiteral("0"), QStringLiteral("06:00 AM"), shortDate(2053, 1, 1),
         QStringLiteral("1,1,1,1,1,1,1,"));
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(2)"))->currentIndex(), 30);
}

void TestScheduleDialog::weekly_data()
{
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QString>("date");
    // The date stored is the last such weekday strictly before today, one to seven days back. From
    // Wednesday the 12th, Tuesday is one day back, the 11th, Thursday is six, the 6th, and
    // Wednesday itself is a full seven, the 5th.
    QTest::newRow("Wednesday on a Wednesday: last week") << 3 << shortDate(2023, 4, 5);
    QTest::newRow("Tuesday: yesterday") << 2 << shortDate(2023, 4, 11);
    QTest::newRow("Thursday: six days back") << 4 << shortDate(2023, 4, 6);
    QTest::newRow("Sunday") << 0 << shortDate(2023, 4, 9);
    QTest::newRow("Saturday") << 6 << shortDate(2023, 4, 8);
}

void TestScheduleDialog::weekly()
{
    QFETCH(int, weekday);
    QFETCH(QString, date);
    // "x" is no valid list or number. Finding it unchanged at the end shows that OK leaves Other
    // alone for a weekly alarm.
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12), QStringLiteral("x"));
    choose(3);
    QVERIFY(get<QWidget>(QStringLiteral("TabDialog(3)"))->isVisible());
    // The weekday list begins with Sunday at index 0 and ends with Saturday at 6.
    get<QComboBox>(QStringLiteral("Combo1(4)"))->setCurrentIndex(weekday);
    setText(QStringLiteral("11:00 AM"));
    ok();
    QCOMPARE(label(0), QStringLiteral("3"));
    QCOMPARE(label(1), QStringLiteral("11:00 AM"));
    QCOMPARE(label(2), date);
    QCOMPARE(label(3), QStringLiteral("x"));
}

void TestScheduleDialog::monthlyDayPastTheMonthEnd()
{
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(4);
    get<QComboBox>(QStringLiteral("Combo1(3)"))->setCurrentIndex(30);
    setText(QStringLiteral("7:00 AM"));
    ok();
    QCOMPARE(label(0), QStringLiteral("4"));
    QCOMPARE(label(1), QStringLiteral("07:00 AM"));
    // The day is counted in the clock's month. April has 30 days, so day 31 runs over to 1 May,
    // while Other keeps the 31 that was chosen.
    QCOMPARE(label(2), shortDate(2023, 5, 1));
    QCOMPARE(label(3), QStringLiteral("31"));
}

void TestScheduleDialog::monthlyAlarmOpensOnItsDate()
{
    // A day-31 alarm whose next run is 1 May shows day 1, so OK makes it a day-1 alarm.
    open(QStringLiteral("4"), QStringLiteral("07:00 AM"), shortDate(2023, 5, 1), QStringLiteral("31"));
    QVERIFY(get<QWidget>(QStringLiteral("TabDialog(4)"))->isVisible());
    QCOMPARE(get<QComboBox>(QStringLiteral("Combo1(3)"))->currentText(), QStringLiteral("1"));
    ok();
    QCOMPARE(label(3), QStringLiteral("1"));
    // The month is again the clock's and not the alarm's May, so day 1 gives 1 April, which is
    // already past on the 12th.
    QCOMPARE(label(2), shortDate(2023, 4, 1));
}

void TestScheduleDialog::dailyWithoutTheWeekdayDialog()
{
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(2);
    setText(QStringLiteral("8:00 PM"));
    ok();
    QCOMPARE(label(0), QStringLiteral("2"));
    QCOMPARE(label(1), QStringLiteral("08:00 PM"));
    // A daily alarm is dated today.
    QCOMPARE(label(2), shortDate(2023, 4, 12));
    // The list has no comma at its end, unlike the text the dialog was opened on. It is the
    // starting text of Label2, used because the alarm was not a daily one before.
    QCOMPARE(label(3), QStringLiteral("1,1,1,1,1,1,1"));
}

void TestScheduleDialog::dailyKeepsTheAlarmsDayList()
{
    open(QStringLiteral("2"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13),
         QStringLiteral("0,1,1,1,1,1,0,"));
    QCOMPARE(text(), QStringLiteral("06:30 AM"));
    QCOMPARE(get<QLabel>(QStringLiteral("Label2"))->text(), QStringLiteral("0,1,1,1,1,1,0,"));
    // Label2 is never seen by the user. It carries the day list from the alarm to OK, and the
    // days-of-week dialog reads and rewrites it.
    QVERIFY(!get<QLabel>(QStringLiteral("Label2"))->isVisible());
    ok();
    QCOMPARE(label(3), QStringLiteral("0,1,1,1,1,1,0,"));
    // The alarm came in dated the 13th, and OK sets it back to today, the 12th.
    QCOMPARE(label(2), shortDate(2023, 4, 12));
}

void TestScheduleDialog::weekdayDialog()
{
    open(QStringLiteral("2"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13),
         QStringLiteral("0,1,1,0,1,1,1,"));
    DialogDriver driver;
    QList<bool> shown;
    QString caption;
    // The handler has to be registered before Command2 is clicked, because that click does not
    // return until the modal dialog is closed. It only collects what it sees: a failing QCOMPARE
    // inside it would leave the lambda and not the test.
    driver.whenModal<frmWhichDays>([&](frmWhichDays* days) {
        caption = days->windowTitle();
        for (int i = 0; i < 7; ++i)
            shown.append(child<QCheckBox>(days, QStringLiteral("Check1(%1)").arg(i))->isChecked());
        child<QCheckBox>(days, QStringLiteral("Check1(3)"))->setChecked(true);
        child<QCheckBox>(days, QStringLiteral("Check1(6)"))->setChecked(false);
        child<QPushButton>(days, QStringLiteral("Command1(0)"))->click();
    });
    get<QPushButton>(QStringLiteral("Command2"))->click();
    // Checked first, since caption and shown would still be empty if the handler had not run.
    QVERIFY2(driver.failures().isEmpty(), qPrintable(driver.failures().join(u'\n')));
    QCOMPARE(caption, QStringLiteral("Which Days"));
    QCOMPARE(shown, (QList<bool>{false, true, true, false, true, true, true}));
    // Boxes follow the positions in the list. Turning on 3 and turning off 6 makes 0,1,1,0,1,1,1
    // into 0,1,1,1,1,1,0, and this dialog ends its list with a comma.
    QCOMPARE(get<QLabel>(QStringLiteral("Label2"))->text(), QStringLiteral("0,1,1,1,1,1,0,"));
    ok();
    QCOMPARE(label(3), QStringLiteral("0,1,1,1,1,1,0,"));

    // Every day off is accepted.
    open(QStringLiteral("2"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13),
         QStringLiteral("1,1,1,1,1,1,1,"));
    driver.whenModal<frmWhichDays>([&](frmWhichDays* days) {
        for (int i = 0; i < 7; ++i)
            child<QCheckBox>(days, QStringLiteral("Check1(%1)").arg(i))->setChecked(false);
        child<QPushButton>(days, QStringLiteral("Command1(0)"))->click();
    });
    get<QPushButton>(QStringLiteral("Command2"))->click();
    ok();
    QVERIFY2(driver.failures().isEmpty(), qPrintable(driver.failures().join(u'\n')));
    QCOMPARE(label(3), QStringLiteral("0,0,0,0,0,0,0,"));
}

void TestScheduleDialog::weekdayDialogCancelKeepsTheList()
{
    open(QStringLiteral("0"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(2);
    DialogDriver driver;
    driver.whenModal<frmWhichDays>([&](frmWhichDays* days) {
        child<QCheckBox>(days, QStringLiteral("Check1(0)"))->setChecked(false);
        child<QPushButton>(days, QStringLiteral("Command1(1)"))->click();
    });
    get<QPushButton>(QStringLiteral("Command2"))->click();
    QVERIFY2(driver.failures().isEmpty(), qPrintable(driver.failures().join(u'\n')));
    // The list still lacks the final comma that the days-of-week dialog writes on OK, so it was
    // not even rewritten with the same days.
    QCOMPARE(get<QLabel>(QStringLiteral("Label2"))->text(), QStringLiteral("1,1,1,1,1,1,1"));
}

void TestScheduleDialog::cancelChangesNoLabel()
{
    open(QStringLiteral("3"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13), QStringLiteral("keep"));
    choose(1);
    setText(QStringLiteral("20"));
    get<QPushButton>(QStringLiteral("Command1(1)"))->click();
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // The Run option and the box were both changed before Cancel, yet all four texts are those the
    // dialog was opened on.
    QCOMPARE(label(0), QStringLiteral("3"));
    QCOMPARE(label(1), QStringLiteral("06:30 AM"));
    QCOMPARE(label(2), shortDate(2023, 4, 13));
    QCOMPARE(label(3), QStringLiteral("keep"));

    // Esc is Cancel too.
    open(QStringLiteral("3"), QStringLiteral("06:30 AM"), shortDate(2023, 4, 13), QStringLiteral("keep"));
    // The key goes to the dialog itself, and QDialog answers Escape with reject().
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
}

void TestScheduleDialog::hourlyAlarmAfterAnOpeningThatEndedElsewhere()
{
    open(QStringLiteral("1"), QStringLiteral("10:15 AM"), shortDate(2023, 4, 12), QStringLiteral("75"));
    QVERIFY(get<QRadioButton>(QStringLiteral("Option1(1)"))->isChecked());
    // The box shows 15 although Other holds 75.
    QCOMPARE(text(), QStringLiteral("15"));
    // The time before Hourly was the box's own first text.
    choose(2);
    // The alarm's own 10:15 AM does not come back here.
    QCOMPARE(text(), QStringLiteral("09:00 AM"));
}

void TestScheduleDialog::savedMinutesOutliveTheDialog()
{
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(1);
    setText(QStringLiteral("40"));
    // Leaving Hourly is the step that stores the 40. OK then records option 0 as the previous one.
    choose(0);
    ok();
    QCOMPARE(frmAlarmTime::memory().SavedMinutes, QStringLiteral("40"));
    QCOMPARE(frmAlarmTime::memory().PreviousRunOption, 0);

    open(QStringLiteral("0"), QStringLiteral("11:11 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    // This is a new dialog object, so the 40 can only come from the class's memory. Without it
    // Hourly would start at 15.
    choose(1);
    QCOMPARE(text(), QStringLiteral("40"));
    // Ending an opening on Hourly: the next opening of a daily alarm gives the saved time back.
    ok();
    QCOMPARE(frmAlarmTime::memory().PreviousRunOption, 1);
    open(QStringLiteral("2"), QStringLiteral("05:00 PM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    QCOMPARE(text(), QStringLiteral("05:00 PM"));
    // Leaving Hourly on opening reads the minutes from the box's first text, "9:00 AM".
    QCOMPARE(frmAlarmTime::memory().SavedMinutes, QStringLiteral("9"));

    // A midnight time is a time like any other.
    open(QStringLiteral("0"), QStringLiteral("12:00 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(1);
    choose(0);
    QCOMPARE(text(), QStringLiteral("12:00 AM"));

    // Clears the minutes saved by the openings above, so that Hourly starts at 15 again.
    frmAlarmTime::resetMemory();
    open(QStringLiteral("0"), QStringLiteral("not a time"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    choose(1);
    QCOMPARE(text(), QStringLiteral("15"));
    choose(3);
    // The opening text held no valid time to give back, so the clock's 9:20 is used.
    QCOMPARE(text(), QStringLiteral("09:20 AM"));
}

void TestScheduleDialog::noCloseBoxes()
{
    open(QStringLiteral("0"), QStringLiteral("09:20 AM"), shortDate(2023, 4, 12),
         QStringLiteral("1,1,1,1,1,1,1,"));
    QVERIFY(!(m_dialog->windowFlags() & Qt::WindowCloseButtonHint));
    // The hint combines the minimize and maximize bits, so the check fails if either button is
    // present.
    QVERIFY(!(m_dialog->windowFlags() & Qt::WindowMinMaxButtonsHint));
    frmWhichDays days;
    QVERIFY(!(days.windowFlags() & Qt::WindowCloseButtonHint));
    // A days-of-week dialog that was given no list starts with every day on.
    QCOMPARE(days.dayList(), QStringLiteral("1,1,1,1,1,1,1,"));
}

// QTEST_MAIN supplies main() with an application object and runs the slots. The moc include after
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestScheduleDialog)
#include "TestScheduleDialog.moc"
