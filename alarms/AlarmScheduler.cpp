#include "AlarmScheduler.h"

#include "alarms/Alarm.h"
#include "alarms/AlarmStatements.h"

#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/NamedFormats.h"
#include "platform/Shell.h"
#include "speech/ClipPlayer.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// What the earlier calls of this run found. Valid only while the file is as they left it.
struct AlarmScheduler::Memory
{
    bool valid = false;
    FileStamp file;
    QByteArray zone;
    QDateTime lastNow;
    // A clock set back to before this needs every row read again: moves made later are not logged.
    QDateTime floor;
    // Every row whose Date and Time read at or before this has been looked at since it passed.
    QString boundDate;
    QString boundTime;
    struct Look
    {
        QDateTime now;
        QList<qint64> ids;
    };
    // Rows looked at in the last minutes, by the present moment of the call that looked.
    QList<Look> looks;
    struct Watched
    {
        AlarmRow row;
        Recheck recheck = Recheck::WhenPast;
    };
    QHash<qint64, Watched> watched;
    // Rows whose moment cannot be read, passed over by FindNextAlarm without reading them again.
    QSet<qint64> unreadable;
    // Rows the range reads left as the rule gives them, each by the group of rows it was left like
    // (the fields after the call, the Date and Time as written): while such a row is as it was left
    // (rowIsAsLeft), the index alone tells it and its table row is not read.
    struct LeftGroup
    {
        AlarmRow fields;
        QByteArray date;
        QByteArray time;
    };
    std::vector<LeftGroup> leftGroups;
    QHash<qint64, quint32> leftRows;
};

namespace {

// Looks kept for a clock that is set back a little (FireDueAlarm's minute, a small correction).
constexpr qint64 kLookSpanMs = 10 * 60 * 1000;
// Past this many rows read, a call hands its freed page cache back to the system.
constexpr qsizetype kRowsBeforeTrim = 2000;
// Rows and groups kept as left at most: a few megabytes on the largest files, enough for the rows an
// hour moves on at a million rows (every hourly alarm).
constexpr qsizetype kMostLeftRows = 250000;
constexpr std::size_t kMostLeftGroups = 2048;

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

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

namespace {

// A statement of SQLite's own interface on the scheduler's connection, finalized when it goes.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        m_ok = db && sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    sqlite3_stmt* get() const { return m_statement; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not an SQLite connection");
    }
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 number) { sqlite3_bind_int64(m_statement, index, number); }
    // Binds bytes the caller keeps unchanged until the statement has run.
    template <typename Bytes>
    void bindStatic(int index, const Bytes& utf8)
    {
        sqlite3_bind_text(m_statement, index, utf8.data(), int(utf8.size()), SQLITE_STATIC);
    }
    // Runs a statement that returns no rows; ready to be bound and run again afterwards.
    bool run()
    {
        const bool done = sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return done;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    bool m_ok = false;
};

// A column's value as the Qt SQLite driver gives it, so the rule reads exactly what it reads through
// QSqlQuery: whole numbers as qlonglong, fractions as double, null as a null text, blobs as bytes.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                   sqlite3_column_bytes(statement, column)));
    default:
        return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(statement, column)),
                                sqlite3_column_bytes16(statement, column) / qsizetype(sizeof(QChar))));
    }
}

// Columns of the schedule reads: ID, Frequency, Date, Time, Other.
AlarmRow scheduleFields(sqlite3_stmt* statement)
{
    AlarmRow row;
    row.id = sqlite3_column_int64(statement, 0);
    row.frequency = columnValue(statement, 1);
    row.date = columnValue(statement, 2);
    row.time = columnValue(statement, 3);
    row.other = columnValue(statement, 4);
    return row;
}

// Appends a column's storage class and bytes: columns with equal keys read the same to the rule.
void appendKey(std::string& key, sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    key += char('0' + type);
    if (type == SQLITE_INTEGER) {
        const qint64 number = sqlite3_column_int64(statement, column);
        key.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (type == SQLITE_FLOAT) {
        const double number = sqlite3_column_double(statement, column);
        key.append(reinterpret_cast<const char*>(&number), sizeof number);
    } else if (type != SQLITE_NULL) {
        const void* bytes = type == SQLITE_BLOB ? sqlite3_column_blob(statement, column)
                                                : static_cast<const void*>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        key.append(reinterpret_cast<const char*>(&size), sizeof size);
        if (size > 0)
            key.append(static_cast<const char*>(bytes), std::size_t(size));
    }
}

// A text column's bytes as stored; empty for other storage classes.
QByteArrayView columnBytes(sqlite3_stmt* statement, int column)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(statement, column));
}

bool textEquals(sqlite3_stmt* statement, int column, const QByteArray& utf8)
{
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return false;
    const unsigned char* text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return size == utf8.size() && (size == 0 || std::memcmp(text, utf8.constData(), std::size_t(size)) == 0);
}

// What the rule makes of every row with the same Frequency, Time, Other (and, for weekly rows,
// Date) at one present moment.
struct Outcome
{
    std::optional<RescheduledRow> next;
    QByteArray date;
    QByteArray time;
    // For a row that holds exactly the texts the rule gives.
    Recheck recheck = Recheck::WhenPast;
    // The fields of such a row, and the group of rows left so (-1: none yet).
    AlarmRow after;
    qint64 leftGroup = -1;
};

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
    if (!isText(row.date) || !isText(row.time))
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
    m_localTime.forgetOffsets();
    if (!m_memory)
        m_memory = std::make_shared<Memory>();
    Memory& memory = *m_memory;
    // The page cache of a call that went through much of the file is freed with the connection;
    // that memory is handed back then, so a large file costs no resident memory between calls.
    struct TrimAfterClose
    {
        bool wanted = false;
        ~TrimAfterClose()
        {
            if (wanted)
                ::malloc_trim(0);
        }
    } trim;
    AlarmConnection connection(m_database);
    if (!connection.isOpen())
        return DbStatus::failure(connection.error());
    QString failure;
    bool wrote = false;
    {
        QSqlQuery query(connection.db());
        // IMMEDIATE takes the write lock at once, so a busy file fails here, before any work.
        if (!query.exec(AlarmSql::beginWrite())) {
            m_writesFailing = true;
            return DbStatus::writeFailure(m_database.failureText(QStringLiteral("cannot be changed: %1").arg(sqlErrorText(query.lastError()))));
        }
        sqlite3* db = sqliteHandle(connection.db());

        // Read once: every row of one call is moved on against the same present moment.
        const QDateTime present = presentMoment();
        const auto now = [present] { return present; };
        const FileStamp stamp = fileStamp(connection.db(), m_database.path());
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        const auto [boundDate, boundTime] = latestReadingShown(present);
        // Everything is read again when the file may have been changed by anyone else (another
        // connection, another program, a hand edit), the zone changed, or the clock went back further
        // than the log of recent looks reaches.
        const bool full = !memory.valid || !(stamp == memory.file) || zone != memory.zone || present < memory.floor;
        const bool back = !full && present < memory.lastNow;
        memory.valid = false;
        // A busy hour rewrites rows all over the file: a larger page cache saves reading pages
        // twice. Reading every row needs none (it goes through the table once, in its order).
        if (!full)
            query.exec(AlarmSql::largePageCache());
        if (full) {
            memory.looks.clear();
            memory.watched.clear();
            memory.unreadable.clear();
            memory.leftGroups.clear();
            memory.leftRows.clear();
            memory.floor = present;
        }

        Statement updateBoth(db, AlarmSql::kSetDateAndTime);
        Statement updateDate(db, AlarmSql::kSetDate);
        Statement updateBothOfIds(db, AlarmSql::kSetDateAndTimeOfIds);
        Statement updateDateOfIds(db, AlarmSql::kSetDateOfIds);
        if (!updateBoth.ok() || !updateDate.ok() || !updateBothOfIds.ok() || !updateDateOfIds.ok())
            failure = QStringLiteral("cannot be changed: %1").arg(updateBoth.error());

        QSet<qint64> seen;
        QList<qint64> looked;
        const auto keep = [&](const AlarmRow& row, Recheck recheck) {
            if (recheck == Recheck::WhenPast)
                memory.watched.remove(row.id);
            else
                memory.watched.insert(row.id, Memory::Watched{row, recheck});
        };
        // One row the slow way: every field as a value, moved on and written when it changes.
        const auto moveOn = [&](AlarmRow row, const std::optional<RescheduledRow>& next) {
            if (next) {
                const bool timeChanges = next->time && row.time.toString() != *next->time;
                if (row.date.toString() != next->date || timeChanges) {
                    Statement& update = next->time ? updateBoth : updateDate;
                    update.bind(1, next->date);
                    if (next->time)
                        update.bind(2, *next->time);
                    update.bind(next->time ? 3 : 2, row.id);
                    if (!update.run()) {
                        failure = QStringLiteral("cannot be changed: %1").arg(update.error());
                        return;
                    }
                    wrote = true;
                    row.date = next->date;
                    if (next->time)
                        row.time = *next->time;
                    memory.unreadable.remove(row.id);
                }
            }
            keep(row, recheckOf(row));
        };

        // Rows read from the file share the rule's outcome by what the rule reads of them.
        std::unordered_map<std::string, Outcome> outcomes;
        // Rows to rewrite are written after the reading is done and in the order of their IDs: a
        // write while the reader walks the index would make it seek its place again at every step,
        // and the table's pages are then met in their order.
        struct Pending
        {
            qint64 id;
            const Outcome* outcome;
        };
        std::vector<Pending> pending;
        // Rows sharing an outcome get the same texts, so they go in one statement per group, their
        // IDs bound as one JSON list.
        const auto writePending = [&] {
            std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
                return a.outcome != b.outcome ? std::less<>()(a.outcome, b.outcome) : a.id < b.id;
            });
            std::string ids;
            for (std::size_t at = 0; at < pending.size() && failure.isEmpty();) {
                const Outcome* outcome = pending[at].outcome;
                ids.assign(1, '[');
                for (; at < pending.size() && pending[at].outcome == outcome; ++at) {
                    if (ids.size() > 1)
                        ids += ',';
                    ids += std::to_string(pending[at].id);
                }
                ids += ']';
                const bool withTime = outcome->next->time.has_value();
                Statement& update = withTime ? updateBothOfIds : updateDateOfIds;
                update.bindStatic(1, outcome->date);
                if (withTime)
                    update.bindStatic(2, outcome->time);
                update.bindStatic(withTime ? 3 : 2, ids);
                if (!update.run()) {
                    failure = QStringLiteral("cannot be changed: %1").arg(update.error());
                    break;
                }
                wrote = true;
            }
            if (failure.isEmpty()) {
                for (const Pending& row : pending)
                    memory.unreadable.remove(row.id);
            }
            pending.clear();
        };
        std::string key;
        // Rows a call leaves as the rule gives them are kept as left, for the next call; not by a
        // call that reads every row (the first of a run), so a large file costs no memory for them.
        const bool keepLeft = !full;
        const auto forgetLeft = [&](qint64 id) {
            if (!memory.leftRows.isEmpty())
                memory.leftRows.remove(id);
        };
        const auto keepAsLeft = [&](qint64 id, Outcome& outcome) {
            if (!keepLeft || !isText(outcome.after.date) || !isText(outcome.after.time)) {
                forgetLeft(id);
                return;
            }
            if (outcome.leftGroup < 0) {
                if (memory.leftGroups.size() >= kMostLeftGroups) {
                    forgetLeft(id);
                    return;
                }
                outcome.leftGroup = qint64(memory.leftGroups.size());
                memory.leftGroups.push_back({outcome.after, outcome.after.date.toString().toUtf8(),
                                             outcome.after.time.toString().toUtf8()});
            }
            if (memory.leftRows.size() < kMostLeftRows || memory.leftRows.contains(id))
                memory.leftRows.insert(id, quint32(outcome.leftGroup));
        };
        const auto newOutcome = [&](const AlarmRow& fields) {
            Outcome outcome;
            outcome.next = rescheduleRow(fields, now, m_localTime);
            if (outcome.next) {
                outcome.after = fields;
                outcome.after.date = outcome.next->date;
                if (outcome.next->time)
                    outcome.after.time = *outcome.next->time;
                outcome.date = outcome.next->date.toUtf8();
                outcome.time = outcome.next->time ? outcome.next->time->toUtf8() : QByteArray();
                outcome.recheck = recheckOf(outcome.after);
            }
            return outcome;
        };
        // A row whose texts are the rule's outcome (plain: no blob that might read as the same text):
        // written later unless it holds them already, and from now on it holds what the rule gives.
        const auto settle = [&](qint64 id, Outcome& outcome, bool asGiven) {
            if (!asGiven)
                pending.push_back({id, &outcome});
            if (outcome.recheck != Recheck::WhenPast) {
                AlarmRow fields = outcome.after;
                fields.id = id;
                keep(fields, outcome.recheck);
            } else {
                memory.watched.remove(id);
            }
            keepAsLeft(id, outcome);
        };
        const auto firstLook = [&](qint64 id) {
            if (seen.contains(id))
                return false;
            seen.insert(id);
            looked.append(id);
            return true;
        };
        const auto readRows = [&](Statement& reader) {
            int step = SQLITE_ROW;
            while (failure.isEmpty() && (step = sqlite3_step(reader.get())) == SQLITE_ROW) {
                sqlite3_stmt* row = reader.get();
                const qint64 id = sqlite3_column_int64(row, 0);
                if (!firstLook(id))
                    continue;
                key.clear();
                appendKey(key, row, 1);
                appendKey(key, row, 3);
                appendKey(key, row, 4);
                // Only the weekly rule reads Date; any code that might be weekly keeps it in the key.
                if (sqlite3_column_type(row, 1) != SQLITE_INTEGER || sqlite3_column_int64(row, 1) == 3)
                    appendKey(key, row, 2);
                auto found = outcomes.find(key);
                if (found == outcomes.end())
                    found = outcomes.emplace(key, newOutcome(scheduleFields(row))).first;
                Outcome& outcome = found->second;
                // A blob may read as the same text, which is then not written: that needs the slow way.
                const bool plain = outcome.next && sqlite3_column_type(row, 2) != SQLITE_BLOB
                                   && (!outcome.next->time || sqlite3_column_type(row, 3) != SQLITE_BLOB);
                if (!plain) {
                    forgetLeft(id);
                    moveOn(scheduleFields(row), outcome.next);
                    continue;
                }
                settle(id, outcome,
                       textEquals(row, 2, outcome.date) && (!outcome.next->time || textEquals(row, 3, outcome.time)));
            }
            if (failure.isEmpty() && step != SQLITE_DONE)
                failure = QStringLiteral("cannot be read: %1").arg(reader.error());
            sqlite3_reset(reader.get());
        };
        const auto readAll = [&](Statement& reader) {
            readRows(reader);
            writePending();
        };
        // A row as a call left it: its group's fields are what the rule reads, and its texts are
        // the group's Date and Time (each group's outcome is worked out once per call).
        const auto readLeftRow = [&](qint64 id, quint32 group) {
            if (!firstLook(id))
                return;
            key.assign(1, 'L');   // no key read from a row starts so
            key.append(reinterpret_cast<const char*>(&group), sizeof group);
            auto found = outcomes.find(key);
            if (found == outcomes.end())
                found = outcomes.emplace(key, newOutcome(memory.leftGroups[group].fields)).first;
            Outcome& outcome = found->second;
            const Memory::LeftGroup& left = memory.leftGroups[group];
            if (!outcome.next) {
                AlarmRow fields = left.fields;
                fields.id = id;
                forgetLeft(id);
                moveOn(fields, outcome.next);
                return;
            }
            settle(id, outcome, left.date == outcome.date && (!outcome.next->time || left.time == outcome.time));
        };

        // The rows whose moment has passed since the last call: after its bound, up to this one's.
        const QString& untilDate = boundDate;   // plain names: Debian 12's clang cannot capture a structured binding
        const QString& untilTime = boundTime;
        const auto bindPassedSinceLastCall = [&](Statement& statement) {
            statement.bind(1, memory.boundDate);
            statement.bind(2, memory.boundTime);
            statement.bind(3, untilDate);
            statement.bind(4, untilTime);
        };

        if (!failure.isEmpty()) {
        } else if (full) {
            Statement reader(db, AlarmSql::kRowsTheRuleMayMove);
            if (!reader.ok()) {
                failure = QStringLiteral("cannot be read: %1").arg(reader.error());
            } else {
                reader.bind(1, boundDate);
                reader.bind(2, boundTime);
                readAll(reader);
            }
        } else if (back) {
            // The rule counts from the present, so rows moved on by a later present may move back.
            QList<qint64> ids;
            while (!memory.looks.isEmpty() && memory.looks.last().now > present)
                ids += memory.looks.takeLast().ids;
            Statement reader(db, AlarmSql::kScheduleFieldsOfId);
            if (!reader.ok())
                failure = QStringLiteral("cannot be read: %1").arg(reader.error());
            for (const qint64 id : std::as_const(ids)) {
                if (!failure.isEmpty())
                    break;
                reader.bind(1, id);
                readAll(reader);
            }
        } else if (std::pair(boundDate, boundTime) > std::pair(memory.boundDate, memory.boundTime)
                   && memory.leftRows.isEmpty()) {
            // Only rows whose moment has passed since the last call, in the order of the index.
            Statement reader(db, AlarmSql::kScheduleFieldsBetween);
            if (!reader.ok()) {
                failure = QStringLiteral("cannot be read: %1").arg(reader.error());
            } else {
                bindPassedSinceLastCall(reader);
                readAll(reader);
            }
        } else if (std::pair(boundDate, boundTime) > std::pair(memory.boundDate, memory.boundTime)) {
            // The same rows from the index alone; only those not as a call left them are read whole.
            Statement moments(db, AlarmSql::kMomentsBetween);
            Statement reader(db, AlarmSql::kScheduleFieldsOfId);
            if (!moments.ok() || !reader.ok()) {
                failure = QStringLiteral("cannot be read: %1").arg(moments.ok() ? reader.error() : moments.error());
            } else {
                bindPassedSinceLastCall(moments);
                std::vector<qint64> unknown;
                int step = SQLITE_ROW;
                while (failure.isEmpty() && (step = sqlite3_step(moments.get())) == SQLITE_ROW) {
                    sqlite3_stmt* row = moments.get();
                    const qint64 id = sqlite3_column_int64(row, 0);
                    const auto left = memory.leftRows.constFind(id);
                    std::optional<LeftTexts> texts;
                    if (left != memory.leftRows.cend())
                        texts = LeftTexts{memory.leftGroups[*left].date, memory.leftGroups[*left].time};
                    if (rowIsAsLeft(!full, texts, sqlite3_column_type(row, 1) == SQLITE_TEXT, columnBytes(row, 1),
                                    sqlite3_column_type(row, 2) == SQLITE_TEXT, columnBytes(row, 2)))
                        readLeftRow(id, *left);
                    else
                        unknown.push_back(id);
                }
                if (failure.isEmpty() && step != SQLITE_DONE)
                    failure = QStringLiteral("cannot be read: %1").arg(moments.error());
                sqlite3_reset(moments.get());
                for (const qint64 id : unknown) {
                    if (!failure.isEmpty())
                        break;
                    reader.bind(1, id);
                    readRows(reader);
                }
                writePending();
            }
        }
        if (!full && failure.isEmpty()) {
            const bool hourMoved = back || !sameHour(present, memory.lastNow);
            const bool monthMoved = back || !sameMonth(present, memory.lastNow);
            QList<AlarmRow> due;
            for (auto it = memory.watched.cbegin(); it != memory.watched.cend(); ++it) {
                if ((it->recheck == Recheck::EveryCall || (it->recheck == Recheck::HourChange && hourMoved)
                     || (it->recheck == Recheck::MonthChange && monthMoved))
                    && !seen.contains(it.key()))
                    due.append(it->row);
            }
            for (const AlarmRow& row : std::as_const(due)) {
                if (!failure.isEmpty())
                    break;
                moveOn(row, rescheduleRow(row, now, m_localTime));
            }
        }

        trim.wanted = looked.size() > kRowsBeforeTrim;
        if (failure.isEmpty() && !query.exec(AlarmSql::commit()))
            failure = QStringLiteral("cannot be changed: %1").arg(sqlErrorText(query.lastError()));
        if (!failure.isEmpty()) {
            query.exec(AlarmSql::rollback());
        } else {
            // A commit that wrote moves the counter on by one; any other step is someone else's.
            memory.file = stamp;
            if (wrote)
                ++memory.file.changeCounter;
            memory.zone = zone;
            memory.lastNow = present;
            memory.boundDate = boundDate;
            memory.boundTime = boundTime;
            if (!looked.isEmpty())
                memory.looks.append(Memory::Look{present, looked});
            while (!memory.looks.isEmpty() && memory.looks.first().now.msecsTo(present) > kLookSpanMs) {
                memory.floor = std::max(memory.floor, memory.looks.first().now);
                memory.looks.removeFirst();
            }
            memory.valid = stamp.valid;
            // Each call leaves its rows in groups of its own; those no row is left in any more go.
            if (memory.leftGroups.size() > kMostLeftGroups / 2) {
                std::vector<qint64> moved(memory.leftGroups.size(), -1);
                std::vector<Memory::LeftGroup> kept;
                for (auto it = memory.leftRows.begin(); it != memory.leftRows.end(); ++it) {
                    qint64& to = moved[*it];
                    if (to < 0) {
                        to = qint64(kept.size());
                        kept.push_back(std::move(memory.leftGroups[*it]));
                    }
                    *it = quint32(to);
                }
                memory.leftGroups = std::move(kept);
            }
        }
    }
    // Every write above names its failure so; the transaction was rolled back.
    m_writesFailing = failure.startsWith(QLatin1String("cannot be changed"));
    if (m_writesFailing)
        return DbStatus::writeFailure(m_database.failureText(failure));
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
    m_nextId = 0;
    bool anyRow = false;
    bool found = false;
    // Rows that read before the present minus a second are past (or unreadable): start after them.
    const QDateTime present = presentMoment();
    const QDateTime edge = present.addMSecs(-1000).toLocalTime();
    const QTime edgeTime(edge.time().hour(), edge.time().minute(), edge.time().second());
    QSet<qint64>* unreadable = m_memory && m_memory->valid ? &m_memory->unreadable : nullptr;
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
