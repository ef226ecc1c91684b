#include "Program.h"

#include "alarms/AlarmScheduler.h"
#include "platform/NamedFormats.h"
#include "tray/NextAlarmTip.h"
#include "tray/TickRule.h"
#include "tray/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTextStream>
#include <QScreen>

namespace {

constexpr std::uint32_t kTrayCallbackMessage = 1025;
constexpr std::uint32_t kTimerMessage = 275;

} // namespace

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tellora"));
    // 2445 x 825 twips; never shown.
    resize(163, 55);
}

Program::Program(Seams seams, Paths paths)
    : m_seams(seams), m_paths(std::move(paths)), m_store(m_paths.settingsFile), m_trayIcon(seams.tray),
      m_player(seams.sound), m_composer(m_options, m_store, seams.clock, m_player),
      m_frmMain(std::make_unique<frmMain>()), m_database(m_paths.databaseFile),
      m_scheduler(std::make_unique<AlarmScheduler>(m_database, seams.clock, m_player, seams.messages, seams.shell)),
      m_ticks(seams.clock, [this] { postTick(); })
{
    m_scheduler->nextAlarmChanged = [this](const NextAlarm& next) { showNextAlarmTip(m_trayIcon, next); };
    m_ticks.busy = [this] { return windowOpen(); };
    m_ticks.nextChange = [this](const QDateTime& now) { return nextChange(now); };
    buildMenu();
    popUpMenu = [this] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_mnuMain->exec(trayMenuPosition(QGuiApplication::platformName() == QLatin1String("xcb"), QCursor::pos(),
                                         screen ? screen->availableGeometry() : QRect(), m_mnuMain->sizeHint()));
    };
}

Program::~Program()
{
    if (m_hooked)
        UnhookWindow(m_frmMain.get());
}

void Program::buildMenu()
{
    m_mnuMain = new QMenu(QStringLiteral("MainMenu"), m_frmMain.get());
    m_mnuMain->setObjectName(QStringLiteral("mnuMain"));
    m_mnuCmdMute = m_mnuMain->addAction(QStringLiteral("&Mute"));
    m_mnuCmdMute->setObjectName(QStringLiteral("mnuCmdMute"));
    m_mnuCmdMute->setCheckable(true);
    m_mnuCmdMute->setChecked(false);
    m_mnuMain->addSeparator()->setObjectName(QStringLiteral("mnuSeparator1"));
    QAction* properties = m_mnuMain->addAction(QStringLiteral("&Properties..."));
    properties->setObjectName(QStringLiteral("mnuCmdProperties"));
    m_mnuMain->addSeparator()->setObjectName(QStringLiteral("mnuSeparator2"));
    QAction* about = m_mnuMain->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("mnuCmdAbout"));
    m_mnuMain->addSeparator()->setObjectName(QStringLiteral("mnuSeparator3"));
    QAction* exitProgram = m_mnuMain->addAction(QStringLiteral("&Exit Tellora"));
    exitProgram->setObjectName(QStringLiteral("mnuCmdExit"));

    // The check mark flips before triggered() arrives; the handler takes Muted from it.
    connect(m_mnuCmdMute, &QAction::triggered, this, &Program::mnuCmdMute_Click);
    connect(properties, &QAction::triggered, this, &Program::mnuCmdProperties_Click);
    connect(about, &QAction::triggered, this, &Program::mnuCmdAbout_Click);
    connect(exitProgram, &QAction::triggered, this, &Program::mnuCmdExit_Click);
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
    QCoreApplication::postEvent(m_frmMain.get(),
                                new TrayMessageEvent(kTimerMessage, static_cast<std::uintptr_t>(m_tickId), 0));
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
        if (message->message() == kTimerMessage) {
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
    Q_UNUSED(wParam);
    if (window != m_frmMain.get())
        return;
    if (message == kTrayCallbackMessage) {
        if (lParam == kLeftButtonUp)
            m_composer.AnnounceTime();
        else if (lParam == kRightButtonUp && popUpMenu && !m_seams.tray.menuShownOnRightClick())
            popUpMenu();
    } else if (message == kTimerMessage) {
        ClockTick();
    }
}

QString Program::FormatToolTip(ToolTipMode mode, int format) const
{
    return toolTipText(mode, format, m_seams.clock.now(), nextAlarmDescription());
}

void Program::setToolTipFromOutside(const QString& text)
{
    m_trayIcon.SetToolTipText(text);
}

void Program::mnuCmdMute_Click()
{
    m_options.Muted = m_mnuCmdMute->isChecked();
    m_trayIcon.SetTrayIconImage(m_options.Muted ? m_mutedIcon : m_mainIcon);
    m_trayIcon.ModifyTrayIcon();
}

void Program::mnuCmdExit_Click()
{
    EndProgram();
}

namespace {

bool sameAlarm(const NextAlarm& a, const NextAlarm& b)
{
    return a.NextAlarmDate == b.NextAlarmDate && a.NextAlarmTime == b.NextAlarmTime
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
    if (m_minuteFlags[0] && TickRule::minuteOf(now) != m_announcedMinute)
        m_minuteFlags[0] = false;
    return m_minuteFlags[0];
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
                m_composer.AnnounceTime();
            m_minuteFlags[0] = true;
            m_announcedMinute = TickRule::minuteOf(now);
        } else {
            m_minuteFlags[0] = false;
        }
    }

    alarmStep(clock.now());

    if (m_options.ToolTipMode == ToolTipMode::Time || m_options.ToolTipMode == ToolTipMode::Date) {
        // Both tooltip kinds change at most once a minute: within the minute of the last send,
        // with the same mode and format, the text cannot differ, so it is not formatted again.
        const QDateTime minute = clock.now();
        const qint64 minuteKey = minute.date().toJulianDay() * 1440 + minute.time().hour() * 60 + minute.time().minute();
        if (m_tickTipGeneration == m_trayIcon.tipGeneration() && minuteKey == m_tickTipMinute
            && m_tickTipMode == m_options.ToolTipMode && m_tickTipFormat == m_options.ToolTipFormat)
            return;
        const QString text = FormatToolTip(m_options.ToolTipMode, m_options.ToolTipFormat);
        m_tickTipMinute = minuteKey;
        m_tickTipMode = m_options.ToolTipMode;
        m_tickTipFormat = m_options.ToolTipFormat;
        if (text != m_tickTip || m_trayIcon.tipGeneration() != m_tickTipGeneration) {
            m_trayIcon.SetToolTipText(text);
            m_trayIcon.ModifyTrayIcon();
            m_tickTip = text;
            m_tickTipGeneration = m_trayIcon.tipGeneration();
        }
    }
}

void Program::alarmStep(const QDateTime& now)
{
    // A tick in an earlier minute than the one before: the clock was set back.
    if (m_lastTick.isValid() && TickRule::minuteOf(now) < TickRule::minuteOf(m_lastTick))
        m_findAnew = true;
    m_lastTick = now;
    // Ticks inside an alarm's message box leave alarms alone: the alarm being carried out finds the
    // next one when it is done, and none is carried out beside it.
    if (m_carryingOut)
        return;

    DbStatus status = DbStatus::success();
    if (m_findAnew) {
        status = m_scheduler->FindNextAlarm();
        if (status)
            m_findAnew = false;
    }
    const NextAlarm next = m_scheduler->nextAlarm();
    if (!sameAlarm(next, m_flaggedAlarm))
        m_minuteFlags[1] = false;
    const QDateTime due = m_scheduler->nextAlarmMoment();
    if (!status || !TickRule::alarmDue(due, now)) {
        if (status)
            m_minuteFlags[1] = false;
        noteAlarmFile(status, now);
        return;
    }

    const qint64 key = minuteKey(due);
    if (m_minuteFlags[1] || m_carriedOut.contains(key)) {
        // Already carried out: finding the next alarm failed last time, or the clock was set back
        // over this minute. Move on without carrying it out again.
        noteAlarmFile(m_scheduler->PassOverDueAlarm(), now);
        return;
    }
    if (!announcedInMinuteOf(now) && !sameAlarm(next, m_spokenFor))
        m_composer.AnnounceTime();
    m_spokenFor = next;
    // Set before firing: ticks inside the alarm's message box must not fire it again.
    m_minuteFlags[1] = true;
    m_flaggedAlarm = next;
    m_carriedOut.insert(key);
    for (auto it = m_carriedOut.begin(); it != m_carriedOut.end();)
        it = *it < minuteKey(now) - kCarriedOutKeptMinutes ? m_carriedOut.erase(it) : std::next(it);
    m_carryingOut = true;
    bool dueRead = false;
    status = m_scheduler->FireDueAlarm(&dueRead);
    m_carryingOut = false;
    if (!dueRead) {
        // Nothing was carried out: the alarm stays due and is tried again at the next tick.
        m_minuteFlags[1] = false;
        m_carriedOut.remove(key);
    }
    noteAlarmFile(status, m_seams.clock.now());
}

void Program::noteAlarmFile(const DbStatus& status, const QDateTime& now)
{
    if (status) {
        m_alarmFileFailingSince = QDateTime();
        m_alarmFileFailureShown = false;
        return;
    }
    if (!m_alarmFileFailingSince.isValid()) {
        m_alarmFileFailingSince = now;
        QTextStream(stderr) << "tellora: " << status.message() << "; trying again\n";
    }
    if (m_alarmFileFailureShown || m_alarmFileFailingSince.msecsTo(now) < kFailureReportMs)
        return;
    // Once per failure: ticks go on inside the box and keep trying, and may carry the alarm out.
    m_alarmFileFailureShown = true;
    m_seams.messages.inform(QStringLiteral("Tellora"),
                            status.message()
                                + QStringLiteral("\n\nThe alarm waits and is carried out as soon as the file can be read."),
                            MessageBoxes::Icon::Warning);
}
