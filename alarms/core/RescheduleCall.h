#pragma once

#include "alarms/core/AlarmScheduler.h"
#include "alarms/core/RescheduleMemory.h"
#include "alarms/core/RescheduleTransaction.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One reschedule's work inside its transaction: the read it chose, the rule over the rows read and
// the writes, against one present moment. Rows read from the file share the rule's outcome by what
// the rule reads of them; rows to rewrite are written after the reading. What the call leaves is
// kept in memory for the next one. The first failure stops the work and stays in status().
class RescheduleCall
{
public:
    RescheduleCall(RescheduleTransaction& transaction, RescheduleMemory& memory, LocalTime& local,
                   const QDateTime& present, const std::pair<QString, QString>& bound, bool everything);

    // The read a call makes (chooseRead), then the rule over the rows read, and the writes.
    void read(RescheduleRead what);
    void readEverything();
    void readLookedAgain();
    void readPassed();
    void readPassedFromIndex();
    // The rows kept in memory whose rule may have moved them since (an hour or a month changed,
    // or the clock went back), and those looked at on every call.
    void recheckWatched(bool hourMoved, bool monthMoved);

    const DbStatus& status() const { return m_status; }
    bool wrote() const { return m_wrote; }
    // How many rows this call looked at, and which (not kept by a call that reads everything).
    qsizetype lookedCount() const { return m_lookedCount; }
    const QList<qint64>& looked() const { return m_looked; }

private:
    // What the rule makes of every row with the same Frequency, Time, Other (and, for weekly rows,
    // Date) at the present moment.
    struct Outcome
    {
        std::optional<RescheduledRow> next;
        QByteArray date;
        QByteArray time;
        // For a row that holds exactly the texts the rule gives.
        Recheck recheck = Recheck::WhenPast;
        // The fields of such a row, and the group of rows left so (none yet).
        AlarmRow after;
        std::optional<quint32> leftGroup;
    };
    struct Pending
    {
        qint64 id;
        const Outcome* outcome;
    };

    bool firstLook(qint64 id);
    bool lookedAt(qint64 id) const;
    Outcome newOutcome(const AlarmRow& fields);
    void visitRow(const ScheduleRowView& row);
    // visitRow for each row a read hands on, until a failure.
    RescheduleTransaction::RowVisit eachRow();
    void readLeftRow(qint64 id, quint32 group);
    void moveOn(AlarmRow row, const std::optional<RescheduledRow>& next);
    void settle(qint64 id, Outcome& outcome, bool asGiven);
    void keepAsLeft(qint64 id, Outcome& outcome);
    void readRowsOfIds(const std::vector<qint64>& ids);
    void writePending();
    bool ok() const { return m_status.ok(); }
    void fail(const DbStatus& status);

    RescheduleTransaction& m_transaction;
    RescheduleMemory& m_memory;
    LocalTime& m_local;
    const QDateTime m_present;
    const std::pair<QString, QString> m_bound;
    // Rows a call leaves as the rule gives them are kept as left, for the next call; not by a call
    // that reads every row (the first of a run), so a large file costs no memory for them.
    const bool m_keepLeft;
    DbStatus m_status = DbStatus::success();
    bool m_wrote = false;
    // Each read but the looks again meets a row once; those are told apart by the IDs seen.
    bool m_mayMeetTwice = false;
    QSet<qint64> m_seen;
    qsizetype m_lookedCount = 0;
    QList<qint64> m_looked;
    std::vector<qint64> m_sortedLooked;
    std::unordered_map<std::string, Outcome> m_outcomes;
    // The outcomes of the groups of rows left as a call left them, by group.
    std::vector<std::unique_ptr<Outcome>> m_leftOutcomes;
    std::vector<Pending> m_pending;
    std::string m_key;
};
