#include "AlarmRun.h"

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/MessageBoxes.h"

namespace {

bool sameAlarm(const NextAlarm& a, qint64 aId, const NextAlarm& b, qint64 bId)
{
    return aId == bId && a.NextAlarmDate == b.NextAlarmDate && a.NextAlarmTime == b.NextAlarmTime &&
           a.NextAlarmDescription == b.NextAlarmDescription;
}

qint64 minuteKey(const QDateTime& moment)
{
    return AlarmRun::minuteOf(moment).toMSecsSinceEpoch() / 60000;
}

// How long the alarm file may fail before the user is told, and how long carried-out minutes are kept.
constexpr qint64 kFailureReportMs = 60 * 1000;
constexpr qint64 kCarriedOutKeptMinutes = 2 * 24 * 60;

} // namespace

AlarmRun::AlarmRun(AlarmScheduler& scheduler, const Clock& clock, MessageBoxes& boxes)
    : m_scheduler(scheduler), m_clock(clock), m_boxes(boxes)
{
}

QDateTime AlarmRun::minuteOf(const QDateTime& moment)
{
    const QTime time = moment.time();
    return moment.addMSecs(-(qint64(time.second()) * 1000 + time.msec()));
}

bool AlarmRun::due(const QDateTime& alarm, const QDateTime& now)
{
    return alarm.isValid() && minuteOf(alarm) <= minuteOf(now);
}

QDateTime AlarmRun::nextChange(const QDateTime& now) const
{
    if (m_findAnew)
        return now;
    if (m_carryingOut)
        return {};
    const QDateTime pending = m_scheduler.nextAlarmMoment();
    if (!pending.isValid())
        return {};
    return due(pending, now) ? now : minuteOf(pending);
}

AlarmRun::Step AlarmRun::step(const QDateTime& now)
{
    // A step in an earlier minute than the one before: the clock was set back.
    if (m_lastStep.isValid() && minuteOf(now) < minuteOf(m_lastStep))
        m_findAnew = true;
    m_lastStep = now;
    // Steps inside an alarm's message box leave alarms alone: the alarm being carried out finds the
    // next one when it is done, and none is carried out beside it. Once the program is ending no
    // alarm starts.
    if (m_carryingOut)
        return Step::Inside;
    if (m_scheduler.ending())
        return Step::Ending;

    DbStatus status = DbStatus::success();
    if (m_findAnew) {
        status = m_scheduler.FindNextAlarm();
        if (status)
            m_findAnew = false;
    }
    const NextAlarm next = m_scheduler.nextAlarm();
    const qint64 nextId = m_scheduler.nextAlarmId();
    if (!sameAlarm(next, nextId, m_carriedOutAlarm, m_carriedOutId))
        m_alarmCarriedOut = false;
    const QDateTime dueAt = m_scheduler.nextAlarmMoment();
    if (!status || !due(dueAt, now)) {
        if (status)
            m_alarmCarriedOut = false;
        noteAlarmFile(status, now);
        return status ? Step::Idle : Step::Waiting;
    }

    const std::pair<qint64, qint64> key{minuteKey(dueAt), nextId};
    if (m_alarmCarriedOut || m_carriedOutMinutes.contains(key)) {
        // Already carried out: finding the next alarm failed last time, or the clock was set back
        // over this minute. Move on without carrying it out again.
        status = m_scheduler.PassOverDueAlarm();
        noteAlarmFile(status, now);
        return status ? Step::PassedOver : Step::Waiting;
    }
    // The time is spoken before each alarm, but not twice in a row for one minute: alarms that
    // run one after another within a minute (several due at once, or late) share one announcement.
    const QDateTime minute = minuteOf(now);
    if (!(timeSpokenIn && timeSpokenIn(now)) && !sameAlarm(next, nextId, m_spokenFor, m_spokenForId) &&
        minute != m_alarmSpokeMinute) {
        if (speakTime)
            speakTime();
        m_alarmSpokeMinute = minute;
    }
    m_spokenFor = next;
    m_spokenForId = nextId;
    // Set before firing: steps inside the alarm's message box must not fire it again.
    m_alarmCarriedOut = true;
    m_carriedOutAlarm = next;
    m_carriedOutId = nextId;
    m_carriedOutMinutes.insert(key);
    forgetOldMinutes(now);
    m_carryingOut = true;
    const FiredAlarm fired = m_scheduler.FireDueAlarm();
    m_carryingOut = false;
    if (!fired.dueRead) {
        // Nothing was carried out: the alarm stays due and is tried again at the next step.
        m_alarmCarriedOut = false;
        m_carriedOutMinutes.remove(key);
    }
    noteAlarmFile(fired.status, m_clock.now());
    return fired.dueRead ? Step::CarriedOut : Step::Waiting;
}

void AlarmRun::forgetOldMinutes(const QDateTime& now)
{
    const qint64 oldest = minuteKey(now) - kCarriedOutKeptMinutes;
    for (auto it = m_carriedOutMinutes.begin(); it != m_carriedOutMinutes.end();)
        it = it->first < oldest ? m_carriedOutMinutes.erase(it) : std::next(it);
}

void AlarmRun::noteAlarmFile(const DbStatus& status, const QDateTime& now)
{
    // A step that needed no write (a late alarm taken as next) says nothing of a file that could
    // not be changed: that failure lasts until the alarms can be moved on again.
    if (status && (!m_scheduler.writesFailing() || !m_fileFailingSince.isValid())) {
        m_fileFailingSince = QDateTime();
        m_fileFailureShown = false;
        return;
    }
    if (!status)
        m_fileFailure = status;
    if (!m_fileFailingSince.isValid()) {
        m_fileFailingSince = now;
        qCWarning(lcTray, "%s; trying again", qUtf8Printable(m_fileFailure.message()));
    }
    if (m_fileFailureShown || m_fileFailingSince.msecsTo(now) < kFailureReportMs)
        return;
    // Once per failure: steps go on inside the box and keep trying, and may carry the alarm out.
    m_fileFailureShown = true;
    // A file that can be read but not changed keeps what it holds: only the move of alarms that
    // have run on to their next run waits.
    const DbStatus& failure = m_fileFailure;
    const QString outcome =
        failure.isWriteFailure()
            ? QStringLiteral(
                  "Nothing stored in it is lost. Alarms that have run move on to their next run as soon "
                  "as the file can be written again.")
            : QStringLiteral("The alarm waits and is carried out as soon as the file can be read.");
    m_boxes.inform(QStringLiteral("Tellora"), failure.message() + QStringLiteral("\n\n") + outcome,
                   MessageBoxes::Icon::Warning);
}
