#pragma once

#include "alarms/core/AlarmDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <optional>

class ClipPlayer;
class Clock;
class MessageBoxes;
class RescheduleMemory;
class RescheduleTransaction;
class Shell;

// The alarm that is due next. A null NextAlarmDate is the zero date: no alarm ahead (or none found
// yet), never today. Times are local wall-clock times of day.
struct NextAlarm
{
    QString NextAlarmDescription;
    QDate NextAlarmDate;
    QTime NextAlarmTime{0, 0};
};

// The file and parameters an alarm's Program text is opened with: the text between the first two
// double quotes and the trimmed rest after them, or the whole text with no parameters.
struct ProgramLaunch
{
    QString file;
    QString parameters;
};
ProgramLaunch splitProgramText(const QString& program);

// New Date (and, for hourly alarms, Time) texts of a row.
struct RescheduledRow
{
    QString date;
    std::optional<QString> time;
};
// Moves a recurring row on to its next run that is not before now(), which is read afresh at each
// comparison. Empty when the row stays as it is: once-only, already ahead (weekly), or a row that
// cannot be used (unreadable fields, an Other number outside 16 bits, a day list with every day off).
// Moments are read through local, whose remembered offsets it shares; without it, afresh.
std::optional<RescheduledRow> rescheduleRow(const AlarmRow& row, const std::function<QDateTime()>& now);
std::optional<RescheduledRow> rescheduleRow(const AlarmRow& row, const std::function<QDateTime()>& now,
                                            LocalTime& local);

// When a row, as the rule has just left it, must be looked at again. The rule gives a WhenPast row
// the same Date and Time at every moment until that moment has passed, so it is read only then;
// the others can be moved on earlier and are kept in memory and looked at again as the present
// moves on (a change of the file by anyone else, or a clock set back far, has every row read anew).
enum class Recheck {
    WhenPast,      // weekly, daily, once-only, unusable rows; hourly at its minute; monthly days 1..28
    HourChange,    // hourly whose minutes lie outside 0..59 or whose Time is not at its minute
    MonthChange,   // monthly whose day lies outside 1..28 (the month's length moves it)
    EveryCall,     // a usable Date or Time held as something other than text, outside the file's order
};
Recheck recheckOf(const AlarmRow& row);

// The Date and Time a call left in a row it read (written, or found already so), kept for the next
// call of the same run.
struct LeftTexts
{
    QByteArrayView date;
    QByteArrayView time;
};
// Whether a row the (Date, Time) index names is as a call of this run left it, so that what the rule
// reads of it (its Frequency and Other besides) is what that call saw, without reading the table.
// It is while the file is as the run left it (no one else has written since; the scheduler itself
// writes only Date and Time) and the row holds byte for byte the texts left in it, stored as text.
bool rowIsAsLeft(bool fileAsLeft, const std::optional<LeftTexts>& left, bool dateIsText, QByteArrayView date,
                 bool timeIsText, QByteArrayView time);

// Where a row at moment with ID id stands in the order alarms run against the alarm at due with ID
// dueId: by moment, and rows of one moment by ID.
enum class RunOrder { Before, Same, After };
RunOrder runOrder(const QDateTime& moment, qint64 id, const QDateTime& due, qint64 dueId);

// What FireDueAlarm did.
struct FiredAlarm
{
    // Whether the due alarm could be read (and, when it is still in the file, was carried out); when
    // false nothing was carried out and the alarm is still due.
    bool dueRead = false;
    // Reading the due alarm and finding the next one after it.
    DbStatus status = DbStatus::success();
    bool ok() const { return status.ok(); }
};

// Keeps track of the next alarm and carries alarms out: RescheduleAlarms, FindNextAlarm and
// FireDueAlarm over the alarm file, each on a connection of its own. A failing database operation
// is returned, never hidden, so start-up can stop with its message.
class AlarmScheduler
{
public:
    AlarmScheduler(const AlarmDatabase& database, const Clock& clock, ClipPlayer& player, MessageBoxes& boxes,
                   Shell& shell);

    // Told of NextAlarm each time FindNextAlarm or FireDueAlarm has settled it ("none" when no alarm
    // lies ahead); not called while the file holds no alarm at all.
    std::function<void(const NextAlarm&)> nextAlarmChanged;

    const NextAlarm& nextAlarm() const { return m_next; }
    // The ID of the row NextAlarm names: alarms of one minute are told apart by it. 0 when none.
    qint64 nextAlarmId() const { return m_nextId; }
    // NextAlarmDate at NextAlarmTime as a local moment; invalid for the zero date.
    QDateTime nextAlarmMoment() const;

    // Moves every recurring alarm on to its next run that is not in the past, in one transaction:
    // on failure nothing is written.
    DbStatus RescheduleAlarms();
    // Whether the last RescheduleAlarms that reached the file could not change it.
    bool writesFailing() const { return m_writesFailing; }
    // Reschedules, then puts the first alarm not in the past into NextAlarm and announces it.
    DbStatus FindNextAlarm();
    // Carries out the alarm NextAlarm names (sound, then message, then program), then finds the
    // next alarm after it (see PassOverDueAlarm).
    FiredAlarm FireDueAlarm();
    // Finds the alarm after NextAlarm without carrying NextAlarm out, as at the end of FireDueAlarm.
    // Alarms run in the order of their moments, those of one moment in the order of their IDs: the
    // next one of the same minute, or one whose minute has passed since (the program was stopped,
    // or busy with this alarm), becomes next as it stands in the table, to be carried out in turn,
    // late if need be. Only when none is left behind does FindNextAlarm reschedule the table (each
    // recurring alarm then moves on once), with every alarm of the last minute counted as past.
    DbStatus PassOverDueAlarm();
    // The program is ending: what is left of the alarm being carried out is not done.
    void endRun() { m_ending = true; }
    // Whether the program is ending (endRun, or endRequested said so): no action of an alarm runs.
    bool ending() const;
    // Asked before each action of an alarm: true once an end of the program has been asked for,
    // even before the event loop has come round to ending it.
    std::function<bool()> endRequested;

private:
    QDateTime presentMoment() const;
    DbStatus reschedule(RescheduleTransaction& transaction);
    void runProgram(const QString& program);
    void announceNextAlarm() const;

    const AlarmDatabase& m_database;
    const Clock& m_clock;
    ClipPlayer& m_player;
    MessageBoxes& m_boxes;
    Shell& m_shell;
    NextAlarm m_next;
    qint64 m_nextId = 0;
    std::optional<QDateTime> m_notBefore;
    mutable bool m_ending = false;
    bool m_writesFailing = false;
    // What RescheduleAlarms and FindNextAlarm know of the file from their earlier calls in this run.
    std::shared_ptr<RescheduleMemory> m_memory;
    // The offsets of the days this run has read moments on; forgotten at each reschedule, so that
    // a change of the system's time zone counts from the next one.
    mutable LocalTime m_localTime;
};

// The next alarm as scripts read it (tellora --next-alarm, the D-Bus property NextAlarm): the
// description, a tab and the moment in ISO 8601 with its offset (isoMoment); empty when the moment
// is invalid (no alarm ahead).
QString nextAlarmText(const QString& description, const QDateTime& moment);
