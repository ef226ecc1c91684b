#include "TickRule.h"

#include "alarms/core/AlarmRun.h"

namespace TickRule {

QuietStep quietStep(const QTime& now, const QTime& start, const QTime& stop)
{
    if (stop < start)
        return now >= start || now < stop ? QuietStep::Silence : QuietStep::Restore;
    if (now >= stop)
        return QuietStep::Restore;
    if (now >= start)
        return QuietStep::Silence;
    return QuietStep::Keep;
}

// The alarm run's own rules, so that the tick wakes by the rule the run acts on.
QDateTime minuteOf(const QDateTime& moment)
{
    return AlarmRun::minuteOf(moment);
}

bool alarmDue(const QDateTime& alarm, const QDateTime& now)
{
    return AlarmRun::due(alarm, now);
}

QDateTime nextChange(const QDateTime& now, const QList<QTime>& quietEnds, const QDateTime& pendingAlarm)
{
    if (pendingAlarm.isValid() && alarmDue(pendingAlarm, now))
        return now;
    QDateTime next = minuteOf(now).addSecs(60);
    if (pendingAlarm.isValid())
        next = std::min(next, minuteOf(pendingAlarm));
    const qint64 msOfDay = now.time().msecsSinceStartOfDay();
    for (const QTime& end : quietEnds) {
        if (!end.isValid())
            continue;
        // Counted on the clock's time of day; an end just reached comes again tomorrow.
        qint64 until = end.msecsSinceStartOfDay() - msOfDay;
        if (until <= 0)
            until += 24LL * 3600 * 1000;
        next = std::min(next, now.addMSecs(until));
    }
    return next;
}

} // namespace TickRule
