#include "RescheduleMemory.h"

#include <algorithm>

namespace {

// Looks kept for a clock that is set back a little (an alarm's minute, a small correction).
constexpr qint64 kLookSpanMs = 10 * 60 * 1000;
// Rows and groups kept as left at most: a few megabytes on the largest files, enough for the rows an
// hour moves on at a million rows (every hourly alarm).
constexpr qsizetype kMostLeftRows = 250000;
constexpr std::size_t kMostLeftGroups = 2048;

} // namespace

RescheduleRead chooseRead(const RescheduleFacts& facts)
{
    if (!facts.remembered || !facts.fileAsLeft || !facts.zoneAsLeft || facts.beforeFloor)
        return RescheduleRead::Everything;
    // The rule counts from the present, so rows moved on by a later present may move back.
    if (facts.clockBack)
        return RescheduleRead::LookedAgain;
    if (!facts.boundMoved)
        return RescheduleRead::Nothing;
    return facts.rowsLeft ? RescheduleRead::PassedFromIndex : RescheduleRead::Passed;
}

RescheduleFacts RescheduleMemory::facts(const FileStamp& stamp, const QByteArray& zone,
                                        const QDateTime& present,
                                        const std::pair<QString, QString>& bound) const
{
    RescheduleFacts facts;
    facts.remembered = m_valid;
    facts.fileAsLeft = stamp == m_file;
    facts.zoneAsLeft = zone == m_zone;
    facts.beforeFloor = present < m_floor;
    facts.clockBack = present < m_lastNow;
    facts.boundMoved = bound > std::pair(m_boundDate, m_boundTime);
    facts.rowsLeft = !m_leftRows.isEmpty();
    return facts;
}

void RescheduleMemory::forgetRows(const QDateTime& present)
{
    m_looks.clear();
    m_watched.clear();
    m_unreadable.clear();
    m_leftGroups.clear();
    m_leftRows.clear();
    m_floor = present;
}

void RescheduleMemory::watch(qint64 id, Recheck recheck)
{
    if (recheck == Recheck::WhenPast)
        m_watched.remove(id);
    else
        m_watched.insert(id, recheck);
}

void RescheduleMemory::unwatch(qint64 id)
{
    if (!m_watched.isEmpty())
        m_watched.remove(id);
}

std::vector<qint64> RescheduleMemory::dueForRecheck(bool hourMoved, bool monthMoved) const
{
    std::vector<qint64> due;
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it) {
        if (*it == Recheck::EveryCall || (*it == Recheck::HourChange && hourMoved) ||
            (*it == Recheck::MonthChange && monthMoved))
            due.push_back(it.key());
    }
    // In the table's order, as the rows would be met reading it.
    std::sort(due.begin(), due.end());
    return due;
}

QList<qint64> RescheduleMemory::takeLooksAfter(const QDateTime& present)
{
    QList<qint64> ids;
    while (!m_looks.isEmpty() && m_looks.last().now > present)
        ids += m_looks.takeLast().ids;
    return ids;
}

std::optional<quint32> RescheduleMemory::leftGroupOf(qint64 id) const
{
    const auto left = m_leftRows.constFind(id);
    if (left == m_leftRows.cend())
        return std::nullopt;
    return *left;
}

std::optional<LeftTexts> RescheduleMemory::leftTexts(std::optional<quint32> group) const
{
    if (!group)
        return std::nullopt;
    return LeftTexts{m_leftGroups[*group].date, m_leftGroups[*group].time};
}

std::optional<quint32> RescheduleMemory::addLeftGroup(const AlarmRow& fields)
{
    if (!heldAsText(fields.date) || !heldAsText(fields.time) || m_leftGroups.size() >= kMostLeftGroups)
        return std::nullopt;
    m_leftGroups.push_back({fields, fields.date.toString().toUtf8(), fields.time.toString().toUtf8()});
    return quint32(m_leftGroups.size() - 1);
}

void RescheduleMemory::keepLeft(qint64 id, quint32 group)
{
    if (const auto left = m_leftRows.find(id); left != m_leftRows.end())
        *left = group;
    else if (m_leftRows.size() < kMostLeftRows)
        m_leftRows.insert(id, group);
}

void RescheduleMemory::forgetLeft(qint64 id)
{
    if (!m_leftRows.isEmpty())
        m_leftRows.remove(id);
}

void RescheduleMemory::remember(const FileStamp& stamp, bool wrote, const QByteArray& zone,
                                const QDateTime& present, const std::pair<QString, QString>& bound,
                                QList<qint64> looked, bool everything)
{
    // A commit that wrote moves the counter on by one; any other step is someone else's.
    m_file = stamp;
    if (wrote)
        ++m_file.changeCounter;
    m_zone = zone;
    m_lastNow = present;
    m_boundDate = bound.first;
    m_boundTime = bound.second;
    // A call that read everything starts the floor at its present: a clock set back before it reads
    // everything again, so the rows it looked at are never looked at again through the log.
    if (!everything && !looked.isEmpty())
        m_looks.append(Look{present, std::move(looked)});
    while (!m_looks.isEmpty() && m_looks.first().now.msecsTo(present) > kLookSpanMs) {
        m_floor = std::max(m_floor, m_looks.first().now);
        m_looks.removeFirst();
    }
    m_valid = stamp.valid;
    // Each call leaves its rows in groups of its own; those no row is left in any more go.
    if (m_leftGroups.size() > kMostLeftGroups / 2) {
        std::vector<qint64> moved(m_leftGroups.size(), -1);
        std::vector<LeftGroup> kept;
        for (auto it = m_leftRows.begin(); it != m_leftRows.end(); ++it) {
            qint64& to = moved[*it];
            if (to < 0) {
                to = qint64(kept.size());
                kept.push_back(std::move(m_leftGroups[*it]));
            }
            *it = quint32(to);
        }
        m_leftGroups = std::move(kept);
    }
}
