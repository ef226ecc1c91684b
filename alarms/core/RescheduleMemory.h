#pragma once

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// What a reschedule reads of the file.
enum class RescheduleRead {
    Everything,      // every row the rule may move
    LookedAgain,     // the clock went back a little: the rows the later calls looked at
    Passed,          // the rows whose moment has passed since the last call, read whole
    PassedFromIndex, // the same rows from the index; only those not as a call left them read whole
    Nothing,         // nothing has passed since the last call
};

// What a call knows when it chooses its read.
struct RescheduleFacts
{
    bool remembered = false;  // an earlier call of this run ended well and its memory holds
    bool fileAsLeft = false;  // no one else has written to the file since
    bool zoneAsLeft = false;  // the system's time zone is the one the last call read in
    bool beforeFloor = false; // the clock lies before the earliest moment the memory reaches back to
    bool clockBack = false;   // the clock lies before the last call's present
    bool boundMoved = false;  // the latest reading shown moved on since the last call
    bool rowsLeft = false;    // rows are known as a call left them
};
// Everything is read again when the file may have been changed by anyone else (another connection,
// another program, a hand edit), the zone changed, or the clock went back further than the log of
// recent looks reaches; otherwise only what may have changed since the last call.
RescheduleRead chooseRead(const RescheduleFacts& facts);

// What the earlier calls of a run know of the file. Valid only while the file is as they left it.
class RescheduleMemory
{
public:
    // The facts of a call at present on the file of stamp in zone, whose latest reading shown is
    // bound. A call that then reads everything forgets the rows first (forgetRows).
    RescheduleFacts facts(const FileStamp& stamp, const QByteArray& zone, const QDateTime& present,
                          const std::pair<QString, QString>& bound) const;
    // Starts a call: the memory holds again only once remember() says the call ended well.
    void startCall() { m_valid = false; }
    // Forgets every row: the call reads them all, from present on.
    void forgetRows(const QDateTime& present);

    // The latest reading shown at the last call: every row at or before it has been looked at.
    std::pair<QString, QString> bound() const { return {m_boundDate, m_boundTime}; }
    const QDateTime& lastNow() const { return m_lastNow; }

    // Rows whose moment the rule may move before it passes, by what has to change first; kept by ID
    // alone, and read from the file again when it has.
    void watch(qint64 id, Recheck recheck);
    void unwatch(qint64 id);
    // Rows to look at again now, after an hour or a month changed (or the clock went back).
    std::vector<qint64> dueForRecheck(bool hourMoved, bool monthMoved) const;

    // The IDs looked at by the calls after present, which are forgotten (the clock went back).
    QList<qint64> takeLooksAfter(const QDateTime& present);

    // Rows whose moment cannot be read, passed over by FindNextAlarm without reading them again;
    // null while the memory does not hold.
    QSet<qint64>* unreadable() { return m_valid ? &m_unreadable : nullptr; }
    void readable(qint64 id) { m_unreadable.remove(id); }

    // Rows a call left as the rule gives them, each by the group of rows it was left like (the
    // fields after the call, the Date and Time as written): while such a row is as it was left
    // (rowIsAsLeft), the index alone tells it and its table row is not read.
    struct LeftGroup
    {
        AlarmRow fields;
        QByteArray date;
        QByteArray time;
    };
    bool anyRowLeft() const { return !m_leftRows.isEmpty(); }
    std::optional<quint32> leftGroupOf(qint64 id) const;
    const LeftGroup& leftGroup(quint32 group) const { return m_leftGroups[group]; }
    std::optional<LeftTexts> leftTexts(std::optional<quint32> group) const;
    // A new group of fields left as given; empty when no more groups are kept.
    std::optional<quint32> addLeftGroup(const AlarmRow& fields);
    void keepLeft(qint64 id, quint32 group);
    void forgetLeft(qint64 id);

    // The call that began at present ended well: its commit leaves the file at stamp (moved on by
    // one when it wrote), and looked names the rows it looked at.
    void remember(const FileStamp& stamp, bool wrote, const QByteArray& zone, const QDateTime& present,
                  const std::pair<QString, QString>& bound, QList<qint64> looked, bool everything);

private:
    struct Look
    {
        QDateTime now;
        QList<qint64> ids;
    };

    bool m_valid = false;
    FileStamp m_file;
    QByteArray m_zone;
    QDateTime m_lastNow;
    // A clock set back to before this needs every row read again: moves made later are not logged.
    QDateTime m_floor;
    // Every row whose Date and Time read at or before this has been looked at since it passed.
    QString m_boundDate;
    QString m_boundTime;
    // Rows looked at in the last minutes, by the present moment of the call that looked.
    QList<Look> m_looks;
    QHash<qint64, Recheck> m_watched;
    QSet<qint64> m_unreadable;
    std::vector<LeftGroup> m_leftGroups;
    QHash<qint64, quint32> m_leftRows;
};
