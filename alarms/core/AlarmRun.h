#pragma once

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"

#include <QDateTime>
#include <QSet>

#include <functional>
#include <utility>

class Clock;
class MessageBoxes;

// The running program's side of the alarms, stepped at each tick: which alarm is due or late, the
// ones carried out (so a clock set back carries nothing out twice), the time spoken once before
// the alarms of one minute, and a failing alarm file (after a minute of failures one box says so).
// It drives the scheduler; whoever ticks it only speaks the time when asked.
class AlarmRun
{
public:
    AlarmRun(AlarmScheduler& scheduler, const Clock& clock, MessageBoxes& boxes);

    // Speaks the time before an alarm is carried out. May open a box (and run ticks meanwhile).
    std::function<void()> speakTime;
    // Whether the time has already been spoken in the minute of the given moment (at an interval
    // boundary), so an alarm of that minute does not say it again. Unset: never.
    std::function<bool(const QDateTime&)> timeSpokenIn;

    // What a step did.
    enum class Step {
        Idle,       // no alarm due (or none ahead)
        Inside,     // a tick inside an alarm being carried out (its box is open): nothing done
        Ending,     // the program is ending: no alarm starts
        Waiting,    // the alarm file failed: the due alarm stays due and is tried again
        PassedOver, // the due alarm had been carried out already: the next one was found
        CarriedOut, // the due alarm was carried out and the next one found
    };
    // One tick's look at the alarms at now (the clock's reading at the start of the tick): finds the
    // next alarm anew after the clock was set back, and carries out the due one, late if need be.
    // Nested steps (ticks inside the alarm's box) leave the alarms alone.
    Step step(const QDateTime& now);

    // The first moment after now at which step can act: now itself when an alarm is due or must be
    // found anew, the start of the next alarm's minute otherwise; invalid while an alarm is being
    // carried out (it finds its successor itself) or when none lies ahead.
    QDateTime nextChange(const QDateTime& now) const;

    // Whether an alarm is being carried out (its sound, box or program is under way).
    bool carryingOut() const { return m_carryingOut; }

    // The start of the minute that holds moment (its seconds and milliseconds dropped).
    static QDateTime minuteOf(const QDateTime& moment);
    // Whether an alarm at moment alarm is due at now: its minute is now's or already behind, so an
    // alarm whose minute passed unseen (stopped, suspended, the clock set forward) is due late.
    static bool due(const QDateTime& alarm, const QDateTime& now);

private:
    void noteAlarmFile(const DbStatus& status, const QDateTime& now);
    void forgetOldMinutes(const QDateTime& now);

    AlarmScheduler& m_scheduler;
    const Clock& m_clock;
    MessageBoxes& m_boxes;
    // m_carriedOutAlarm (the row m_carriedOutId) has been carried out; never holds once the next
    // alarm is another one.
    bool m_alarmCarriedOut = false;
    NextAlarm m_carriedOutAlarm;
    qint64 m_carriedOutId = 0;
    // The alarm whose time has been spoken, so a retried alarm is not announced at every try.
    NextAlarm m_spokenFor;
    qint64 m_spokenForId = 0;
    // The minute whose time an alarm last spoke: the next alarm of that minute does not say it again.
    QDateTime m_alarmSpokeMinute;
    // The alarms carried out in the last two days, each as its minute and its row's ID, so that a
    // clock set back carries out nothing twice.
    QSet<std::pair<qint64, qint64>> m_carriedOutMinutes;
    QDateTime m_lastStep;
    bool m_carryingOut = false;
    bool m_findAnew = false;
    // A failing alarm file: the failure, since when, and whether the user has been told.
    DbStatus m_fileFailure = DbStatus::success();
    QDateTime m_fileFailingSince;
    bool m_fileFailureShown = false;
};
