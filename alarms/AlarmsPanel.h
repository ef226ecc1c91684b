#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class AlarmConnection;
class AlarmDatabase;
class AlarmScheduler;
class Clock;
class FileDialogs;
class MessageBoxes;
class QPushButton;
class QSortFilterProxyModel;
class QSqlTableModel;
class QTableView;

// What the Alarms tab needs from the running program.
struct AlarmsPanelContext
{
    const AlarmDatabase& database;
    AlarmScheduler& scheduler;
    const Clock& clock;
    FileDialogs& files;
    // Asks what to do with an edit whose alarm another program has deleted; without it such an
    // edit stays in the open editor.
    MessageBoxes* messages = nullptr;
};

// The contents of the Properties dialog's Alarms tab: the frame "Alarms" with its picture and
// description, the alarm list on its data view, and the Add, Delete and Properties buttons that
// open the alarm editor. EditorMode lives in the "Tag" property of the panel's window.
class AlarmsPanel final : public QWidget
{
    Q_OBJECT
public:
    AlarmsPanel(const AlarmsPanelContext& context, QWidget* parent = nullptr);
    ~AlarmsPanel() override;

    // Reloads the list from the database and shows its first alarm.
    void refresh();

    // The list's current alarm: its row counted from 0 (-1 when none) and its record key.
    int currentRow() const;
    std::optional<qint64> currentAlarmId() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Command2_Click(int index);
    void DBGrid1_DblClick();
    void dbsAlarms_Validate();
    void openEditor(const QString& mode, const QString& caption);
    // Reads the table afresh and makes its first alarm the current one.
    void reload();

    AlarmsPanelContext m_context;
    std::unique_ptr<AlarmConnection> m_connection;
    std::unique_ptr<QSqlTableModel> m_model;
    // What the list shows of m_model, row for row.
    std::unique_ptr<QSortFilterProxyModel> m_list;
    QTableView* m_grid = nullptr;
    std::array<QPushButton*, 3> m_command2{};
};
