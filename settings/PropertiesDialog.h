#pragma once

#include "alarms/AlarmsPanel.h"
#include "settings/Options.h"

#include <QDialog>
#include <QIcon>

#include <array>
#include <functional>

class AlarmsPanel;
class Clock;
class DbStatus;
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
class TrayIcon;

// What the Properties dialog reads and changes in the running program.
struct PropertiesContext
{
    OptionState& options;
    SettingsStore& store;
    TrayIcon& trayIcon;
    const Clock& clock;
    FileDialogs& files;
    // The icon of the hidden main form: the chosen picture of the icon set or the program's own.
    std::function<QIcon()> mainIcon;
    std::function<void(const QIcon&)> setMainIcon;
    std::function<QIcon()> mutedIcon;
    std::function<DbStatus()> findNextAlarm;
    std::function<QString()> nextAlarmDescription;
    // Places the window on the desktop when it loads.
    std::function<void(QWidget*)> centerForm;
    AlarmsPanelContext alarms;
    // Shows the tooltip in a new mode and format; the icon goes out with the dialog's own send.
    std::function<void(ToolTipMode, int)> showToolTip = {};
};

// The Properties dialog: every setting on three tabs, the alarm list on the fourth. It reloads
// its controls from the store when it is first shown and whenever it becomes the active window
// again after another window of the program; OK and Apply write them all and apply them to the
// running program.
class frmProperties final : public QDialog
{
    Q_OBJECT
public:
    explicit frmProperties(const PropertiesContext& context, QWidget* parent = nullptr);
    ~frmProperties() override;

    void GetProperties();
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

    QTabWidget* m_tabStrip = nullptr;
    QComboBox* m_combo3 = nullptr;
    std::array<QRadioButton*, 2> m_option3{};
    std::array<QLineEdit*, 2> m_text1{};
    std::array<QRadioButton*, 2> m_option2{};
    std::array<QCheckBox*, 4> m_check1{};
    QComboBox* m_combo2 = nullptr;
    QComboBox* m_combo4 = nullptr;
    QButtonGroup* m_iconButtons = nullptr;
    std::array<QToolButton*, kIconCount> m_buttons{};
    std::array<QRadioButton*, 4> m_option1{};
    std::array<QComboBox*, 2> m_combo1{};
    std::array<QPushButton*, 3> m_command1{};
    AlarmsPanel* m_alarmsPanel = nullptr;
    QCheckBox* m_autostart = nullptr;
};
