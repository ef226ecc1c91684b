#include "AlarmScheduler.h"

#include "alarms/core/Alarm.h"
#include "alarms/core/RescheduleCall.h"
#include "alarms/core/RescheduleMemory.h"
#include "alarms/core/RescheduleTransaction.h"

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/NamedFormats.h"
#include "platform/Shell.h"
#include "speech/ClipPlayer.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QTime kNoAlarmTime(23, 59);

// A candidate is before now when it is earlier by at least one second.
bool before(const QDateTime& candidate, const QDateTime& now)
{
    return candidate.msecsTo(now) >= 1000;
}

// Weekday number of the day list: 1 Sunday .. 7 Saturday.
int dayListWeekday(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}

// today at a minute of the day that may lie outside 0..1439 (it carries into other days).
QDateTime atMinute(LocalTime& local, const QDate& today, qint64 minuteOfDay)
{
    qint64 days = minuteOfDay / 1440;
    qint64 minute = minuteOfDay % 1440;
    if (minute < 0) {
        minute += 1440;
        --days;
    }
    return local.moment(today.addDays(days), QTime(int(minute / 60), int(minute % 60)));
}

// The wall-clock time of day of a minute of the day that may lie outside 0..1439.
QTime wallTime(qint64 minuteOfDay)
{
    const qint64 minute = ((minuteOfDay % 1440) + 1440) % 1440;
    return QTime(int(minute / 60), int(minute % 60));
}

std::optional<RescheduledRow> hourly(const AlarmRow& row, const std::function<QDateTime()>& now, LocalTime& local)
{
    const auto minutes = otherNumber(row.other);
    if (!minutes)
        return std::nullopt;
    const QDateTime start = now();
    qint64 minuteOfDay = qint64(start.time().hour()) * 60 + *minutes;
    // A run whose wall-clock time falls into a spring-forward gap does not exist and is skipped:
    // moved to the first minute after the gap it would come a few minutes before the next run.
    const auto runAt = [&local, &start](qint64& minute) {
        QDateTime run = atMinute(local, start.date(), minute);
        for (int i = 0; i < 48 && run.isValid() && run.time() != wallTime(minute); ++i) {
            minute += 60;
            run = atMinute(local, start.date(), minute);
        }
        return run;
    };
    QDateTime candidate = runAt(minuteOfDay);
    if (before(candidate, now())) {
        minuteOfDay += 60;
        candidate = runAt(minuteOfDay);
    }
    // Only a negative number of minutes can still be behind; move on by whole hours.
    for (int i = 0; i < 1000 && before(candidate, now()); ++i) {
        minuteOfDay += 60;
        candidate = runAt(minuteOfDay);
    }
    if (!candidate.isValid() || before(candidate, now()))
        return std::nullopt;
    return RescheduledRow{storedDate(candidate.date()), storedTime(candidate.time())};
}

std::optional<RescheduledRow> daily(const AlarmRow& row, const std::function<QDateTime()>& now, LocalTime& local)
{
    const auto time = readStoredTime(row.time);
    if (!time)
        return std::nullopt;
    const QString dayList = row.other.isNull() ? QString() : row.other.toString();
    bool anyDay = false;
    for (int weekday = 1; weekday <= 7; ++weekday)
        anyDay = anyDay || weekdayFlag(dayList, weekday);
    // With every day off there is no next run: the alarm keeps its date and is passed over.
    if (!anyDay)
        return std::nullopt;
    QDate day = now().date();
    if (before(local.moment(day, *time), now()))
        day = day.addDays(1);
    for (int i = 0; i < 8 && (!weekdayFlag(dayList, dayListWeekday(day)) || before(local.moment(day, *time), now()));
         ++i)
        day = day.addDays(1);
    if (!weekdayFlag(dayList, dayListWeekday(day)) || before(local.moment(day, *time), now()))
        return std::nullopt;
    return RescheduledRow{storedDate(day), std::nullopt};
}

std::optional<RescheduledRow> weekly(const AlarmRow& row, const std::function<QDateTime()>& now, LocalTime& local)
{
    const auto date = readStoredDate(row.date);
    const auto time = readStoredTime(row.time);
    if (!date || !time || !local.moment(*date, *time).isValid())
        return std::nullopt;
    if (!before(local.moment(*date, *time), now()))
        return std::nullopt;
    // Jump close to today in whole weeks, then step as the rule says.
    const qint64 behind = date->daysTo(now().date());
    QDate day = date->addDays(7 * std::max<qint64>(0, behind / 7 - 1));
    for (int i = 0; i < 4 && before(local.moment(day, *time), now()); ++i)
        day = day.addDays(7);
    if (before(local.moment(day, *time), now()))
        return std::nullopt;
    return RescheduledRow{storedDate(day), std::nullopt};
}

std::optional<RescheduledRow> monthly(const AlarmRow& row, const std::function<QDateTime()>& now, LocalTime& local)
{
    const auto dayNumber = otherNumber(row.other);
    const auto time = readStoredTime(row.time);
    if (!dayNumber || !time)
        return std::nullopt;
    const QDate today = now().date();
    // The calendar way: day 0 is the last day of the month before, day 31 of a 30-day month the 1st.
    QDate day = QDate(today.year(), today.month(), 1).addDays(*dayNumber - 1);
    // At most about 32768 days behind, so a bounded number of months.
    for (int i = 0; i < 1200 && before(local.moment(day, *time), now()); ++i)
        day = day.addMonths(1);
    if (before(local.moment(day, *time), now()))
        return std::nullopt;
    return RescheduledRow{storedDate(day), std::nullopt};
}

} // namespace

ProgramLaunch splitProgramText(const QString& program)
{
    const qsizetype q1 = program.indexOf(QLatin1Char('"'));
    const qsizetype q2 = q1 < 0 ? -1 : program.indexOf(QLatin1Char('"'), q1 + 1);
    if (q1 >= 0 && q2 >= 0)
        return {program.mid(q1 + 1, q2 - q1 - 1), program.mid(q2 + 1).trimmed()};
    return {program, QString()};
}

std::optional<RescheduledRow> rescheduleRow(const AlarmRow& row, const std::function<QDateTime()>& now)
{
    LocalTime local;
    return rescheduleRow(row, now, local);
}

std::optional<RescheduledRow> rescheduleRow(const AlarmRow& row, const std::function<QDateTime()>& now,
                                            LocalTime& local)
{
    const auto frequency = frequencyOf(row.frequency);
    if (!frequency)
        return std::nullopt;
    switch (*frequency) {
    case Frequency::Hourly:
        return hourly(row, now, local);
    case Frequency::Daily:
        return daily(row, now, local);
    case Frequency::Weekly:
        return weekly(row, now, local);
    case Frequency::Monthly:
        return monthly(row, now, local);
    case Frequency::Once:
        break;
    }
    return std::nullopt;
}

AlarmScheduler::AlarmScheduler(const AlarmDatabase& database, const Clock& clock, ClipPlayer& player,
                               MessageBoxes& boxes, Shell& shell)
    : m_database(database), m_clock(clock), m_player(player), m_boxes(boxes), m_shell(shell)
{
}

void AlarmScheduler::announceNextAlarm() const
{
    if (nextAlarmChanged)
        nextAlarmChanged(m_next);
}

QString nextAlarmText(const QString& description, const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    return description + QLatin1Char('\t') + isoMoment(moment);
}

QDateTime AlarmScheduler::nextAlarmMoment() const
{
    if (m_next.NextAlarmDate.isNull())
        return {};
    return m_localTime.moment(m_next.NextAlarmDate, m_next.NextAlarmTime);
}

QDateTime AlarmScheduler::presentMoment() const
{
    // Read once per operation. The local reading is kept at its offset, so that each comparison with
    // a row's moment does not convert it again through the C library.
    const QDateTime local = m_clock.now().toLocalTime();
    const QDateTime present = local.toOffsetFromUtc(local.offsetFromUtc());
    if (m_notBefore && *m_notBefore > present)
        return *m_notBefore;
    return present;
}

namespace {

// Past this many rows read, a call hands its freed page cache back to the system.
constexpr qsizetype kRowsBeforeTrim = 2000;

// The latest wall-clock reading the local clock has shown up to one second before now, to the
// second. A row whose Date and Time read at or before it is past: LocalTime::moment takes a reading's
// first occurrence, and a reading in a spring gap the end of the gap. Any later row is not past.
std::pair<QString, QString> latestReadingShown(const QDateTime& now)
{
    const QDateTime edge = now.addMSecs(-1000);
    const QDateTime local = edge.toLocalTime();
    QDateTime latest(local.date(), local.time(), Qt::UTC);
    // Just after the clock was set back (autumn), the readings up to the change were shown already.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTimeZone::OffsetData change = zone.previousTransition(edge.addMSecs(1));
    if (change.atUtc.isValid()) {
        const int offsetBefore = zone.offsetFromUtc(change.atUtc.addMSecs(-1));
        if (offsetBefore > change.offsetFromUtc) {
            const QDateTime lastBefore = change.atUtc.addMSecs(-1).toOffsetFromUtc(offsetBefore);
            const QDateTime reading(lastBefore.date(), lastBefore.time(), Qt::UTC);
            if (reading > latest)
                latest = reading;
        }
    }
    const QTime time = latest.time();
    return {storedDate(latest.date()), storedTime(QTime(time.hour(), time.minute(), time.second()))};
}

bool sameHour(const QDateTime& a, const QDateTime& b)
{
    return a.date() == b.date() && a.time().hour() == b.time().hour();
}

bool sameMonth(const QDateTime& a, const QDateTime& b)
{
    return a.date().year() == b.date().year() && a.date().month() == b.date().month();
}

} // namespace

RunOrder runOrder(const QDateTime& moment, qint64 id, const QDateTime& due, qint64 dueId)
{
    if (moment != due)
        return moment < due ? RunOrder::Before : RunOrder::After;
    if (id != dueId)
        return id < dueId ? RunOrder::Before : RunOrder::After;
    return RunOrder::Same;
}

bool rowIsAsLeft(bool fileAsLeft, const std::optional<LeftTexts>& left, bool dateIsText, QByteArrayView date,
                 bool timeIsText, QByteArrayView time)
{
    return fileAsLeft && left && dateIsText && timeIsText && date == left->date && time == left->time;
}

Recheck recheckOf(const AlarmRow& row)
{
    const auto frequency = frequencyOf(row.frequency);
    if (!frequency || *frequency == Frequency::Once)
        return Recheck::WhenPast;
    const auto date = readStoredDate(row.date);
    const auto time = readStoredTime(row.time);
    // A row whose Date or Time cannot be read and that the rule did not rewrite never changes.
    if (!date || !time)
        return Recheck::WhenPast;
    if (!heldAsText(row.date) || !heldAsText(row.time))
        return Recheck::EveryCall;
    switch (*frequency) {
    case Frequency::Hourly: {
        const auto minutes = otherNumber(row.other);
        if (!minutes)
            return Recheck::WhenPast;
        // The rule counts from the present hour: at its own minute the row stays until it has passed.
        if (*minutes >= 0 && *minutes <= 59 && time->minute() == *minutes && time->second() == 0)
            return Recheck::WhenPast;
        return Recheck::HourChange;
    }
    case Frequency::Monthly: {
        const auto day = otherNumber(row.other);
        if (!day || (*day >= 1 && *day <= 28))
            return Recheck::WhenPast;
        return Recheck::MonthChange;
    }
    case Frequency::Daily:
    case Frequency::Weekly:
    case Frequency::Once:
        break;
    }
    return Recheck::WhenPast;
}

DbStatus AlarmScheduler::RescheduleAlarms()
{
    RescheduleTransaction transaction(m_database);
    return reschedule(transaction);
}

DbStatus AlarmScheduler::reschedule(RescheduleTransaction& transaction)
{
    m_localTime.forgetOffsets();
    if (!m_memory)
        m_memory = std::make_shared<RescheduleMemory>();
    RescheduleMemory& memory = *m_memory;
    if (const DbStatus begun = transaction.begin(); !begun) {
        if (begun.isWriteFailure())
            m_writesFailing = true;
        return begun;
    }

    // Read once: every row of one call is moved on against the same present moment.
    const QDateTime present = presentMoment();
    const FileStamp stamp = transaction.stamp();
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const std::pair<QString, QString> bound = latestReadingShown(present);
    const RescheduleRead read = chooseRead(memory.facts(stamp, zone, present, bound));
    const bool everything = read == RescheduleRead::Everything;
    const bool back = read == RescheduleRead::LookedAgain;
    const QDateTime lastNow = memory.lastNow();
    memory.startCall();
    // A busy hour rewrites rows all over the file: a larger page cache saves reading pages twice.
    // Reading every row needs none (it goes through the table once, in its order).
    if (everything)
        memory.forgetRows(present);
    else
        transaction.useLargePageCache();

    RescheduleCall call(transaction, memory, m_localTime, present, bound, everything);
    call.read(read);
    if (!everything && call.status())
        call.recheckWatched(back || !sameHour(present, lastNow), back || !sameMonth(present, lastNow));

    if (call.lookedCount() > kRowsBeforeTrim)
        transaction.trimAfterClose();
    DbStatus status = call.status();
    if (status)
        status = transaction.commit();
    if (status)
        memory.remember(stamp, call.wrote(), zone, present, bound, call.looked(), everything);
    // On failure the transaction is rolled back as it goes.
    m_writesFailing = status.isWriteFailure();
    return status;
}

DbStatus AlarmScheduler::FindNextAlarm()
{
    // The next alarm is read on the connection the reschedule committed on: no second open.
    RescheduleTransaction transaction(m_database);
    if (const DbStatus status = reschedule(transaction); !status)
        return status;
    AlarmConnection& connection = transaction.connection();
    m_next = NextAlarm{QString(), QDate(), kNoAlarmTime};
    m_nextId = 0;
    bool anyRow = false;
    bool found = false;
    // Rows that read before the present minus a second are past (or unreadable): start after them.
    const QDateTime present = presentMoment();
    const QDateTime edge = present.addMSecs(-1000).toLocalTime();
    const QTime edgeTime(edge.time().hour(), edge.time().minute(), edge.time().second());
    QSet<qint64>* unreadable = m_memory ? m_memory->unreadable() : nullptr;
    const DbStatus read = m_database.visitRowsFrom(connection, edge.date(), edgeTime, [&](const AlarmRow& row) {
        anyRow = true;
        if (unreadable && unreadable->contains(row.id))
            return true;
        const auto moment = alarmMoment(row.date, row.time, m_localTime);
        if (!moment) {
            if (unreadable)
                unreadable->insert(row.id);
            return true;
        }
        if (before(*moment, present))
            return true;
        m_next = NextAlarm{row.description.toString(), moment->date(), moment->time()};
        m_nextId = row.id;
        found = true;
        return false;
    });
    if (!read)
        return read;
    if (!anyRow) {
        if (const DbStatus status = m_database.anyRow(connection, anyRow); !status)
            return status;
    }
    if (!anyRow)
        return DbStatus::success();
    if (!found)
        m_next = NextAlarm{QStringLiteral("none"), QDate(), kNoAlarmTime};

    announceNextAlarm();
    return DbStatus::success();
}

bool AlarmScheduler::ending() const
{
    if (!m_ending && endRequested && endRequested())
        m_ending = true;
    return m_ending;
}

FiredAlarm AlarmScheduler::FireDueAlarm()
{
    const QDateTime due = nextAlarmMoment();
    std::optional<Alarm> alarm;
    if (due.isValid()) {
        // The row is read in full and the connection closed before any action, so no lock is held
        // while a message box waits for the user.
        AlarmConnection connection(m_database, true);
        if (!connection.isOpen())
            return {false, DbStatus::failure(connection.error())};
        const DbStatus read = m_database.visitActions(connection, [&](const AlarmRow& row) {
            const auto moment = alarmMoment(row.date, row.time, m_localTime);
            if (!moment || runOrder(*moment, row.id, due, m_nextId) == RunOrder::Before)
                return true;
            alarm = alarmOfRow(row);
            return false;
        });
        if (!read)
            return {false, read};
    }

    if (alarm) {
        if (alarm->hasSound() && !ending())
            m_player.PlaySoundFile(alarm->sound);
        if (alarm->hasMessage() && !ending())
            m_boxes.inform(m_next.NextAlarmDescription + QStringLiteral(" Alarm"), alarm->message,
                           MessageBoxes::Icon::Information);
        if (alarm->hasProgram() && !ending())
            runProgram(alarm->program);
    }

    return {true, PassOverDueAlarm()};
}

DbStatus AlarmScheduler::PassOverDueAlarm()
{
    const QDateTime due = nextAlarmMoment();
    if (!due.isValid())
        return FindNextAlarm();
    const QDateTime after = due.addSecs(-due.time().second()).addSecs(60);
    const QDateTime now = m_clock.now();
    const QDateTime nextMinute = now.addMSecs(-(qint64(now.time().second()) * 1000 + now.time().msec())).addSecs(60);
    // The alarm after this one whose minute has already come (the rest of its own minute among
    // them) is next in line as it stands in the table, before rescheduling could move a recurring
    // one past the run it is due for.
    AlarmConnection connection(m_database, true);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    std::optional<NextAlarm> inLine;
    qint64 inLineId = 0;
    const DbStatus read = m_database.visitDescriptions(connection, [&](const AlarmRow& row) {
        const auto moment = alarmMoment(row.date, row.time, m_localTime);
        if (!moment || runOrder(*moment, row.id, due, m_nextId) != RunOrder::After)
            return true;
        if (*moment < nextMinute) {
            inLine = NextAlarm{row.description.toString(), moment->date(), moment->time()};
            inLineId = row.id;
        }
        return false;
    });
    if (!read)
        return read;
    if (inLine) {
        m_next = *inLine;
        m_nextId = inLineId;
        announceNextAlarm();
        return DbStatus::success();
    }
    // Everything in the last minute counts as past now; otherwise an alarm fired within its first
    // second would be chosen again and block every later one.
    m_notBefore = after;
    const DbStatus status = FindNextAlarm();
    m_notBefore.reset();
    return status;
}

void AlarmScheduler::runProgram(const QString& program)
{
    const ProgramLaunch launch = splitProgramText(program);
    if (!m_shell.open(launch.file, launch.parameters))
        m_shell.runCommandLine(program);
}
