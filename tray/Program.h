#pragma once

#include "alarms/AlarmDatabase.h"
#include "alarms/AlarmScheduler.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SoundOutput.h"
#include "platform/TrayIcon.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"
#include "tray/TickSource.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QMenu;
class QAction;
struct PropertiesContext;

// The platform services the running program is wired to: real ones in the program, fakes in tests.
struct Seams
{
    const Clock& clock;
    TrayService& tray;
    SoundOutput& sound;
    Shell& shell;
    MessageBoxes& messages;
    FileDialogs& files;
};

// Where the program keeps its files and finds its companions.
struct Paths
{
    QString settingsFile;
    QString databaseFile;
    QString programDir; // the directory holding tellora and tlorder
};

// What start-up says when no notification area came within the wait: what is missing and what
// to install.
QString noNotificationAreaMessage();

// The hidden main form: never shown, owner of the tray menu; its events pass through the hook.
class frmMain final : public QWidget
{
    Q_OBJECT
public:
    frmMain();
};

// The running tray program: start-up and shutdown, the notification icon and its tooltip, the
// hook on the hidden main form, the half-second tick, and the tray menu.
class Program final : public QObject
{
    Q_OBJECT
public:
    Program(Seams seams, Paths paths);
    ~Program() override;

    // Builds the whole running state. Returns false with a message naming the failure when a step
    // fails (the alarm database cannot be used, no notification area); the icon is then never shown.
    bool StartProgram(QString* error);
    // Takes everything down; the program ends once no window is left (ended() is emitted).
    void EndProgram();

    // Every message to frmMain's window: the tray callback (1025) and the timer (275).
    void TrayWindowProc(QObject* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void ClockTick();
    // Tooltip text for a mode and format index, from the current moment.
    QString FormatToolTip(ToolTipMode mode, int format) const;

    void HookWindow(QWidget* form);
    void UnhookWindow(QWidget* form);
    void StartTimer(int periodMs, int id);
    void StopTimer(int id);

    // Forms of the tray shell (Forms.cpp): splash during start-up, closing every form at the end.
    void showSplash();
    void closeSplash();
    void closeForms();

    void mnuCmdMute_Click();
    void mnuCmdProperties_Click();
    void mnuCmdAbout_Click();
    void mnuCmdExit_Click();

    OptionState& options() { return m_options; }
    SettingsStore& store() { return m_store; }
    TrayIcon& trayIcon() { return m_trayIcon; }
    Composer& composer() { return m_composer; }
    ClipPlayer& player() { return m_player; }
    const Seams& seams() const { return m_seams; }
    const Paths& paths() const { return m_paths; }
    QWidget* mainForm() const { return m_frmMain.get(); }
    QMenu* mnuMain() const { return m_mnuMain; }
    QAction* mnuCmdMute() const { return m_mnuCmdMute; }
    // The icon of frmMain: the chosen icon of the icon set, or the program's own icon.
    const QIcon& mainIcon() const { return m_mainIcon; }
    void setMainIcon(const QIcon& icon) { m_mainIcon = icon; }
    const QIcon& mutedIcon() const { return m_mutedIcon; }
    AlarmScheduler& scheduler() { return *m_scheduler; }
    const AlarmDatabase& database() const { return m_database; }
    // What the Properties dialog works on (Forms.cpp).
    PropertiesContext propertiesContext();
    // The visible forms while they are open, else null.
    QWidget* splashForm() const { return m_splash; }
    QWidget* aboutForm() const { return m_about; }
    QWidget* propertiesForm() const { return m_properties; }
    QString nextAlarmDescription() const;
    std::array<bool, 2>& MinuteFlags() { return m_minuteFlags; }
    // The first moment after now at which a tick can decide differently (see TickRule::nextChange).
    QDateTime nextChange(const QDateTime& now) const;

    // Stores a tooltip text set by an operation other than the tick (start-up, the dialog).
    void setToolTipFromOutside(const QString& text);

    // Pops the tray menu up where the program must show it itself (a right click reported by a
    // host that did not show the attached menu); replaceable so tests need no pointer or menu loop.
    std::function<void()> popUpMenu;

signals:
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void alarmStep(const QDateTime& now);
    void noteAlarmFile(const DbStatus& status, const QDateTime& now);
    bool announcedInMinuteOf(const QDateTime& now);
    void postTick();
    bool windowOpen() const;
    QList<QTime> quietPeriodEnds() const;

    Seams m_seams;
    Paths m_paths;
    SettingsStore m_store;
    OptionState m_options;
    TrayIcon m_trayIcon;
    ClipPlayer m_player;
    Composer m_composer;
    std::unique_ptr<frmMain> m_frmMain;
    QMenu* m_mnuMain = nullptr;
    QAction* m_mnuCmdMute = nullptr;
    QIcon m_mainIcon;
    QIcon m_mutedIcon;
    AlarmDatabase m_database;
    std::unique_ptr<AlarmScheduler> m_scheduler;
    bool m_tickPosted = false;
    std::array<bool, 2> m_minuteFlags{false, false};
    // No flag outlives what it guards: MinuteFlags(0) holds for the minute it was set in, and
    // MinuteFlags(1) for the next alarm it was set for.
    QDateTime m_announcedMinute;
    NextAlarm m_flaggedAlarm;
    // The alarm whose time has been spoken, so a retried alarm is not announced at every try.
    NextAlarm m_spokenFor;
    // The minutes whose alarm has been carried out (the last two days), so that a clock set back
    // carries out nothing twice.
    QSet<qint64> m_carriedOut;
    QDateTime m_lastTick;
    bool m_carryingOut = false;
    bool m_findAnew = false;
    // A failing alarm file while running: since when, and whether the user has been told.
    QDateTime m_alarmFileFailingSince;
    bool m_alarmFileFailureShown = false;
    TickSource m_ticks;
    int m_tickId = 0;
    bool m_hooked = false;
    // The tick resends an unchanged tooltip when someone else stored the field since its last send.
    QString m_tickTip;
    quint64 m_tickTipGeneration = 0;
    qint64 m_tickTipMinute = -1;
    ToolTipMode m_tickTipMode = ToolTipMode::None;
    int m_tickTipFormat = 0;
    QPointer<QWidget> m_splash;
    QPointer<QWidget> m_about;
    QPointer<QWidget> m_properties;
};
