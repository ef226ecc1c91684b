#include "Program.h"

#include "alarms/AlarmScheduler.h"
#include "platform/Logging.h"
#include "platform/NamedFormats.h"
#include "tray/TickRule.h"
#include "tray/TrayMenu.h"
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
      m_ticks(seams.clock, seams.waiting, [this] { postTick(); })
{
    m_scheduler->nextAlarmChanged = [this](const NextAlarm& next) {
        m_toolTip.nextAlarmChanged(next.NextAlarmDescription);
    };
    m_ticks.busy = [this] { return windowOpen(); };
    m_ticks.nextChange = [this](const QDateTime& now) { return nextChange(now); };
    connect(m_menu, &TrayMenu::muteChosen, this, &Program::mnuCmdMute_Click);
    connect(m_menu, &TrayMenu::propertiesChosen, this, &Program::mnuCmdProperties_Click);
    connect(m_menu, &TrayMenu::aboutChosen, this, &Program::mnuCmdAbout_Click);
    connect(m_menu, &TrayMenu::exitChosen, this, &Program::mnuCmdExit_Click);
    popUpMenu = [this] { m_menu->popUp(); };
}

Program::~Program()
{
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
    QCoreApplication::postEvent(
        m_frmMain.get(), new TrayMessageEvent(WindowMessage::Timer, static_cast<std::uintptr_t>(m_tickId)));
}

bool Program::windowOpen() const
{
    // The X11 tray icon is itself a small top-level widget of Qt's; it is always there.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [this](const QWidget* w) {
        return w != m_frmMain.get() && w->isVisible() && !w->inherits("QSystemTrayIconSys");
    });
}

QList<QTime> Program::quietPeriodEnds() const
{
    if (!m_options.QuietPeriodOn)
        return {};
    QList<QTime> ends;
    for (const auto& [key, fallback] : {std::pair{Key::SnoozeStart, Default::SnoozeStart},
                                        std::pair{Key::SnoozeStop, Default::SnoozeStop}})
        if (const auto time = parseTimeOfDay(m_store.ReadSetting(key, fallback)))
            ends.append(*time);
    return ends;
}

bool Program::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frmMain.get() && event->type() == TrayMessageEvent::eventType()) {
        const auto* message = static_cast<TrayMessageEvent*>(event);
        if (message->message() == static_cast<std::uint32_t>(WindowMessage::Timer)) {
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
    m_composer.AnnounceTime();
    if (!m_seams.sound.serverMissing() || m_noSoundServerShown)
        return;
    // Once a run: the interval minutes and alarms go on meanwhile, silent until a server is there.
    m_noSoundServerShown = true;
    qCWarning(lcTray, "no sound server to speak through");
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
    m_options.Muted = m_menu->muted();
    m_trayIcon.SetTrayIconImage(m_options.Muted ? m_mutedIcon : m_mainIcon);
    m_trayIcon.ModifyTrayIcon();
}

void Program::mnuCmdExit_Click()
{
    EndProgram();
}

namespace {

bool sameAlarm(const NextAlarm& a, qint64 aId, const NextAlarm& b, qint64 bId)
{
    return aId == bId && a.NextAlarmDate == b.NextAlarmDate && a.NextAlarmTime == b.NextAlarmTime
           && a.NextAlarmDescription == b.NextAlarmDescription;
}

qint64 minuteKey(const QDateTime& moment)
{
    return TickRule::minuteOf(moment).toMSecsSinceEpoch() / 60000;
}

// How long the alarm file may fail before the user is told, and how long carried-out minutes are kept.
constexpr qint64 kFailureReportMs = 60 * 1000;
constexpr qint64 kCarriedOutKeptMinutes = 2 * 24 * 60;

} // namespace

QDateTime Program::nextChange(const QDateTime& now) const
{
    // The alarm being carried out finds its successor itself; an alarm still to be found is due now.
    QDateTime pending;
    if (m_findAnew)
        pending = now;
    else if (!m_carryingOut)
        pending = m_scheduler->nextAlarmMoment();
    return TickRule::nextChange(now, quietPeriodEnds(), pending);
}

bool Program::announcedInMinuteOf(const QDateTime& now)
{
    if (m_spokeThisMinute && TickRule::minuteOf(now) != m_announcedMinute)
        m_spokeThisMinute = false;
    return m_spokeThisMinute;
}

void Program::ClockTick()
{
    const Clock& clock = m_seams.clock;

    if (m_options.QuietPeriodOn) {
        // A hand-edited time that is not a time of day reads as that key's default.
        const QTime now = clock.now().time();
        const QTime stop = parseTimeOfDay(m_store.ReadSetting(Key::SnoozeStop, Default::SnoozeStop))
                               .value_or(QTime(6, 0));
        const QTime start = parseTimeOfDay(m_store.ReadSetting(Key::SnoozeStart, Default::SnoozeStart))
                                .value_or(QTime(0, 0));
        switch (TickRule::quietStep(now, start, stop)) {
        case TickRule::QuietStep::Restore:
            m_options.IntervalMinutes = intervalMinutesForIndex(readNumber(m_store, Key::Interval, Default::Interval));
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
        if (minute % m_options.IntervalMinutes == 0) {
            if (!announcedInMinuteOf(now))
                announceTime();
            m_spokeThisMinute = true;
            m_announcedMinute = TickRule::minuteOf(now);
        } else {
            m_spokeThisMinute = false;
        }
    }

    alarmStep(clock.now());

    m_toolTip.followClock(clock.now());
}

void Program::alarmStep(const QDateTime& now)
{
    // A tick in an earlier minute than the one before: the clock was set back.
    if (m_lastTick.isValid() && TickRule::minuteOf(now) < TickRule::minuteOf(m_lastTick))
        m_findAnew = true;
    m_lastTick = now;
    // Ticks inside an alarm's message box leave alarms alone: the alarm being carried out finds the
    // next one when it is done, and none is carried out beside it. Once the program is ending no
    // alarm starts.
    if (m_carryingOut || m_scheduler->ending())
        return;

    DbStatus status = DbStatus::success();
    if (m_findAnew) {
        status = m_scheduler->FindNextAlarm();
        if (status)
            m_findAnew = false;
    }
    const NextAlarm next = m_scheduler->nextAlarm();
    const qint64 nextId = m_scheduler->nextAlarmId();
    if (!sameAlarm(next, nextId, m_carriedOutAlarm, m_carriedOutId))
        m_alarmCarriedOut = false;
    const QDateTime due = m_scheduler->nextAlarmMoment();
    if (!status || !TickRule::alarmDue(due, now)) {
        if (status)
            m_alarmCarriedOut = false;
        noteAlarmFile(status, now);
        return;
    }

    const std::pair<qint64, qint64> key{minuteKey(due), nextId};
    if (m_alarmCarriedOut || m_carriedOutMinutes.contains(key)) {
        // Already carried out: finding the next alarm failed last time, or the clock was set back
        // over this minute. Move on without carrying it out again.
        noteAlarmFile(m_scheduler->PassOverDueAlarm(), now);
        return;
    }
    // The time is spoken before each alarm, but not twice in a row for one minute: alarms that
    // run one after another within a minute (several due at once, or late) share one announcement.
    const QDateTime minute = TickRule::minuteOf(now);
    if (!announcedInMinuteOf(now) && !sameAlarm(next, nextId, m_spokenFor, m_spokenForId)
        && minute != m_alarmSpokeMinute) {
        announceTime();
        m_alarmSpokeMinute = minute;
    }
    m_spokenFor = next;
    m_spokenForId = nextId;
    // Set before firing: ticks inside the alarm's message box must not fire it again.
    m_alarmCarriedOut = true;
    m_carriedOutAlarm = next;
    m_carriedOutId = nextId;
    m_carriedOutMinutes.insert(key);
    for (auto it = m_carriedOutMinutes.begin(); it != m_carriedOutMinutes.end();)
        it = it->first < minuteKey(now) - kCarriedOutKeptMinutes ? m_carriedOutMinutes.erase(it) : std::next(it);
    m_carryingOut = true;
    bool dueRead = false;
    status = m_scheduler->FireDueAlarm(&dueRead);
    m_carryingOut = false;
    if (!dueRead) {
        // Nothing was carried out: the alarm stays due and is tried again at the next tick.
        m_alarmCarriedOut = false;
        m_carriedOutMinutes.remove(key);
    }
    noteAlarmFile(status, m_seams.clock.now());
}

void Program::noteAlarmFile(const DbStatus& status, const QDateTime& now)
{
    // A step that needed no write (a late alarm taken as next) says nothing of a file that could
    // not be changed: that failure lasts until the alarms can be moved on again.
    if (status && (!m_scheduler->writesFailing() || !m_alarmFileFailingSince.isValid())) {
        m_alarmFileFailingSince = QDateTime();
        m_alarmFileFailureShown = false;
        return;
    }
    if (!status)
        m_alarmFileFailure = status;
    if (!m_alarmFileFailingSince.isValid()) {
        m_alarmFileFailingSince = now;
        qCWarning(lcTray, "%s; trying again", qUtf8Printable(m_alarmFileFailure.message()));
    }
    if (m_alarmFileFailureShown || m_alarmFileFailingSince.msecsTo(now) < kFailureReportMs)
        return;
    // Once per failure: ticks go on inside the box and keep trying, and may carry the alarm out.
    m_alarmFileFailureShown = true;
    // A file that can be read but not changed keeps what it holds: only the move of alarms that
    // have run on to their next run waits.
    const DbStatus& failure = m_alarmFileFailure;
    const QString outcome =
        failure.isWriteFailure()
            ? QStringLiteral("Nothing stored in it is lost. Alarms that have run move on to their next run as soon "
                             "as the file can be written again.")
            : QStringLiteral("The alarm waits and is carried out as soon as the file can be read.");
    m_seams.messages.inform(QStringLiteral("Tellora"), failure.message() + QStringLiteral("\n\n") + outcome,
                            MessageBoxes::Icon::Warning);
}
