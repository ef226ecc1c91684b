#pragma once

#include <QWidget>

class AlarmDatabase;
class AlarmScheduler;
class Clock;
class FileDialogs;

// What the Alarms tab needs from the running program.
struct AlarmsPanelContext
{
    const AlarmDatabase& database;
    AlarmScheduler& scheduler;
    const Clock& clock;
    FileDialogs& files;
};

// The contents of the Properties dialog's Alarms tab: the frame "Alarms" with its picture and
// description, the alarm list on its data view, and the Add, Delete and Properties buttons that
// open the alarm editor.
class AlarmsPanel final : public QWidget
{
    Q_OBJECT
public:
    AlarmsPanel(const AlarmsPanelContext& context, QWidget* parent = nullptr);
    ~AlarmsPanel() override;

    // Reloads the list from the database and shows its first alarm.
    void refresh();

private:
    AlarmsPanelContext m_context;
};
