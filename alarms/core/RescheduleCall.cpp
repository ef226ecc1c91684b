#include "RescheduleCall.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Adds id to a JSON list of IDs being written into list (its closing bracket is added at the end).
void appendToIdList(std::string& list, qint64 id)
{
    list += list.empty() ? '[' : ',';
    list += std::to_string(id);
}

} // namespace

RescheduleCall::RescheduleCall(RescheduleTransaction& transaction, RescheduleMemory& memory, LocalTime& local,
                               const QDateTime& present, const std::pair<QString, QString>& bound,
                               bool everything)
    : m_transaction(transaction), m_memory(memory), m_local(local), m_present(present), m_bound(bound),
      m_keepLeft(!everything)
{
}

void RescheduleCall::fail(const DbStatus& status)
{
    if (m_status.ok() && !status.ok())
        m_status = status;
}

bool RescheduleCall::firstLook(qint64 id)
{
    if (m_mayMeetTwice) {
        if (m_seen.contains(id))
            return false;
        m_seen.insert(id);
    }
    ++m_lookedCount;
    if (m_keepLeft)
        m_looked.append(id);
    return true;
}

bool RescheduleCall::lookedAt(qint64 id) const
{
    return m_mayMeetTwice ? m_seen.contains(id)
                          : std::binary_search(m_sortedLooked.cbegin(), m_sortedLooked.cend(), id);
}

RescheduleCall::Outcome RescheduleCall::newOutcome(const AlarmRow& fields)
{
    const QDateTime present = m_present;
    Outcome outcome;
    outcome.next = rescheduleRow(
        fields, [present] { return present; }, m_local);
    if (outcome.next) {
        outcome.after = fields;
        outcome.after.date = outcome.next->date;
        if (outcome.next->time)
            outcome.after.time = *outcome.next->time;
        outcome.date = outcome.next->date.toUtf8();
        outcome.time = outcome.next->time ? outcome.next->time->toUtf8() : QByteArray();
        outcome.recheck = recheckOf(outcome.after);
    }
    return outcome;
}

// One row the slow way: every field as a value, moved on and written when it changes.
void RescheduleCall::moveOn(AlarmRow row, const std::optional<RescheduledRow>& next)
{
    if (next) {
        const bool timeChanges = next->time && row.time.toString() != *next->time;
        if (row.date.toString() != next->date || timeChanges) {
            if (const DbStatus written = m_transaction.setDate(row.id, next->date, next->time); !written) {
                fail(written);
                return;
            }
            m_wrote = true;
            row.date = next->date;
            if (next->time)
                row.time = *next->time;
            m_memory.readable(row.id);
        }
    }
    m_memory.watch(row.id, recheckOf(row));
}

void RescheduleCall::keepAsLeft(qint64 id, Outcome& outcome)
{
    if (m_keepLeft && !outcome.leftGroup)
        outcome.leftGroup = m_memory.addLeftGroup(outcome.after);
    if (!m_keepLeft || !outcome.leftGroup) {
        m_memory.forgetLeft(id);
        return;
    }
    m_memory.keepLeft(id, *outcome.leftGroup);
}

// A row whose texts are the rule's outcome (plain: no blob that might read as the same text):
// written later unless it holds them already, and from now on it holds what the rule gives.
void RescheduleCall::settle(qint64 id, Outcome& outcome, bool asGiven)
{
    if (!asGiven)
        m_pending.push_back({id, &outcome});
    if (outcome.recheck != Recheck::WhenPast)
        m_memory.watch(id, outcome.recheck);
    else
        m_memory.unwatch(id);
    keepAsLeft(id, outcome);
}

void RescheduleCall::visitRow(const ScheduleRowView& row)
{
    const qint64 id = row.id();
    if (!firstLook(id))
        return;
    m_key.clear();
    row.appendKey(m_key, ScheduleColumn::Frequency);
    row.appendKey(m_key, ScheduleColumn::Time);
    row.appendKey(m_key, ScheduleColumn::Other);
    // Only the weekly rule reads Date; any code that might be weekly keeps it in the key.
    if (row.mayBeWeekly())
        row.appendKey(m_key, ScheduleColumn::Date);
    auto found = m_outcomes.find(m_key);
    if (found == m_outcomes.end())
        found = m_outcomes.emplace(m_key, newOutcome(row.fields())).first;
    Outcome& outcome = found->second;
    // A blob may read as the same text, which is then not written: that needs the slow way.
    const bool plain = outcome.next && !row.isBlob(ScheduleColumn::Date) &&
                       (!outcome.next->time || !row.isBlob(ScheduleColumn::Time));
    if (!plain) {
        m_memory.forgetLeft(id);
        moveOn(row.fields(), outcome.next);
        return;
    }
    settle(id, outcome,
           row.textEquals(ScheduleColumn::Date, outcome.date) &&
               (!outcome.next->time || row.textEquals(ScheduleColumn::Time, outcome.time)));
}

// A row as a call left it: its group's fields are what the rule reads, and its texts are the
// group's Date and Time (each group's outcome is worked out once per call).
RescheduleTransaction::RowVisit RescheduleCall::eachRow()
{
    return [this](const ScheduleRowView& row) {
        visitRow(row);
        return ok();
    };
}

void RescheduleCall::readLeftRow(qint64 id, quint32 group)
{
    if (!firstLook(id))
        return;
    m_key.assign(1, 'L'); // no key read from a row starts so
    m_key.append(reinterpret_cast<const char*>(&group), sizeof group);
    const RescheduleMemory::LeftGroup& left = m_memory.leftGroup(group);
    auto found = m_outcomes.find(m_key);
    if (found == m_outcomes.end())
        found = m_outcomes.emplace(m_key, newOutcome(left.fields)).first;
    Outcome& outcome = found->second;
    if (!outcome.next) {
        AlarmRow fields = left.fields;
        fields.id = id;
        m_memory.forgetLeft(id);
        moveOn(fields, outcome.next);
        return;
    }
    settle(id, outcome, left.date == outcome.date && (!outcome.next->time || left.time == outcome.time));
}

void RescheduleCall::readRowsOfIds(const std::vector<qint64>& ids)
{
    if (ids.empty() || !ok())
        return;
    std::string list;
    for (const qint64 id : ids)
        appendToIdList(list, id);
    list += ']';
    fail(m_transaction.visitRowsOfIds(list, eachRow()));
}

// Rows sharing an outcome get the same texts, so they go in one statement per group, their IDs bound
// as one JSON list; in the order of their IDs, so the table's pages are met in their order.
void RescheduleCall::writePending()
{
    std::sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) {
        return a.outcome != b.outcome ? std::less<>()(a.outcome, b.outcome) : a.id < b.id;
    });
    std::string ids;
    for (std::size_t at = 0; at < m_pending.size() && ok();) {
        const Outcome* outcome = m_pending[at].outcome;
        ids.clear();
        for (; at < m_pending.size() && m_pending[at].outcome == outcome; ++at)
            appendToIdList(ids, m_pending[at].id);
        ids += ']';
        std::optional<QByteArrayView> time;
        if (outcome->next->time)
            time = QByteArrayView(outcome->time);
        fail(m_transaction.setDateOfIds(outcome->date, time, ids));
        if (ok())
            m_wrote = true;
    }
    if (ok()) {
        for (const Pending& row : m_pending)
            m_memory.readable(row.id);
    }
    m_pending.clear();
}

void RescheduleCall::read(RescheduleRead what)
{
    switch (what) {
    case RescheduleRead::Everything:
        readEverything();
        break;
    case RescheduleRead::LookedAgain:
        readLookedAgain();
        break;
    case RescheduleRead::Passed:
        readPassed();
        break;
    case RescheduleRead::PassedFromIndex:
        readPassedFromIndex();
        break;
    case RescheduleRead::Nothing:
        break;
    }
}

void RescheduleCall::readEverything()
{
    fail(m_transaction.visitRowsTheRuleMayMove(m_bound.first, m_bound.second, eachRow()));
    if (ok())
        writePending();
}

void RescheduleCall::readLookedAgain()
{
    m_mayMeetTwice = true;
    const QList<qint64> looks = m_memory.takeLooksAfter(m_present);
    readRowsOfIds(std::vector<qint64>(looks.cbegin(), looks.cend()));
    if (ok())
        writePending();
}

// Only rows whose moment has passed since the last call, in the order of the index.
void RescheduleCall::readPassed()
{
    fail(m_transaction.visitRowsBetween(m_memory.bound(), m_bound, eachRow()));
    if (ok())
        writePending();
}

// The same rows from the index alone; only those not as a call left them are read whole.
void RescheduleCall::readPassedFromIndex()
{
    std::vector<qint64> unknown;
    fail(m_transaction.visitMomentsBetween(m_memory.bound(), m_bound, [&](const ScheduleRowView& row) {
        const qint64 id = row.id();
        const std::optional<quint32> group = m_memory.leftGroupOf(id);
        if (rowIsAsLeft(true, m_memory.leftTexts(group), row.isText(ScheduleColumn::Date),
                        row.text(ScheduleColumn::Date), row.isText(ScheduleColumn::Time),
                        row.text(ScheduleColumn::Time)))
            readLeftRow(id, *group);
        else
            unknown.push_back(id);
        return ok();
    }));
    readRowsOfIds(unknown);
    if (ok())
        writePending();
}

void RescheduleCall::recheckWatched(bool hourMoved, bool monthMoved)
{
    std::vector<qint64> due = m_memory.dueForRecheck(hourMoved, monthMoved);
    due.erase(std::remove_if(due.begin(), due.end(), [this](qint64 id) { return m_seen.contains(id); }),
              due.end());
    readRowsOfIds(due);
    if (ok())
        writePending();
}
