#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

// The rules by which a clock tick decides, kept apart from the tick so that the tick source can ask
// when the next decision can differ, and so that each rule can be checked on its own.
namespace TickRule {

// What the quiet-period step does with the interval at a time of day.
enum class QuietStep {
    Restore, // outside the period: the interval from the settings is in force
    Silence, // inside the period: no interval announcements
    Keep,    // before the start of a period that lies within one day: the interval stays as it is
};

// The quiet period from start to stop. When the start lies after the stop the period runs from the
// start to midnight and from midnight to the stop; start equal to stop is no period.
QuietStep quietStep(const QTime& now, const QTime& start, const QTime& stop);

// The start of the minute that holds moment (its seconds and milliseconds dropped).
QDateTime minuteOf(const QDateTime& moment);

// Whether an alarm at moment alarm is due at a tick at now: its minute is now's or already behind.
// An alarm whose minute passed unseen (the program stopped, suspended, starved, or the clock
// jumped forward) is therefore due at the first tick after it, late.
bool alarmDue(const QDateTime& alarm, const QDateTime& now);

// The first moment after now at which a tick can decide differently from a tick at now, so the tick
// source may sleep until then: the next minute boundary, the next of the quiet period's ends, and
// the minute of a pending alarm. A pending alarm that is already due gives now itself: tick at once.
// pendingAlarm is invalid when no alarm waits.
QDateTime nextChange(const QDateTime& now, const QList<QTime>& quietEnds, const QDateTime& pendingAlarm);

} // namespace TickRule
