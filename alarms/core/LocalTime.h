#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>

#include <optional>

// Local wall-clock readings as moments. It remembers the offsets of the days it has seen, so that a
// moment on a day without a change of offset needs no conversion through the C library; its owner
// forgets them whenever the system's time zone may have changed since (the scheduler does so at the
// start of each operation).
class LocalTime
{
public:
    // The local moment of date at time. A time that does not exist that day (the spring gap) gives
    // the first valid minute after the gap; a time that occurs twice (the autumn overlap) gives the
    // first occurrence. Invalid only when the date or time is.
    // Moments on days without a change of offset may come back with a fixed UTC offset instead of
    // Qt::LocalTime; they compare, and give date() and time(), the same.
    QDateTime moment(const QDate& date, const QTime& time);
    void forgetOffsets() { m_steadyOffsets.clear(); }

private:
    std::optional<int> steadyOffset(const QDate& date);

    // Offsets of days with no change of offset from the noon before to the noon after, by Julian
    // day; days with a change are kept as kUnsteady.
    QHash<qint64, int> m_steadyOffsets;
};

// LocalTime::moment with nothing remembered, for callers outside the scheduler's operations.
QDateTime localMoment(const QDate& date, const QTime& time);
