#include "LocalTime.h"

namespace {

// date at time read on the local wall clock, earliest occurrence; empty when that reading never
// occurs (inside a spring gap).
std::optional<QDateTime> firstOccurrence(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid() || local.date() != date || local.time() != time)
        return std::nullopt;
    // Qt may pick the later of two readings in an overlap; a larger offset shortly before means an
    // earlier instant with the same reading may exist.
    const int offset = local.offsetFromUtc();
    const int offsetBefore = local.addSecs(-12 * 3600).offsetFromUtc();
    if (offsetBefore > offset) {
        const QDateTime earlier = local.addSecs(qint64(offset) - offsetBefore);
        if (earlier.date() == date && earlier.time() == time)
            return earlier;
    }
    return local;
}

constexpr int kUnsteady = 1 << 30;

} // namespace

std::optional<int> LocalTime::steadyOffset(const QDate& date)
{
    const auto found = m_steadyOffsets.constFind(date.toJulianDay());
    if (found != m_steadyOffsets.constEnd())
        return *found < kUnsteady ? std::optional<int>(*found) : std::nullopt;
    const int before = QDateTime(date.addDays(-1), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
    const int after = QDateTime(date.addDays(1), QTime(12, 0), Qt::LocalTime).offsetFromUtc();
    if (m_steadyOffsets.size() > 4096)
        m_steadyOffsets.clear();
    m_steadyOffsets.insert(date.toJulianDay(), before == after ? before : kUnsteady);
    return before == after ? std::optional<int>(before) : std::nullopt;
}

QDateTime LocalTime::moment(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    if (const auto offset = steadyOffset(date))
        return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
    if (const auto moment = firstOccurrence(date, time))
        return *moment;
    // In a gap: the first whole minute after it. Gaps last at most a few hours.
    const QDateTime wall(date, QTime(time.hour(), time.minute()), Qt::UTC);
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime step = wall.addSecs(60 * minutes);
        if (const auto moment = firstOccurrence(step.date(), step.time()))
            return *moment;
    }
    return {};
}

QDateTime localMoment(const QDate& date, const QTime& time)
{
    LocalTime local;
    return local.moment(date, time);
}
