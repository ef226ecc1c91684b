/*
 * Serves the alarm table from a sorted list of IDs and a small cache of row blocks. A reload
 * refills the IDs and drops the cache together, because blocks are keyed by row position and would
 * show the wrong alarms under a new list. Cell requests go through blockOf, which reads a missing
 * block from the database inside a const call, hence the mutable cache.
 */
#include "AlarmListModel.h"

#include "platform/Logging.h"
#include "platform/NamedFormats.h"

#include <algorithm>

AlarmListModel::AlarmListModel(const AlarmDatabase& database, AlarmConnection& connection, QObject* parent)
    : QAbstractTableModel(parent), m_database(database), m_connection(connection)
{
}

DbStatus AlarmListModel::reload()
{
    beginResetModel();
    m_blocks.clear();
    m_blockOrder.clear();
    DbStatus status = DbStatus::success();
    m_stamp = FileStamp();
    if (m_connection.isOpen())
        status = m_database.listedIds(m_connection, m_ids, m_stamp);
    else
        m_ids.clear();
    m_ids.shrink_to_fit();
    endResetModel();
    return status;
}

DbStatus AlarmListModel::reloadIfChanged()
{
    // When the stamps match, no model reset is sent, so attached views keep their current row and
    // selection.
    if (m_connection.isOpen() && m_stamp.valid && m_database.currentStamp(m_connection) == m_stamp)
        return DbStatus::success();
    return reload();
}

std::optional<qint64> AlarmListModel::idAt(int row) const
{
    if (row < 0 || std::size_t(row) >= m_ids.size())
        return std::nullopt;
    return m_ids[std::size_t(row)];
}

int AlarmListModel::rowOfId(qint64 id) const
{
    // Needs m_ids in ascending order. With IDs 2, 5, 9, a search for 5 gives row 1; one for 6
    // lands on 9, which differs, so -1.
    const auto found = std::lower_bound(m_ids.begin(), m_ids.end(), id);
    return found != m_ids.end() && *found == id ? int(found - m_ids.begin()) : -1;
}

DbStatus AlarmListModel::removeAlarm(int row)
{
    const std::optional<qint64> id = idAt(row);
    if (!id)
        return DbStatus::success();
    const DbStatus removed = m_database.deleteRow(m_connection, *id);
    const DbStatus reloaded = reload();
    // The list is reloaded even after a failed delete, and the delete's error takes precedence
    // over the reload's.
    return removed ? reloaded : removed;
}

int AlarmListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

Qt::ItemFlags AlarmListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case kDescriptionColumn:
        return QStringLiteral("Description");
    case kDateColumn:
        return QStringLiteral("Date");
    case kTimeColumn:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    const bool shown = role == Qt::DisplayRole || role == Qt::AccessibleTextRole;
    if (!index.isValid() || index.row() >= rowCount() || (!shown && role != Qt::EditRole))
        return {};
    // Row 130 is entry 2 of block 2 (130 / 64 = 2, remainder 2).
    const Shown& fields = blockOf(index.row())[std::size_t(index.row() % kBlockRows)];
    switch (index.column()) {
    case kDescriptionColumn:
        return fields.description;
    case kDateColumn:
        // Text that does not parse as a date falls through unchanged, as does any request for
        // EditRole.
        if (const std::optional<QDate> date = readStoredDate(fields.date); date && shown)
            return formatNamed(*date, NamedFormat::MediumDate);
        return fields.date;
    case kTimeColumn:
        if (const std::optional<QTime> time = readStoredTime(fields.time); time && shown)
            return formatNamed(*time, NamedFormat::MediumTime);
        return fields.time;
    default:
        return {};
    }
}

const AlarmListModel::Block& AlarmListModel::blockOf(int row) const
{
    const int number = row / kBlockRows;
    if (const auto kept = m_blocks.find(number); kept != m_blocks.end()) {
        // A block already at the back skips the search, the usual case while a view paints
        // neighbouring rows.
        if (m_blockOrder.back() != number) {
            m_blockOrder.erase(std::find(m_blockOrder.begin(), m_blockOrder.end(), number));
            m_blockOrder.push_back(number);
        }
        return kept->second;
    }
    // Evicts the least recently used block before adding one, so at most 16 * 64 = 1024 rows are
    // held.
    if (int(m_blockOrder.size()) >= kBlocksKept) {
        m_blocks.erase(m_blockOrder.front());
        m_blockOrder.pop_front();
    }
    const std::size_t begin = std::size_t(number) * kBlockRows;
    // The last block may be short: with 150 IDs, block 2 covers rows 128 to 149 and holds 22
    // entries.
    const std::size_t end = std::min(m_ids.size(), begin + kBlockRows);
    Block block(end - begin);
    // A row another program has deleted since the IDs were read stays in the list with empty
    // fields until the next reload, so the rows below it keep their places.
    std::size_t at = begin;
    // Merges two ascending sequences: with IDs 4, 7, 9 and rows 4, 9 read, at steps over 7 and
    // leaves it empty. Rows whose ID is not listed are ignored.
    const DbStatus status = m_database.visitListedRows(m_connection, m_ids[begin], m_ids[end - 1], [&](const AlarmRow& read) {
        while (at < end && m_ids[at] < read.id)
            ++at;
        if (at < end && m_ids[at] == read.id)
            block[at - begin] = Shown{read.description, read.date, read.time};
        return at < end;
    });
    if (!status)
        qCWarning(lcAlarms, "%s", qUtf8Printable(status.message()));
    m_blockOrder.push_back(number);
    // Inserting into an unordered_map leaves references to other blocks valid; the returned one
    // lasts until its block is evicted or the model reloads.
    return m_blocks.emplace(number, std::move(block)).first->second;
}
