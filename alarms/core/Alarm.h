#pragma once

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/Schedule.h"

#include <QString>

// One alarm as the program uses it, decoded from its stored row. A text field that is null reads
// as the empty text; any other value (a number, a blob in a hand-edited file) as its text.
struct Alarm
{
    qint64 id = 0;
    QString description;
    QString message;
    QString sound;
    QString program;
    Schedule schedule;

    // An action counts when its text is not empty.
    bool hasMessage() const { return !message.isEmpty(); }
    bool hasSound() const { return !sound.isEmpty(); }
    bool hasProgram() const { return !program.isEmpty(); }

    bool operator==(const Alarm&) const = default;
};

Alarm alarmOfRow(const AlarmRow& row);
