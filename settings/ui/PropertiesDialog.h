#pragma once

#include "alarms/ui/AlarmsPanel.h"
#include "settings/Options.h"
#include "settings/Properties.h"

#include <QDialog>

#include <array>
#include <functional>

class AlarmsPanel;
class FileDialogs;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class SettingsStore;

// What the Properties dialog reads, and where its choice goes.
struct PropertiesContext
{
    // The hour mode in force is what the dialog shows, not the stored one.
    const OptionState& options;
    const SettingsStore& store;
    FileDialogs& files;
    AlarmsPanelContext alarms;
    // Stores the chosen properties and puts them in force: OK and Apply call it.
    std::function<void(const Properties&)> apply;
};

// The Properties dialog: every setting on three tabs, the alarm list on the fourth. It reloads
// its controls from the store when it is first shown and whenever it becomes the active window
// again after another window of the program; OK and Apply hand what they show to the context's
// apply.
class frmProperties final : public QDialog
{
    Q_OBJECT
public:
    explicit frmProperties(const PropertiesContext& context, QWidget* parent = nullptr);
    ~frmProperties() override;

    void GetProperties();
    // What the controls show, each time box read as the file's own reader reads it.
    Properties chosenProperties() const;
    // Apply: the time boxes rewritten in the form they are stored in, the choice handed on.
    void SaveProperties();

    const QString& PendingChimeFile() const { return m_pendingChimeFile; }
    AlarmsPanel* alarmsPanel() const { return m_alarmsPanel; }

protected:
    bool event(QEvent* event) override;
    // Notes when another window of the program becomes active, so the return from it reloads.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneral();
    QWidget* buildAdvanced();
    QWidget* buildAppearance();
    // The tooltip choice that shows mode.
    QRadioButton* toolTipChoice(ToolTipMode mode) const;

    void Option3_Click(int index);
    void Option2_Click(int index);
    void Check1_Click(int index);
    void Combo4_Click();
    void Combo2_Click();
    void Option1_Click(int index);
    void Command1_Click(int index);

    PropertiesContext m_context;
    QString m_pendingChimeFile;
    bool m_loading = false;
    // Activation that comes back from this dialog's own file browse is not a return from another
    // form, so it must not reload the controls (the browse result would be lost).
    bool m_browsing = false;
    bool m_skipNextActivation = false;
    // The next activation reloads the controls: the first showing, and every return from another
    // window of the program. A return from another program's window keeps unapplied changes.
    bool m_reloadOnActivation = true;

    // The controls keep their objectNames (Combo3, Option3(1), Check1(0) and the like):
    // tests and accessibility tools find them by those names.
    QTabWidget* m_tabStrip = nullptr;
    QComboBox* m_intervalList = nullptr;
    QRadioButton* m_alwaysAnnounce = nullptr;
    QRadioButton* m_quietBetween = nullptr;
    QLineEdit* m_quietStart = nullptr;
    QLineEdit* m_quietStop = nullptr;
    QRadioButton* m_femaleVoice = nullptr;
    QRadioButton* m_maleVoice = nullptr;
    QCheckBox* m_chime = nullptr;
    QCheckBox* m_theTimeIs = nullptr;
    // "AM/PM" in 12-hour mode, "Hours/Minutes" in 24-hour mode.
    QCheckBox* m_amPmHours = nullptr;
    QComboBox* m_chimeList = nullptr;
    QComboBox* m_hourModeList = nullptr;
    QButtonGroup* m_iconButtons = nullptr;
    // Button n shows picture n of the icon set.
    std::array<QToolButton*, kIconCount> m_iconSetButtons{};
    // What the tooltip shows, in the order of their objectNames Option1(0) to Option1(3).
    QRadioButton* m_toolTipDate = nullptr;
    QRadioButton* m_toolTipTime = nullptr;
    QRadioButton* m_toolTipAlarm = nullptr;
    QRadioButton* m_toolTipNone = nullptr;
    QComboBox* m_dateFormatList = nullptr;
    QComboBox* m_timeFormatList = nullptr;
    AlarmsPanel* m_alarmsPanel = nullptr;
    QCheckBox* m_autostart = nullptr;
};
