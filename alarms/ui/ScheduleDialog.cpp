/*
 * Edits a copy of an alarm's schedule. The Run options decide which of five overlapping panels
 * shows beside a single text box, whose content changes between a time of day and minutes when
 * Hourly is entered or left. That exchange goes through a ScheduleMemory shared by every opening,
 * so the last option, time and minutes outlive the dialog. The widgets are built first, then
 * filled from the schedule, and they are written back to it only on OK.
 */
#include "ScheduleDialog.h"

#include "alarms/core/AlarmDatabase.h"
#include "alarms/ui/WeekdaysDialog.h"
#include "platform/Clock.h"
#include "platform/NamedFormats.h"
#include "platform/real/SpokenName.h"
#include "ui/FocusReturn.h"
#include "ui/Twips.h"
#include "ui/UnspokenFields.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace {

// The Run options are numbered by the Frequency codes they set.
constexpr int option(Frequency frequency)
{
    // Being constexpr, the codes can serve as case labels in dialogButtonClicked. The same numbers
    // index m_runOptions and m_runPanels.
    return int(frequency);
}

const QString kDesignDayList = QStringLiteral("1,1,1,1,1,1,1");
// The text box holds this until showSchedule fills it. When an Hourly alarm is opened after
// another option, runOptionChosen reads this text into SavedTime.
const QString kDesignTime = QStringLiteral("9:00 AM");
// The one box holds the time of day, or for Hourly the minutes; its spoken name says which.
const QString kTimeOfDayName = QStringLiteral("Time of day");
const QString kMinutesName = QStringLiteral("Minutes after the hour");
// The year list runs from the current year to 30 years later, for example 2026 to 2056.
constexpr int kYearCount = 31;

// The Hourly minutes in text as a whole number; a number that does not fit 16 bits reads as 0.
int minutesInText(const QString& text)
{
    const double value = numberInText(text);
    // The range is tested before the conversion, because casting a double that does not fit an int
    // is undefined. 32768 gives 0, a value of 12.9 is cut to 12, and negative numbers within the
    // range pass.
    if (!std::isfinite(value) || value < std::numeric_limits<qint16>::min() ||
        value > std::numeric_limits<qint16>::max())
        return 0;
    return int(value);
}

// year, month and day the calendar way: a day past the month's end carries into the next month.
QDate calendarDate(int year, int month, int day)
{
    // April 31 starts at April 1, adds 30 days and becomes May 1. Given directly to QDate, day 31
    // would make an invalid date.
    return QDate(year, month, 1).addDays(day - 1);
}

// Sunday = 0 .. Saturday = 6.
int weekdayIndex(const QDate& date)
{
    // Qt counts Monday = 1 .. Sunday = 7, so the remainder changes only Sunday, from 7 to 0.
    return date.dayOfWeek() % 7;
}

QString mediumTime(const QTime& time)
{
    return formatNamed(time, NamedFormat::MediumTime);
}

// The index goes into the object name and matches the list's slot in m_dateLists. Filling an empty
// combo box selects its first entry, so a list starts at index 0 until showSchedule sets it.
QComboBox* makeList(QWidget* parent, int index, const QStringList& entries)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("Combo1(%1)").arg(index));
    list->setEditable(false);
    list->addItems(entries);
    return list;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QStringList numbers(int from, int to)
{
    QStringList entries;
    for (int n = from; n <= to; ++n)
        entries.append(QString::number(n));
    return entries;
}

// The C locale gives English names whatever the system language. Month n sits at index n - 1,
// which showSchedule and the OK handling count on.
QStringList monthNames()
{
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        months.append(QLocale::c().standaloneMonthName(month, QLocale::LongFormat));
    return months;
}

// Qt's day 7 comes first so that the list index equals weekdayIndex, with Sunday at 0.
QStringList weekdayNames()
{
    QStringList weekdays;
    for (int day : {7, 1, 2, 3, 4, 5, 6})
        weekdays.append(QLocale::c().standaloneDayName(day, QLocale::LongFormat));
    return weekdays;
}

// One scale for the whole dialog, large enough for every caption and list entry.
TwipsScale layoutScale(const QFont& font)
{
    TwipsScale t(font);
    for (const char* caption : {"&Once", "&Weekly", "&Daily", "&Hourly", "&Monthly"})
        t.fit<QRadioButton>(QString::fromLatin1(caption), 1050);
    t.fitCaption(QStringLiteral("Which Da&ys..."), 1440);
    t.fitCaption(QStringLiteral("Cancel"), 1260);
    t.fitList<QComboBox>(monthNames(), 1440);
    t.fitList<QComboBox>({QStringLiteral("31")}, 690);
    t.fitList<QComboBox>({QStringLiteral("2000")}, 915);
    t.fitList<QComboBox>(weekdayNames(), 1695);
    // The label widths are the room up to the next widget: "on" starts at 60 and the month list at
    // 375, which leaves 315. These figures have to follow the positions used in buildStartFrame.
    t.fit<QLabel>(QStringLiteral("on"), 375 - 60);
    t.fit<QLabel>(QStringLiteral("every"), 570 - 60);
    t.fit<QLabel>(QStringLiteral("on the"), 645 - 60);
    t.fit<QLabel>(QStringLiteral("day of the month"), 3930 - 1440);
    t.fit<QLabel>(QStringLiteral("minutes after the hour"), 3930 - 60);
    t.fitCaption(QStringLiteral("00:00 AM"), 1080, 6);
    return t;
}

} // namespace

ScheduleMemory& frmAlarmTime::memory()
{
    // Built on the first call with PreviousRunOption 0, so the first dialog behaves as if Once had
    // been selected before it.
    static ScheduleMemory kept;
    return kept;
}

void frmAlarmTime::resetMemory()
{
    memory() = ScheduleMemory();
}

frmAlarmTime::frmAlarmTime(const Schedule& schedule, const Clock& clock, QWidget* parent)
    : QDialog(parent), m_schedule(schedule), m_clock(clock)
{
    setObjectName(QStringLiteral("frmAlarmTime"));
    returnFocusToOpeners();
    // No close box: the dialog closes through OK or Cancel only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    const TwipsScale t = layoutScale(font());

    // Both frames must exist before showSchedule runs, since it reaches the options, panels, lists
    // and text box through the members set here.
    buildRunFrame();
    buildStartFrame();

    const std::array<QString, 2> captions{QStringLiteral("OK"), QStringLiteral("Cancel")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(captions[std::size_t(i)], this);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(i));
        t.place(button, 5790, i == 0 ? 180 : 645, 1260, 345);
        connect(button, &QPushButton::clicked, this, [this, i] { dialogButtonClicked(i); });
        // OK takes the Enter key. Push buttons in a dialog are auto-default in Qt, so without the
        // other branch a focused Cancel would take Enter instead.
        if (i == 0)
            button->setDefault(true);
        else
            button->setAutoDefault(false);
    }
    setFixedSize(t.px(7215), t.px(2580));

    showSchedule();
}

void frmAlarmTime::buildRunFrame()
{
    const TwipsScale t = layoutScale(font());
    auto* frame = new QGroupBox(QStringLiteral("Run"), this);
    frame->setObjectName(QStringLiteral("Frame1(0)"));
    t.place(frame, 135, 105, 5445, 1245);

    struct OptionPlace
    {
        int index;
        const char* caption;
        int left;
        int top;
    };
    // In reading order; the indexes are the Frequency codes.
    constexpr std::array<OptionPlace, 5> places{{{option(Frequency::Once), "&Once", 255, 360},
                                                 {option(Frequency::Weekly), "&Weekly", 1605, 360},
                                                 {option(Frequency::Daily), "&Daily", 2970, 360},
                                                 {option(Frequency::Hourly), "&Hourly", 255, 780},
                                                 {option(Frequency::Monthly), "&Monthly", 1605, 780}}};
    m_runGroup = new QButtonGroup(this);
    for (const OptionPlace& place : places) {
        // Within this loop the name option means the button and hides the function option, so the
        // code has to come from place.index.
        auto* option = new QRadioButton(QString::fromLatin1(place.caption), frame);
        option->setObjectName(QStringLiteral("Option1(%1)").arg(place.index));
        t.place(option, place.left, place.top, 1050, 0);
        // The Frequency code is the button's id in the group, so checkedId can be cast straight
        // back to a Frequency on OK.
        m_runGroup->addButton(option, place.index);
        m_runOptions[std::size_t(place.index)] = option;
    }
    // Checked before the signal is connected; otherwise runOptionChosen could run while the panels
    // and the text box are still null.
    m_runOptions[option(Frequency::Once)]->setChecked(true);
    // A change of option toggles two buttons, the old one off and the new one on. Only the second
    // counts, or the text box would be converted for the wrong option.
    connect(m_runGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_loading)
            runOptionChosen(id);
    });

    m_whichDaysButton = new QPushButton(QStringLiteral("Which Da&ys..."), frame);
    m_whichDaysButton->setObjectName(QStringLiteral("Command2"));
    m_whichDaysButton->setAutoDefault(false);
    m_whichDaysButton->setEnabled(false);
    t.place(m_whichDaysButton, 3810, 300, 1440, 345);
    connect(m_whichDaysButton, &QPushButton::clicked, this, [this] {
        // Where the keyboard returns when the days-of-week dialog closes.
        m_whichDaysButton->setFocus(Qt::OtherFocusReason);
        chooseDays();
    });
}

void frmAlarmTime::buildStartFrame()
{
    const TwipsScale t = layoutScale(font());
    auto* frame = new QGroupBox(QStringLiteral("Start at"), this);
    frame->setObjectName(QStringLiteral("Frame1(1)"));
    t.place(frame, 135, 1470, 5445, 915);

    m_timeText = new QLineEdit(kDesignTime, frame);
    m_timeText->setObjectName(QStringLiteral("Text1"));
    m_timeText->setAccessibleName(kTimeOfDayName);
    // A large font may need more than the 315 twips planned, so the taller of the two heights
    // wins.
    const int textHeight = std::max(t.px(315), m_timeText->sizeHint().height());
    m_timeText->setGeometry(t.px(255), t.px(330), t.px(1080), textHeight);
    const int rowCentre = m_timeText->geometry().center().y();

    for (int n = 0; n < 5; ++n) {
        auto* panel = new QWidget(frame);
        panel->setObjectName(QStringLiteral("TabDialog(%1)").arg(n));
        // The five panels lie almost exactly on top of one another; runOptionChosen keeps one of
        // them visible.
        t.place(panel, n == option(Frequency::Once) ? 1395 : 1380, n == option(Frequency::Daily) ? 150 : 165,
                3930, 675);
        m_runPanels[std::size_t(n)] = panel;
    }
    // Every list and label of a panel sits on the row of the text box.
    const auto onRow = [&](QWidget* widget, QWidget* panel, int left, int width) {
        const QSize hint = widget->sizeHint();
        // rowCentre is measured in the frame but the widget is placed in its panel, so the panel's
        // own offset comes off. With a centre of 30, a panel at 11 and a height of 20, the top is
        // 30 - 11 - 10 = 9. A width of 0 means the widget's natural width.
        const int top = rowCentre - panel->y() - hint.height() / 2;
        widget->setGeometry(t.px(left), top, width > 0 ? t.px(width) : hint.width(), hint.height());
    };

    QWidget* once = m_runPanels[option(Frequency::Once)];
    onRow(makeLabel(once, QStringLiteral("Label1(0)"), QStringLiteral("on")), once, 60, 0);
    m_dateLists[0] = makeList(once, 0, monthNames());
    setSpokenName(m_dateLists[0], QStringLiteral("Month"));
    onRow(m_dateLists[0], once, 375, 1440);
    m_dateLists[1] = makeList(once, 1, numbers(1, 31));
    setSpokenName(m_dateLists[1], QStringLiteral("Day"));
    onRow(m_dateLists[1], once, 2015, 690);
    const int year = m_clock.now().date().year();
    // Entry i stands for the current year plus i; showSchedule and the OK handling convert by that
    // rule.
    m_dateLists[2] = makeList(once, 2, numbers(year, year + kYearCount - 1));
    setSpokenName(m_dateLists[2], QStringLiteral("Year"));
    onRow(m_dateLists[2], once, 2895, 915);

    QWidget* hourly = m_runPanels[option(Frequency::Hourly)];
    onRow(makeLabel(hourly, QStringLiteral("Label1(1)"), QStringLiteral("minutes after the hour")), hourly,
          60, 0);

    // The day list as codes, never shown and never read out.
    m_dayListLabel = makeLabel(new UnspokenFields(m_runPanels[option(Frequency::Daily)]),
                               QStringLiteral("Label2"), kDesignDayList);
    // Hidden explicitly, the label stays hidden when its panel is shown. Its text is still the
    // working copy of the days, passed to and from the days-of-week dialog.
    m_dayListLabel->setVisible(false);

    QWidget* weekly = m_runPanels[option(Frequency::Weekly)];
    onRow(makeLabel(weekly, QStringLiteral("Label1(2)"), QStringLiteral("every")), weekly, 60, 0);
    m_dateLists[4] = makeList(weekly, 4, weekdayNames());
    setSpokenName(m_dateLists[4], QStringLiteral("Weekday"));
    onRow(m_dateLists[4], weekly, 570, 1695);

    QWidget* monthly = m_runPanels[option(Frequency::Monthly)];
    onRow(makeLabel(monthly, QStringLiteral("Label1(3)"), QStringLiteral("on the")), monthly, 60, 0);
    m_dateLists[3] = makeList(monthly, 3, numbers(1, 31));
    setSpokenName(m_dateLists[3], QStringLiteral("Day of the month"));
    onRow(m_dateLists[3], monthly, 645, 690);
    onRow(makeLabel(monthly, QStringLiteral("Label1(4)"), QStringLiteral("day of the month")), monthly, 1440,
          0);

    // Panel 0 stays visible to match the Once option checked in buildRunFrame.
    for (std::size_t n = 1; n < m_runPanels.size(); ++n)
        m_runPanels[n]->setVisible(false);
}

// The order matters: runOptionChosen may rewrite the text box from the remembered values, so the
// alarm's own time is put in after it.
void frmAlarmTime::showSchedule()
{
    const QDate today = m_clock.now().date();

    // The alarm's Run option, handled as a click on it would be.
    const int run = option(m_schedule.frequency.value_or(Frequency::Once));
    // The flag keeps the toggle from calling runOptionChosen a second time. The direct call below
    // is needed anyway, because Once is already checked and sends no signal.
    m_loading = true;
    m_runOptions[std::size_t(run)]->setChecked(true);
    m_loading = false;
    runOptionChosen(run);
    // The keyboard starts on the option the alarm has, which a screen reader then says is selected.
    m_runOptions[std::size_t(run)]->setFocus(Qt::OtherFocusReason);

    // The time (or the minutes) it runs at, and the days of a daily alarm.
    if (run == option(Frequency::Hourly)) {
        // Only the minute is shown: 10:25 gives 25. Without a time the box keeps the text it has.
        if (m_schedule.time)
            m_timeText->setText(QString::number(m_schedule.time->minute()));
    } else {
        // Only for Daily does the field other hold a day list; Hourly stores its minutes there and
        // Monthly its day number.
        if (run == option(Frequency::Daily))
            m_dayListLabel->setText(m_schedule.other);
        // As the alarm has it, unreadable text included.
        m_timeText->setText(scheduleTexts(m_schedule).time);
    }

    // The lists show the alarm's date; a date that cannot be read counts as today.
    const QDate date = m_schedule.date.value_or(today);
    // The lists of the hidden panels are set too, so that switching to another Run option starts
    // from the same date.
    m_dateLists[0]->setCurrentIndex(date.month() - 1);
    m_dateLists[1]->setCurrentIndex(date.day() - 1);
    m_dateLists[3]->setCurrentIndex(date.day() - 1);
    const int yearIndex = date.year() - today.year();
    // In 2026, an alarm of 2030 selects entry 4, while 2024 gives -2 and is shown as no selection.
    m_dateLists[2]->setCurrentIndex(yearIndex >= 0 && yearIndex < kYearCount ? yearIndex : -1);
    m_dateLists[4]->setCurrentIndex(weekdayIndex(date));
}

// Moves among the four options other than Hourly leave the text alone. Only entering or leaving
// Hourly exchanges it, judged by PreviousRunOption.
void frmAlarmTime::runOptionChosen(int index)
{
    ScheduleMemory& kept = memory();
    for (int n = 0; n < 5; ++n)
        m_runPanels[std::size_t(n)]->setVisible(n == index);
    m_runPanels[std::size_t(index)]->raise();
    m_whichDaysButton->setEnabled(index == option(Frequency::Daily));
    m_timeText->setAccessibleName(index == option(Frequency::Hourly) ? kMinutesName : kTimeOfDayName);

    // Entering Hourly: the time in the box is put aside and the last minutes appear, or 15 the
    // first time. If the time cannot be read, SavedTime becomes empty.
    if (index == option(Frequency::Hourly) && kept.PreviousRunOption != option(Frequency::Hourly)) {
        kept.SavedTime = timeInText(m_timeText->text());
        m_timeText->setText(kept.SavedMinutes.isEmpty() ? QStringLiteral("15") : kept.SavedMinutes);
    }
    // Leaving Hourly: a box with 20 is remembered as "20" and the time put aside returns, or the
    // present time when there is none.
    if (index != option(Frequency::Hourly) && kept.PreviousRunOption == option(Frequency::Hourly)) {
        kept.SavedMinutes = QString::number(minutesInText(m_timeText->text()));
        m_timeText->setText(mediumTime(kept.SavedTime.value_or(m_clock.now().time())));
    }
    // Set last, since both tests above need the option before this one. The next dialog opened
    // compares against it as well.
    kept.PreviousRunOption = index;
}

void frmAlarmTime::chooseDays()
{
    const QPointer<frmWhichDays> days = new frmWhichDays(this);
    // The days-of-week dialog has its fixed size from its constructor, so it can be centred before
    // it is shown. A dialog 400 wide at x = 100 puts one 300 wide at x = 150.
    const QRect dialog = frameGeometry();
    days->move(dialog.x() + (dialog.width() - days->width()) / 2,
               dialog.y() + (dialog.height() - days->height()) / 2);
    days->setDayList(m_dayListLabel->text());
    days->setWindowModality(Qt::WindowModal);
    // exec runs its own event loop, in which either dialog may be destroyed. The QPointer then
    // turns null, and no member may be used before it is checked.
    const int result = days->exec();
    // Closing this dialog meanwhile takes the days-of-week dialog with it.
    if (!days)
        return;
    if (result == QDialog::Accepted)
        m_dayListLabel->setText(days->dayList());
    // Deleted here, after the list has been read; as a child it would otherwise stay until this
    // dialog goes, one more for each opening.
    delete days.data();
}

void frmAlarmTime::dialogButtonClicked(int index)
{
    // Cancel leaves before m_schedule is touched, so schedule() still gives the one passed in.
    if (index == 1) {
        reject();
        return;
    }
    // The clock is read once, so that the date and time stored come from the same moment.
    const QDateTime now = m_clock.now();
    const QDate today = now.date();
    const int run = m_runGroup->checkedId() >= 0 ? m_runGroup->checkedId() : option(Frequency::Once);
    m_schedule.setFrequency(static_cast<Frequency>(run));

    int minutes = 0;
    if (run == option(Frequency::Hourly)) {
        minutes = minutesInText(m_timeText->text());
        // The cleaned number goes back into the box because the Hourly case below copies the box's
        // text into other.
        m_timeText->setText(QString::number(minutes));
    } else {
        // To the minute, as the box shows it.
        const QTime time = timeInText(m_timeText->text()).value_or(now.time());
        m_timeText->setText(mediumTime(time));
        m_schedule.setTime(QTime(time.hour(), time.minute()));
    }

    switch (run) {
    case option(Frequency::Once): {
        // With no year selected (the alarm's year lay outside the list) the current year is used.
        const int yearIndex = m_dateLists[2]->currentIndex();
        const int year = today.year() + std::max(yearIndex, 0);
        // A day the month lacks carries over: February 30, 2026 is stored as March 2.
        m_schedule.setDate(
            calendarDate(year, m_dateLists[0]->currentIndex() + 1, m_dateLists[1]->currentIndex() + 1));
        break;
    }
    case option(Frequency::Hourly):
        m_schedule.setDate(today);
        // The minutes count from the start of the current hour: at 14:50, 15 gives 14:15 and 75
        // gives 15:15.
        m_schedule.setTime(QTime(now.time().hour(), 0).addSecs(qint64(minutes) * 60));
        m_schedule.other = m_timeText->text();
        break;
    case option(Frequency::Daily):
        m_schedule.setDate(today);
        m_schedule.other = m_dayListLabel->text();
        break;
    case option(Frequency::Weekly): {
        const int chosen =
            m_dateLists[4]->currentIndex() >= 0 ? m_dateLists[4]->currentIndex() : weekdayIndex(today);
        // The search starts yesterday and goes back at most seven days, so the stored date is
        // before today. On a Wednesday, Tuesday gives yesterday and Wednesday gives the one a week
        // ago.
        QDate date = today.addDays(-1);
        while (weekdayIndex(date) != chosen)
            date = date.addDays(-1);
        m_schedule.setDate(date);
        break;
    }
    case option(Frequency::Monthly): {
        const int day = std::max(m_dateLists[3]->currentIndex(), 0) + 1;
        m_schedule.setDate(calendarDate(today.year(), today.month(), day));
        // The chosen number is kept as it is, even where the date above has carried into the next
        // month: in April, 31 stores May 1 and "31".
        m_schedule.other = QString::number(day);
        break;
    }
    default:
        break;
    }
    accept();
}

void frmAlarmTime::reject()
{
    QDialog::reject();
}
