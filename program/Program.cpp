/*
 * Runs the tray program's main loop of work. The tray service and the tick source both post
 * TrayMessageEvents to the main form; the event filter catches them there and TrayWindowProc
 * passes them to trayClicked or ClockTick. HookWindow therefore has to come before StartTimer, as
 * ticks are not posted without the filter. The clock tick, the menu and the tooltip all work from
 * m_options, and the record of the last announced minute is shared between the interval
 * announcements and the alarm run.
 */
#include "Program.h"

#include "alarms/core/AlarmScheduler.h"
#include "platform/Logging.h"
#include "program/TickRule.h"
#include "program/TrayMenu.h"
#include "ui/Twips.h"

#include <QApplication>

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tellora"));
    resize(twipsToPixels(2445), twipsToPixels(825));
}

Program::Program(Seams seams, Paths paths)
    : m_seams(seams), m_paths(std::move(paths)), m_store(m_paths.settingsFile), m_trayIcon(seams.tray),
      m_player(seams.sound), m_composer(m_options, m_store, seams.clock, m_player), m_toolTip(m_trayIcon),
      m_frmMain(std::make_unique<frmMain>()), m_menu(new TrayMenu(m_frmMain.get())),
      m_database(m_paths.databaseFile),
      m_scheduler(std::make_unique<AlarmScheduler>(m_database, seams.clock, m_player, seams.messages, seams.shell)),
      m_alarmRun(*m_scheduler, seams.clock, seams.messages),
      m_ticks(seams.clock, seams.waiting, [this] { postTick(); })
{
    m_scheduler->nextAlarmChanged = [this](const NextAlarm& next) {
        m_toolTip.nextAlarmChanged(next.NextAlarmDescription);
    };
    m_alarmRun.speakTime = [this] { announceTime(); };
    // The alarm run judges by the same record as ClockTick whether a minute has been spoken.
    m_alarmRun.timeSpokenIn = [this](const QDateTime& now) { return announcedInMinuteOf(now); };
    m_ticks.busy = [this] { return windowOpen(); };
    m_ticks.nextChange = [this](const QDateTime& now) { return nextChange(now); };
    connect(m_menu, &TrayMenu::muteChosen, this, &Program::mnuCmdMute_Click);
    connect(m_menu, &TrayMenu::propertiesChosen, this, &Program::mnuCmdProperties_Click);
    connect(m_menu, &TrayMenu::aboutChosen, this, &Program::mnuCmdAbout_Click);
    connect(m_menu, &TrayMenu::exitChosen, this, &Program::mnuCmdExit_Click);
    // Kept as a replaceable function; trayClicked skips it when it is empty.
    popUpMenu = [this] { m_menu->popUp(); };
}

Program::~Program()
{
    // EndProgram and a failed start have unhooked already; this covers destruction without either.
    if (m_hooked)
        UnhookWindow(m_frmMain.get());
}

QMenu* Program::mnuMain() const
{
    return m_menu->menu();
}

QAction* Program::mnuCmdMute() const
{
    return m_menu->muteAction();
}

void Program::HookWindow(QWidget* form)
{
    form->installEventFilter(this);
    // postTick checks this flag: with no filter installed, nothing would clear m_tickPosted once a
    // tick had been posted.
    m_hooked = true;
}

void Program::UnhookWindow(QWidget* form)
{
    form->removeEventFilter(this);
    m_hooked = false;
}

void Program::StartTimer(int periodMs, int id)
{
    m_tickId = id;
    m_ticks.start(periodMs);
}

void Program::StopTimer(int id)
{
    Q_UNUSED(id);
    m_ticks.stop();
}

void Program::postTick()
{
    // A tick must be able to run inside another tick's nested loop (an alarm's message box), so
    // the timer message reaches TrayWindowProc as a posted message, at most one waiting at a time.
    if (m_tickPosted || !m_hooked)
        return;
    m_tickPosted = true;
    // The event queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(
        m_frmMain.get(), new TrayMessageEvent(WindowMessage::Timer, static_cast<std::uintptr_t>(m_tickId)));
}

bool Program::windowOpen() const
{
    // The X11 tray icon is itself a small top-level widget of Qt's; it is always there.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The main form is left out even if visible, so that it alone does not count as an open
    // window.
    return std::any_of(windows.begin(), windows.end(), [this](const QWidget* w) {
        return w != m_frmMain.get() && w->isVisible() && !w->inherits("QSystemTrayIconSys");
    });
}

QList<QTime> Program::quietPeriodEnds() const
{
    if (!m_options.QuietPeriodOn)
        return {};
    const QuietPeriod period = readQuietPeriod(m_store);
    // Both ends are moments at which the interval may have to change, so nextChange passes them on
    // to TickRule.
    return {period.start, period.stop};
}

bool Program::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frmMain.get() && event->type() == TrayMessageEvent::eventType()) {
        const auto* message = static_cast<TrayMessageEvent*>(event);
        if (message->message() == static_cast<std::uint32_t>(WindowMessage::Timer)) {
            // Cleared before the tick is handled, not after: an alarm's message box runs a nested
            // loop inside the call below, and with the flag still set no further tick could be
            // posted until the box closed.
            m_tickPosted = false;
            TrayWindowProc(watched, message->message(), message->wParam(), message->lParam());
            m_ticks.settle();
        } else {
            // The user is at work: tick at the full rate while the menu or a window is open.
            m_ticks.nudge();
            TrayWindowProc(watched, message->message(), message->wParam(), message->lParam());
        }
    }
    // Every message goes on to the form's own handling.
    return QObject::eventFilter(watched, event);
}

void Program::TrayWindowProc(QObject* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // The icon id and the timer id in wParam name nothing this window needs to tell apart.
    Q_UNUSED(wParam);
    if (window != m_frmMain.get())
        return;
    // A number outside WindowMessage matches no case and is dropped.
    switch (static_cast<WindowMessage>(message)) {
    case WindowMessage::TrayCallback:
        trayClicked(static_cast<TrayMouse>(lParam));
        break;
    case WindowMessage::Timer:
        ClockTick();
        break;
    }
}

void Program::trayClicked(TrayMouse mouse)
{
    switch (mouse) {
    case TrayMouse::LeftButtonUp:
        announceTime();
        break;
    // Where the icon's host has shown the menu already, popping it up here would show it twice.
    case TrayMouse::RightButtonUp:
        if (popUpMenu && !m_seams.tray.menuShownOnRightClick())
            popUpMenu();
        break;
    }
}

QString noSoundServerMessage()
{
    return QStringLiteral(
        "Tellora cannot speak the time: no sound server is running.\n\n"
        "Start PipeWire with the command \"systemctl --user start pipewire-pulse\", or PulseAudio with "
        "\"pulseaudio --start\", then click the icon to hear the time.");
}

void Program::announceTime()
{
    // The attempt to speak comes first; whether a server is missing is asked afterwards.
    m_composer.AnnounceTime();
    if (!m_seams.sound.serverMissing() || m_noSoundServerShown)
        return;
    // Once a run: the interval minutes and alarms go on meanwhile, silent until a server is there.
    m_noSoundServerShown = true;
    qCWarning(lcTray, "no sound server to speak through");
    // The flag is set by now because ticks and clicks go on while the box is open, and another
    // announcement would otherwise open a second one.
    m_seams.messages.inform(QStringLiteral("Tellora"), noSoundServerMessage(), MessageBoxes::Icon::Warning);
}

QString Program::FormatToolTip(ToolTipMode mode, int format) const
{
    return toolTipText(mode, format, m_seams.clock.now(), nextAlarmDescription());
}

void Program::showToolTip(ToolTipMode mode, int format)
{
    m_toolTip.show(mode, format, nextAlarmDescription(), m_seams.clock.now());
}

void Program::mnuCmdMute_Click()
{
    // Read from the menu rather than flipped here, so that the two agree. Nothing is written to
    // the settings store.
    m_options.Muted = m_menu->muted();
    m_trayIcon.SetTrayIconImage(m_options.Muted ? m_mutedIcon : m_mainIcon);
    m_trayIcon.ModifyTrayIcon();
}

void Program::mnuCmdExit_Click()
{
    EndProgram();
}

QDateTime Program::nextChange(const QDateTime& now) const
{
    return TickRule::nextChange(now, quietPeriodEnds(), m_alarmRun.nextChange(now));
}

bool Program::announcedInMinuteOf(const QDateTime& now)
{
    // With an interval of 1 every minute divides evenly, so ClockTick's else branch never clears
    // the flag. Going from 10:05 to 10:06, it is this comparison that clears it and lets the new
    // minute be spoken.
    if (m_spokeThisMinute && TickRule::minuteOf(now) != m_announcedMinute)
        m_spokeThisMinute = false;
    return m_spokeThisMinute;
}

void Program::ClockTick()
{
    const Clock& clock = m_seams.clock;

    // Comes before the interval test so that a change counts in this same tick. Silence sets only
    // the value in memory to 0; Restore can therefore take the interval back from the store.
    if (m_options.QuietPeriodOn) {
        // Read afresh each tick, by the reader the Properties dialog uses for its boxes.
        const QuietPeriod period = readQuietPeriod(m_store);
        switch (TickRule::quietStep(clock.now().time(), period.start, period.stop)) {
        case TickRule::QuietStep::Restore:
            m_options.IntervalMinutes = intervalMinutesForIndex(readSetting(m_store, Setting::Interval));
            break;
        case TickRule::QuietStep::Silence:
            m_options.IntervalMinutes = 0;
            break;
        case TickRule::QuietStep::Keep:
            break;
        }
    }

    if (m_options.IntervalMinutes > 0 && !m_options.Muted) {
        const QDateTime now = clock.now();
        const int minute = now.time().minute();
        // The test above keeps 0 from being the divisor. With an interval of 15 the minutes 0, 15,
        // 30 and 45 pass.
        if (minute % m_options.IntervalMinutes == 0) {
            if (!announcedInMinuteOf(now))
                announceTime();
            // Many ticks fall within one minute; this mark keeps the later ones from speaking it
            // again.
            m_spokeThisMinute = true;
            m_announcedMinute = TickRule::minuteOf(now);
        } else {
            m_spokeThisMinute = false;
        }
    }

    // Outside the interval and mute tests, so alarms are stepped while muted or in the quiet
    // period too.
    m_alarmRun.step(clock.now());

    // The clock is read again because an alarm's message box can hold up the step above for a long
    // time.
    m_toolTip.followClock(clock.now());
}
