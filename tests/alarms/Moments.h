#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

// Moments of the test month, March 2026, and the minutes a list of moments falls in.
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
