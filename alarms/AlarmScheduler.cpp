#include "AlarmScheduler.h"

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

const QTime kNoAlarmTime(23, 59);
const QString kNextAlarmPrefix = QStringLiteral("Next Alarm:");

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
QDateTime atMinute(const QDate& today, qint64 minuteOfDay)
{
    qint64 days = minuteOfDay / 1440;
    qint64 minute = minuteOfDay % 1440;
    if (minute < 0) {
        minute += 1440;
        --days;
    }
    return localMoment(today.addDays(days), QTime(int(minute / 60), int(minute % 60)));
}

// The wall-clock time of day of a minute of the day that may lie outside 0..1439.
QTime wallTime(qint64 minuteOfDay)
{
    const qint64 minute = ((minuteOfDay % 1440) + 1440) % 1440;
    return QTime(int(minute / 60), int(minute % 60));
}

QString sqlError(const QSqlQuery& query)
{
    const QString text = query.lastError().databaseText().trimmed();
    return text.isEmpty() ? query.lastError().text().trimmed() : text;
}

std::optional<RescheduledRow> hourly(const AlarmRow& row, const std::function<QDateTime()>& now)
{
    const auto minutes = otherNumber(row.other);
    if (!minutes)
        return std::nullopt;
    const QDateTime start = now();
    qint64 minuteOfDay = qint64(start.time().hour()) * 60 + *minutes;
    // A run whose wall-clock time falls into a spring-forward gap does not exist and is skipped:
    // moved to the first minute after the gap it would come a few minutes before the next run.
    const auto runAt = [&start](qint64& minute) {
        QDateTime run = atMinute(start.date(), minute);
        for (int i = 0; i < 48 && run.isValid() && run.time() != wallTime(minute); ++i) {
            minute += 60;
            run = atMinute(start.date(), minute);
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

std::optional<RescheduledRow> daily(const AlarmRow& row, const std::function<QDateTime()>& now)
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
    if (before(localMoment(day, *time), now()))
        day = day.addDays(1);
    for (int i = 0; i < 8 && (!weekdayFlag(dayList, dayListWeekday(day)) || before(localMoment(day, *time), now()));
         ++i)
        day = day.addDays(1);
    if (!weekdayFlag(dayList, dayListWeekday(day)) || before(localMoment(day, *time), now()))
        return std::nullopt;
    return RescheduledRow{storedDate(day), std::nullopt};
}

std::optional<RescheduledRow> weekly(const AlarmRow& row, const std::function<QDateTime()>& now)
{
    const auto date = readStoredDate(row.date);
    const auto time = readStoredTime(row.time);
    if (!date || !time || !localMoment(*date, *time).isValid())
        return std::nullopt;
    if (!before(localMoment(*date, *time), now()))
        return std::nullopt;
    // Jump close to today in whole weeks, then step as the rule says.
    const qint64 behind = date->daysTo(now().date());
    QDate day = date->addDays(7 * std::max<qint64>(0, behind / 7 - 1));
    for (int i = 0; i < 4 && before(localMoment(day, *time), now()); ++i)
        day = day.addDays(7);
    if (before(localMoment(day, *time), now()))
        return std::nullopt;
    return RescheduledRow{storedDate(day), std::nullopt};
}

std::optional<RescheduledRow> monthly(const AlarmRow& row, const std::function<QDateTime()>& now)
{
    const auto dayNumber = otherNumber(row.other);
    const auto time = readStoredTime(row.time);
    if (!dayNumber || !time)
        return std::nullopt;
    const QDate today = now().date();
    // The calendar way: day 0 is the last day of the month before, day 31 of a 30-day month the 1st.
    QDate day = QDate(today.year(), today.month(), 1).addDays(*dayNumber - 1);
    // At most about 32768 days behind, so a bounded number of months.
    for (int i = 0; i < 1200 && before(localMoment(day, *time), now()); ++i)
        day = day.addMonths(1);
    if (before(localMoment(day, *time), now()))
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
    const auto frequency = frequencyOf(row.frequency);
    if (!frequency)
        return std::nullopt;
    switch (*frequency) {
    case Frequency::Hourly:
        return hourly(row, now);
    case Frequency::Daily:
        return daily(row, now);
    case Frequency::Weekly:
        return weekly(row, now);
    case Frequency::Monthly:
        return monthly(row, now);
    case Frequency::Once:
        break;
    }
    return std::nullopt;
}

AlarmScheduler::AlarmScheduler(const AlarmDatabase& database, const Clock& clock, ClipPlayer& player,
                               MessageBoxes& boxes, Shell& shell, TrayIcon& tray)
    : m_database(database), m_clock(clock), m_player(player), m_boxes(boxes), m_shell(shell), m_tray(tray)
{
}

QDateTime AlarmScheduler::nextAlarmMoment() const
{
    if (m_next.NextAlarmDate.isNull())
        return {};
    return localMoment(m_next.NextAlarmDate, m_next.NextAlarmTime);
}

QDateTime AlarmScheduler::presentMoment() const
{
    // The same reading as last time is not converted again: each conversion of a local time asks
    // the C library, which looks at the zone file, and a call may compare thousands of times.
    const QDateTime reading = m_clock.now();
    if (!(reading.timeSpec() == m_lastReading.timeSpec() && reading.date() == m_lastReading.date()
          && reading.time() == m_lastReading.time() && m_lastReading.isValid())) {
        m_lastReading = reading;
        const QDateTime local = reading.toLocalTime();
        m_lastPresent = local.toOffsetFromUtc(local.offsetFromUtc());
    }
    if (m_notBefore && *m_notBefore > m_lastPresent)
        return *m_notBefore;
    return m_lastPresent;
}

DbStatus AlarmScheduler::RescheduleAlarms()
{
    forgetLocalOffsets();
    AlarmConnection connection(m_database);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    QString failure;
    {
        QSqlQuery query(connection.db());
        // IMMEDIATE takes the write lock at once, so a busy file fails here, before any work.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be changed: %1").arg(sqlError(query))));

        QList<AlarmRow> rows;
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("SELECT ID, Frequency, Date, Time, Other FROM Alarms ORDER BY ID"))) {
            while (query.next()) {
                AlarmRow row;
                row.id = query.value(0).toLongLong();
                row.frequency = query.value(1);
                row.date = query.value(2);
                row.time = query.value(3);
                row.other = query.value(4);
                rows.append(row);
            }
        }
        if (query.lastError().isValid())
            failure = QStringLiteral("cannot be read: %1").arg(sqlError(query));
        query.finish();

        QSqlQuery updateBoth(connection.db());
        QSqlQuery updateDate(connection.db());
        if (!updateBoth.prepare(QStringLiteral("UPDATE Alarms SET Date = ?, Time = ? WHERE ID = ?"))
            || !updateDate.prepare(QStringLiteral("UPDATE Alarms SET Date = ? WHERE ID = ?")))
            failure = QStringLiteral("cannot be changed: %1").arg(sqlError(updateBoth));
        const auto now = [this] { return presentMoment(); };
        for (const AlarmRow& row : rows) {
            if (!failure.isEmpty())
                break;
            const auto next = rescheduleRow(row, now);
            if (!next)
                continue;
            const bool timeChanges = next->time && row.time.toString() != *next->time;
            if (row.date.toString() == next->date && !timeChanges)
                continue;
            QSqlQuery& update = next->time ? updateBoth : updateDate;
            update.addBindValue(next->date);
            if (next->time)
                update.addBindValue(*next->time);
            update.addBindValue(row.id);
            if (!update.exec())
                failure = QStringLiteral("cannot be changed: %1").arg(sqlError(update));
        }
        updateBoth.finish();
        updateDate.finish();

        if (failure.isEmpty() && !query.exec(QStringLiteral("COMMIT")))
            failure = QStringLiteral("cannot be changed: %1").arg(sqlError(query));
        if (!failure.isEmpty())
            query.exec(QStringLiteral("ROLLBACK"));
    }
    if (!failure.isEmpty())
        return DbStatus::failure(m_database.failureText(failure));
    return DbStatus::success();
}

DbStatus AlarmScheduler::FindNextAlarm()
{
    if (const DbStatus status = RescheduleAlarms(); !status)
        return status;

    AlarmConnection connection(m_database, true);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    m_next = NextAlarm{QString(), QDate(), kNoAlarmTime};
    bool anyRow = false;
    bool found = false;
    {
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT Description, Date, Time FROM Alarms ORDER BY Date, Time")))
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
        while (query.next()) {
            anyRow = true;
            const auto moment = alarmMoment(query.value(1), query.value(2));
            if (!moment || before(*moment, presentMoment()))
                continue;
            m_next = NextAlarm{query.value(0).toString(), moment->date(), moment->time()};
            found = true;
            break;
        }
        if (query.lastError().isValid())
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
    }
    if (!anyRow)
        return DbStatus::success();
    if (!found)
        m_next = NextAlarm{QStringLiteral("none"), QDate(), kNoAlarmTime};

    if (m_tray.tipPrefix(kNextAlarmPrefix.size()) == kNextAlarmPrefix) {
        m_tray.SetToolTipText(QStringLiteral("Next Alarm: ") + m_next.NextAlarmDescription);
        m_tray.ModifyTrayIcon();
    }
    return DbStatus::success();
}

DbStatus AlarmScheduler::FireDueAlarm(bool* dueRead)
{
    if (dueRead)
        *dueRead = false;
    const QDateTime due = nextAlarmMoment();
    std::optional<AlarmRow> alarm;
    if (due.isValid()) {
        // The row is read in full and the connection closed before any action, so no lock is held
        // while a message box waits for the user.
        AlarmConnection connection(m_database, true);
        if (!connection.isOpen())
            return DbStatus::failure(connection.error());
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT Message, Sound, Program, Date, Time FROM Alarms ORDER BY Date, Time")))
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
        while (query.next()) {
            const auto moment = alarmMoment(query.value(3), query.value(4));
            if (!moment || before(*moment, due))
                continue;
            AlarmRow row;
            row.message = query.value(0);
            row.sound = query.value(1);
            row.program = query.value(2);
            alarm = row;
            break;
        }
        if (query.lastError().isValid())
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
    }

    if (dueRead)
        *dueRead = true;
    if (alarm) {
        if (actionPresent(alarm->sound))
            m_player.PlaySoundFile(alarm->sound.toString());
        if (actionPresent(alarm->message) && !m_ending)
            m_boxes.inform(m_next.NextAlarmDescription + QStringLiteral(" Alarm"), alarm->message.toString(),
                           MessageBoxes::Icon::Information);
        if (actionPresent(alarm->program) && !m_ending)
            runProgram(alarm->program.toString());
    }

    return PassOverDueAlarm();
}

DbStatus AlarmScheduler::PassOverDueAlarm()
{
    const QDateTime due = nextAlarmMoment();
    if (!due.isValid())
        return FindNextAlarm();
    // Everything in the fired minute counts as past now; otherwise an alarm fired within its first
    // second would be chosen again and block every later one.
    const QDateTime after = due.addSecs(-due.time().second()).addSecs(60);
    const QDateTime now = m_clock.now();
    const QDateTime nextMinute = now.addMSecs(-(qint64(now.time().second()) * 1000 + now.time().msec())).addSecs(60);
    if (after < nextMinute) {
        // An alarm whose minute has already come is next in line as it stands in the table, before
        // rescheduling could move a recurring one past its missed run.
        AlarmConnection connection(m_database, true);
        if (!connection.isOpen())
            return DbStatus::failure(connection.error());
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT Description, Date, Time FROM Alarms ORDER BY Date, Time")))
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
        std::optional<NextAlarm> missed;
        while (query.next()) {
            const auto moment = alarmMoment(query.value(1), query.value(2));
            if (!moment || before(*moment, after))
                continue;
            if (*moment < nextMinute)
                missed = NextAlarm{query.value(0).toString(), moment->date(), moment->time()};
            break;
        }
        if (query.lastError().isValid())
            return DbStatus::failure(m_database.failureText(QStringLiteral("cannot be read: %1").arg(sqlError(query))));
        if (missed) {
            m_next = *missed;
            if (m_tray.tipPrefix(kNextAlarmPrefix.size()) == kNextAlarmPrefix) {
                m_tray.SetToolTipText(QStringLiteral("Next Alarm: ") + m_next.NextAlarmDescription);
                m_tray.ModifyTrayIcon();
            }
            return DbStatus::success();
        }
    }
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
