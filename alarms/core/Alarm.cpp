/*
 * Turns a stored row into an Alarm: null text becomes empty, scheduleOfRow decodes the schedule.
 */
#include "Alarm.h"

namespace {

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

Alarm alarmOfRow(const AlarmRow& row)
{
    return Alarm{row.id, textOf(row.description), textOf(row.message), textOf(row.sound), textOf(row.program),
                 scheduleOfRow(row)};
}
