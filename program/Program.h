#pragma once

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmRun.h"
#include "alarms/core/AlarmScheduler.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SoundOutput.h"
#include "platform/tray/TrayIcon.h"
#include "platform/Waiting.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"
#include "program/TickSource.h"
#include "program/TrayToolTip.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QAction;
class TrayMenu;
struct Properties;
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
    // What the tick waits on; the program's own while it runs.
    Waiting& waiting;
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

// How long start-up waits for a notification area that is not there yet.
int notificationAreaWaitMs(bool startedAtLogin);

// What the first announcement that finds no sound server tells the user.
QString noSoundServerMessage();

// The hidden main form: never shown, owner of the tray menu; its events pass through the hook.
class frmMain final : public QWidget
{
    Q_OBJECT
public:
    frmMain();
};

// The running tray program: start-up and shutdown, the notification icon, the hook on the hidden
// main form, the half-second tick and what it drives (spoken time, alarms, the tooltip), and the
// tray menu's commands.
class Program final : public QObject
{
    Q_OBJECT
public:
    Program(Seams seams, Paths paths);
    ~Program() override;

    // Builds the whole running state. Returns false with a message naming the failure when a step
    // fails (the alarm database cannot be used, no notification area); the icon is then never shown.
    bool StartProgram(QString* error);
    // Started by the session at login (the autostart entry), when the panel may still be coming.
    void setStartedAtLogin(bool atLogin) { m_startedAtLogin = atLogin; }
    // Takes everything down; the program ends once no window is left (ended() is emitted).
    void EndProgram();

    // Every message to frmMain's window, as the numbers it arrives with (see WindowMessage and
    // TrayMouse); others, and messages for other windows, are ignored.
    void TrayWindowProc(QObject* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // One tick: the quiet period, the spoken time, the next alarm, the tooltip.
    void ClockTick();
    // Tooltip text for a mode and format index, from the current moment.
    QString FormatToolTip(ToolTipMode mode, int format) const;

    // Forms of the tray shell (Forms.cpp): splash during start-up, closing every form at the end.
    void showSplash();
    void closeSplash();
    void closeForms();

    void mnuCmdMute_Click();
    void mnuCmdProperties_Click();
    // Properties asked for by a later start: shown, or restored and brought to the front, with the
    // launcher's activation token where the desktop needs one (Wayland).
    void showPropertiesFromOutside(const QByteArray& activationToken);
    void mnuCmdAbout_Click();
    void mnuCmdExit_Click();

    OptionState& options() { return m_options; }
    Composer& composer() { return m_composer; }
    QWidget* mainForm() const { return m_frmMain.get(); }
    QMenu* mnuMain() const;
    QAction* mnuCmdMute() const;
    const TrayToolTip& toolTip() const { return m_toolTip; }
    // The icon of frmMain: the chosen icon of the icon set, or the program's own icon.
    const QIcon& mainIcon() const { return m_mainIcon; }
    AlarmScheduler& scheduler() { return *m_scheduler; }
    // What the Properties dialog works on (Forms.cpp).
    PropertiesContext propertiesContext();
    // What OK and Apply in the Properties dialog do (Forms.cpp): the alarms found anew (the Alarms
    // tab may have changed them), the icon and tooltip put in force and sent, the settings stored,
    // the autostart entry switched. A file that cannot be written is only logged: the choice stays
    // in force for this run.
    void applyProperties(const Properties& properties);
    // Speaks the time now; the first announcement of a run that finds no sound server says so.
    void announceTime();
    // Whether the last announcement found no sound server to speak through.
    bool soundServerMissing() const { return m_seams.sound.serverMissing(); }
    // The visible forms while they are open, else null.
    QWidget* splashForm() const { return m_splash; }
    QWidget* aboutForm() const { return m_about; }
    QWidget* propertiesForm() const { return m_properties; }
    QString nextAlarmDescription() const;
    // The first moment after now at which a tick can decide differently (see TickRule::nextChange).
    QDateTime nextChange(const QDateTime& now) const;

    // Pops the tray menu up where the program must show it itself (a right click reported by a
    // host that did not show the attached menu); replaceable so tests need no pointer or menu loop.
    std::function<void()> popUpMenu;

signals:
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hidden main form's messages come through eventFilter while it is hooked.
    void HookWindow(QWidget* form);
    void UnhookWindow(QWidget* form);
    void StartTimer(int periodMs, int id);
    void StopTimer(int id);
    void trayClicked(TrayMouse mouse);
    // The tooltip in a new mode and format, with the next alarm as it is now; sent with the icon's
    // next Add or Modify.
    void showToolTip(ToolTipMode mode, int format);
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
    TrayToolTip m_toolTip;
    std::unique_ptr<frmMain> m_frmMain;
    TrayMenu* m_menu;
    QIcon m_mainIcon;
    QIcon m_mutedIcon;
    AlarmDatabase m_database;
    std::unique_ptr<AlarmScheduler> m_scheduler;
    bool m_tickPosted = false;
    // The time was spoken at an interval boundary in m_announcedMinute; never holds past that minute.
    bool m_spokeThisMinute = false;
    QDateTime m_announcedMinute;
    // Carries out the due alarm at each tick; asks the program only to speak the time.
    AlarmRun m_alarmRun;
    TickSource m_ticks;
    int m_tickId = 0;
    bool m_hooked = false;
    bool m_startedAtLogin = false;
    bool m_noSoundServerShown = false;
    QByteArray m_activationToken;
    void bringToFront(QWidget* form);
    QPointer<QWidget> m_splash;
    QPointer<QWidget> m_about;
    QPointer<QWidget> m_properties;
};
