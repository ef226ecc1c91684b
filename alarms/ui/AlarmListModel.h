#pragma once

#include "alarms/core/AlarmDatabase.h"

#include <QAbstractTableModel>

#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

// The Alarms tab's list: Description, Date and Time of every alarm in the order of ID, a stored
// Date shown as "Medium Date" and a stored Time as "Medium Time", other text as it is. Only the
// IDs are read when the list is loaded; a row's fields are read when a view asks for them, a block
// of neighbouring rows at a time, and only the last few blocks are kept, so the list costs about
// the same with a hundred alarms as with a million. A screen reader reads this model, so it holds
// the shown fields alone and each cell speaks what the screen shows.
class AlarmListModel final : public QAbstractTableModel
{
public:
    static constexpr int kDescriptionColumn = 0;
    static constexpr int kDateColumn = 1;
    static constexpr int kTimeColumn = 2;
    static constexpr int kBlockRows = 64;   // rows read together
    static constexpr int kBlocksKept = 16;  // several screens of the list, scrolling either way

    // Reads through connection, which must outlive the model.
    AlarmListModel(const AlarmDatabase& database, AlarmConnection& connection, QObject* parent = nullptr);

    // Reads the IDs anew and forgets every field read so far (a reset of the model).
    DbStatus reload();
    // The same, unless the file is as it was when the IDs were last read (no one has written to
    // it since), when the list stays as it is.
    DbStatus reloadIfChanged();
    // The record key of a row; empty outside the list.
    std::optional<qint64> idAt(int row) const;
    // The row of a record key; -1 when the list does not hold it.
    int rowOfId(qint64 id) const;
    // Deletes the alarm of row from the file, then reloads.
    DbStatus removeAlarm(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Shown
    {
        QVariant description;
        QVariant date;
        QVariant time;
    };
    using Block = std::vector<Shown>;
    const Block& blockOf(int row) const;

    const AlarmDatabase& m_database;
    AlarmConnection& m_connection;
    std::vector<qint64> m_ids;
    // The file's state the IDs were read from; invalid when unknown.
    FileStamp m_stamp;
    mutable std::unordered_map<int, Block> m_blocks;
    // Block numbers, the one read last at the back.
    mutable std::deque<int> m_blockOrder;
};
