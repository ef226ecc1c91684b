#pragma once

#include "alarms/core/AlarmDatabase.h"

#include <QDateTime>
#include <QList>
#include <QTime>

// What the alarm run's tests and the tick's share: moments of the test month, March 2026, the
// minutes a list of moments falls in, and alarms named after their actions.
inline QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

inline QList<QTime> times(const QList<QDateTime>& moments)
{
    QList<QTime> result;
    for (const QDateTime& m : moments)
        result.append(QTime(m.time().hour(), m.time().minute()));
    return result;
}

// An alarm whose actions are named after it: "m" a message, "s" a sound, "p" a program.
inline AlarmRow alarmWith(const QString& description, const QDateTime& moment, const QString& actions,
                          int frequency = 0, const QString& other = QStringLiteral("1,1,1,1,1,1,1,"))
{
    AlarmRow row;
    row.description = description;
    row.frequency = frequency;
    row.date = moment.date().toString(Qt::ISODate);
    row.time = moment.time().toString(QStringLiteral("HH:mm:ss"));
    row.other = other;
    if (actions.contains(QLatin1Char('m')))
        row.message = description + QStringLiteral(" text");
    if (actions.contains(QLatin1Char('s')))
        row.sound = QStringLiteral("/sounds/") + description + QStringLiteral(".wav");
    if (actions.contains(QLatin1Char('p')))
        row.program = QStringLiteral("/opt/") + description;
    return row;
}
