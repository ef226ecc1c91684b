// Start-up and shutdown of the tray program.
#include "Program.h"

#include "alarms/core/AlarmScheduler.h"
#include "art/Art.h"
#include "platform/Logging.h"
#include "program/TrayMenu.h"

#include <QCoreApplication>

namespace {

constexpr std::uint32_t kIconId = 1;
constexpr int kTimerId = 1;
constexpr int kTimerPeriodMs = 500;
} // namespace

int notificationAreaWaitMs(bool startedAtLogin)
{
    // At login panels start after the session's autostart programs, and a StatusNotifierWatcher
    // may come a few seconds after the panel. Started by hand, the desktop is up already: a
    // missing notification area is said at once, with a moment for a watcher that is starting.
    return startedAtLogin ? 15000 : 2000;
}

namespace {

} // namespace

bool Program::StartProgram(QString* error)
{
    showSplash();
    // One pass of pending messages, so the splash window paints.
    QCoreApplication::processEvents();

    HookWindow(m_frmMain.get());

    // The alarm database must be usable before anything is shown; a file that is not a Tellora
    // database is left exactly as it was.
    DbStatus status = m_database.prepare();
    if (!status) {
        closeSplash();
        UnhookWindow(m_frmMain.get());
        if (error)
            *error = status.message();
        return false;
    }

    TrayIconRecord& record = m_trayIcon.record();
    record.hWnd = m_frmMain.get();
    record.uID = kIconId;
    record.uCallbackMessage = static_cast<std::uint32_t>(WindowMessage::TrayCallback);

    if (const QString problem = m_store.readProblem(); !problem.isEmpty())
        qCWarning(lcTray, "%s; using the default settings", qUtf8Printable(problem));
    const LoadedOptions loaded = LoadOptions(m_store);
    m_options = loaded.options;
    m_mutedIcon = Art::mutedIcon();
    m_mainIcon = loaded.iconNumber != 0 ? Art::iconSetIcon(loaded.iconNumber) : Art::programIcon();
    m_frmMain->setWindowIcon(m_mainIcon);
    m_trayIcon.SetTrayIconImage(m_mainIcon);
    showToolTip(m_options.ToolTipMode, m_options.ToolTipFormat);

    m_seams.tray.attachMenu(m_menu->menu());
    if (!m_seams.tray.waitForNotificationArea(notificationAreaWaitMs(m_startedAtLogin))) {
        // Without one the program could only speak unseen and never be reached or ended.
        closeSplash();
        UnhookWindow(m_frmMain.get());
        if (error)
            *error = noNotificationAreaMessage();
        return false;
    }
    m_trayIcon.AddTrayIcon();
    closeSplash();
    // The first look at the alarms moves on every one that fell due while the program was not
    // running, which on a large file takes seconds: it comes once the icon is up (one pass of
    // pending messages lets it paint), and the clock starts ticking after it, as before, so no
    // alarm is carried out later than it was. A failure still stops the start.
    QCoreApplication::processEvents();
    status = m_scheduler->FindNextAlarm();
    if (!status) {
        m_trayIcon.DeleteTrayIcon();
        UnhookWindow(m_frmMain.get());
        if (error)
            *error = status.message();
        return false;
    }
    StartTimer(kTimerPeriodMs, kTimerId);
    return true;
}

QString noNotificationAreaMessage()
{
    return QStringLiteral(
        "Tellora cannot start: this desktop has no notification area (system tray) for its icon.\n\n"
        "On GNOME, install the AppIndicator extension (package gnome-shell-extension-appindicator), "
        "switch it on in Extensions, log out and in again, then start Tellora.\n\n"
        "On other desktops, add a notification area or status tray to the panel.");
}

void Program::EndProgram()
{
    StopTimer(kTimerId);
    m_trayIcon.DeleteTrayIcon();
    UnhookWindow(m_frmMain.get());
    closeForms();
    emit ended();
}

QString Program::nextAlarmDescription() const
{
    return m_scheduler->nextAlarm().NextAlarmDescription;
}
