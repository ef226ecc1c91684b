#pragma once

#include "alarms/ui/AlarmEditor.h"
#include "alarms/ui/AlarmsContext.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class AlarmConnection;
class AlarmListModel;
class QPushButton;
class QTableView;

// The contents of the Properties dialog's Alarms tab: the frame "Alarms" with its picture and
// description, the alarm list on its data view, and the Add, Delete and Properties buttons that
// open the alarm editor.
class AlarmsPanel final : public QWidget
{
    Q_OBJECT
public:
    AlarmsPanel(const AlarmsPanelContext& context, QWidget* parent = nullptr);
    ~AlarmsPanel() override;

    // Reloads the list from the database. The alarm with the record key current (or, without it, the
    // one current before) stays current and selected; the first alarm is when that one is gone.
    void refresh(std::optional<qint64> current = std::nullopt);

    // The list's current alarm: its row counted from 0 (-1 when none) and its record key.
    int currentRow() const;
    std::optional<qint64> currentAlarmId() const;
    // Both of them, for the editor.
    ListedAlarm listedAlarm() const { return ListedAlarm{currentAlarmId(), currentRow()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buttonClicked(int index);
    void openCurrentAlarm();
    void updateButtons();
    // Tells a screen reader which cell of the list is current, as when the current row changes.
    void announceCurrentCell();
    void openEditor(EditorMode mode, const QString& caption);
    // Reads the table afresh and makes the alarm with the record key current, else the first one.
    void reload(std::optional<qint64> current = std::nullopt);

    AlarmsPanelContext m_context;
    std::unique_ptr<AlarmConnection> m_connection;
    std::unique_ptr<AlarmListModel> m_model;
    QTableView* m_grid = nullptr;
    std::array<QPushButton*, 3> m_buttons{};
};
