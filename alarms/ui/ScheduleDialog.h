#pragma once

#include "alarms/core/Schedule.h"

#include <QDialog>
#include <QString>
#include <QTime>

#include <array>
#include <optional>

class Clock;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the schedule dialog keeps from one opening to the next while the program runs.
struct ScheduleMemory
{
    // The minutes last shown for Hourly before another Run option was chosen; empty: none yet.
    QString SavedMinutes;
    // The time of day last shown before Hourly was chosen; empty: none.
    std::optional<QTime> SavedTime;
    // The Run option selected before the latest click (0 Once .. 4 Monthly).
    int PreviousRunOption = 0;
};

// The schedule dialog: sets when an alarm runs. It opens on the alarm's schedule and, after OK,
// gives the one chosen; nothing reaches the table until the editor's OK.
class frmAlarmTime final : public QDialog
{
    Q_OBJECT
public:
    // The clock must outlive the dialog.
    frmAlarmTime(const Schedule& schedule, const Clock& clock, QWidget* parent = nullptr);

    // After OK the schedule chosen; otherwise the one the dialog opened on.
    const Schedule& schedule() const { return m_schedule; }

    // The values kept across openings, shared by every schedule dialog of the program.
    static ScheduleMemory& memory();
    // Back to the state at program start (for tests).
    static void resetMemory();

    // Cancel, also the Esc key and any close request.
    void reject() override;

private:
    void buildRunFrame();
    void buildStartFrame();
    void showSchedule();
    void runOptionChosen(int index);
    void dialogButtonClicked(int index);
    void chooseDays();

    Schedule m_schedule;
    const Clock& m_clock;

    std::array<QRadioButton*, 5> m_runOptions{};
    QButtonGroup* m_runGroup = nullptr;
    QPushButton* m_whichDaysButton = nullptr;
    // The time of day, or the Hourly minutes.
    QLineEdit* m_timeText = nullptr;
    std::array<QWidget*, 5> m_runPanels{};
    // Month, day and year of a once-only alarm, the day of a monthly one and the weekday of a
    // weekly one.
    std::array<QComboBox*, 5> m_dateLists{};
    QLabel* m_dayListLabel = nullptr;
    bool m_loading = false;
};
