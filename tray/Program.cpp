#include "Program.h"

#include "alarms/AlarmScheduler.h"
#include "platform/NamedFormats.h"
#include "tray/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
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
      m_scheduler(std::make_unique<AlarmScheduler>(m_database, seams.clock, m_player, seams.messages, seams.shell,
                                                   m_trayIcon)),
      m_ticks(seams.clock, [this] { postTick(); })
{
    m_ticks.busy = [this] { return windowOpen(); };
    m_ticks.boundaries = [this] { return quietPeriodEnds(); };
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

QString Program::FormatToolTip(int mode, int format) const
{
    const QDateTime now = m_seams.clock.now();
    switch (mode) {
    case ToolTipMode::Time:
        return formatNamed(now, format == 1 ? NamedFormat::ShortTime : NamedFormat::MediumTime);
    case ToolTipMode::Date:
        return formatNamed(now, format == 1   ? NamedFormat::MediumDate
                                : format == 2 ? NamedFormat::ShortDate
                                              : NamedFormat::LongDate);
    case ToolTipMode::Alarm:
        return QStringLiteral("Next Alarm: ") + nextAlarmDescription();
    default:
        return {};
    }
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

void Program::ClockTick()
{
    const Clock& clock = m_seams.clock;

    if (m_options.QuietPeriodOn) {
        // A hand-edited time that is not a time of day reads as that key's default.
        const QTime now = clock.now().time();
        const QTime stop = parseTimeOfDay(m_store.ReadSetting(Key::SnoozeStop, Default::SnoozeStop))
                               .value_or(QTime(6, 0));
        if (now >= stop) {
            m_options.IntervalMinutes =
                intervalMinutesForIndex(readNumber(m_store, Key::Interval, Default::Interval));
        } else {
            const QTime start = parseTimeOfDay(m_store.ReadSetting(Key::SnoozeStart, Default::SnoozeStart))
                                    .value_or(QTime(0, 0));
            if (now >= start)
                m_options.IntervalMinutes = 0;
        }
    }

    if (m_options.IntervalMinutes > 0 && !m_options.Muted) {
        const int minute = clock.now().time().minute();
        if (minute % m_options.IntervalMinutes == 0) {
            if (!m_minuteFlags[0])
                m_composer.AnnounceTime();
            m_minuteFlags[0] = true;
        } else {
            m_minuteFlags[0] = false;
        }
    }

    const QDateTime now = clock.now();
    const NextAlarm& next = m_scheduler->nextAlarm();
    // Same "Medium Time" text means same hour and minute; seconds play no part.
    if (next.NextAlarmDate.isValid() && now.date() == next.NextAlarmDate
        && now.time().hour() == next.NextAlarmTime.hour() && now.time().minute() == next.NextAlarmTime.minute()) {
        if (!m_minuteFlags[1]) {
            if (!m_minuteFlags[0])
                m_composer.AnnounceTime();
            // Set before firing: ticks inside the alarm's message box must not fire it again.
            m_minuteFlags[1] = true;
            fireDueAlarm();
        }
    } else {
        m_minuteFlags[1] = false;
    }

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
