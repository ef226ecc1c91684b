// FindNextAlarm over 10 to 100,000 alarms of mixed frequencies on a real file. "steady": the clock
// stands still, so no row changes; "hour on": the clock moves an hour before each call, so every
// hourly alarm (a fifth of them) and the others whose run falls in that hour are really due and
// rewritten. Each size is measured on a fresh scheduler after one call has moved everything on, as
// start-up does. Prints min, median and max of the runs in milliseconds, one line per size, and the
// first call of a new scheduler on the file as the runs left it (what a restart of the program costs)
// and the first call of one eight days later, when every hourly, daily and weekly row has fallen due
// meanwhile (what the first start after a week away costs).
//
// Beside each call an hour on, "alone" is SQLite by itself writing the same rows on a copy of the
// file as the call found it: one plain UPDATE moves on every recurring row whose moment the hour
// passed (hourly rows an hour, daily a day, weekly a week, monthly a month), then the commit, on a new
// connection with the program's journal mode and page cache. No rule of ours runs, so it shows how
// much of a call is SQLite's own writing and committing of those rows on this machine. The two run
// side by side, so their ratio holds when a shared machine's speed changes between runs.
//
// --page-size N rebuilds each filled file with pages of N bytes, as a file made by an earlier
// version (4096) still has them.
//
// Usage: bench_find_next_alarm [--runs N] [--sizes 10,1000,10000,100000] [--page-size N]
// Columns: alarms, first call, steady min/median/max, an hour on min/median/max, restart, eight days
// on, SQLite alone min/median/max (milliseconds), and the median of each call's time over SQLite
// alone's beside it.

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "alarms/core/AlarmStatements.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/tray/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool fill(const AlarmDatabase& database, int count)
{
    AlarmConnection connection(database);
    QSqlQuery query(connection.db());
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO Alarms (Description, Message, Frequency, Date, Time, Other) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        const int frequency = i % 5;
        query.addBindValue(QStringLiteral("Alarm %1").arg(i));
        query.addBindValue(QStringLiteral("Message %1").arg(i));
        query.addBindValue(frequency);
        query.addBindValue(storedDate(QDate(2024, 1, 1).addDays(i % 400)));
        query.addBindValue(storedTime(QTime(i % 24, (i * 7) % 60)));
        query.addBindValue(frequency == 1   ? QString::number(i % 60)
                           : frequency == 4 ? QString::number(i % 31 + 1)
                                            : QStringLiteral("0,1,1,1,1,1,0,"));
        if (!query.exec())
            return false;
    }
    return query.exec(QStringLiteral("COMMIT"));
}

bool setPageSize(const AlarmDatabase& database, int pageSize)
{
    AlarmConnection connection(database);
    QSqlQuery query(connection.db());
    return query.exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize)) && query.exec(QStringLiteral("VACUUM"));
}

// The moment texts of a clock reading, as the file stores them.
std::pair<QByteArray, QByteArray> storedMoment(const QDateTime& at)
{
    return {storedDate(at.date()).toUtf8(), storedTime(at.time()).toUtf8()};
}

bool runSql(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite alone moving on the recurring rows due after from and not after until, in one transaction
// on its own connection: milliseconds from BEGIN to the end of COMMIT, or a negative value when it
// fails. changed receives how many rows it wrote.
double sqliteAlone(const QString& path, const QDateTime& from, const QDateTime& until, int& changed)
{
    // One statement for all four frequencies, so the rows are met in one pass as the call meets them.
    static constexpr const char* kMoveOn =
        "UPDATE Alarms SET Date = date(Date || ' ' || Time, CASE Frequency WHEN 1 THEN '+1 hour' WHEN 2 THEN "
        "'+1 day' WHEN 3 THEN '+7 days' ELSE '+1 month' END), Time = time(Date || ' ' || Time, CASE Frequency "
        "WHEN 1 THEN '+1 hour' WHEN 2 THEN '+1 day' WHEN 3 THEN '+7 days' ELSE '+1 month' END) "
        "WHERE Frequency BETWEEN 1 AND 4 AND (Date, Time) > (?1, ?2) AND (Date, Time) <= (?3, ?4)";
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    double ms = -1;
    sqlite3_stmt* update = nullptr;
    const auto [fromDate, fromTime] = storedMoment(from);
    const auto [untilDate, untilTime] = storedMoment(until);
    // The reschedule's own page cache, so both read the file alike.
    const QByteArray pageCache = AlarmSql::largePageCache().toUtf8();
    if (runSql(db, "PRAGMA journal_mode = PERSIST") && runSql(db, pageCache.constData())) {
        QElapsedTimer timer;
        timer.start();
        if (runSql(db, "BEGIN IMMEDIATE") && sqlite3_prepare_v2(db, kMoveOn, -1, &update, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(update, 1, fromDate.constData(), int(fromDate.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 2, fromTime.constData(), int(fromTime.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 3, untilDate.constData(), int(untilDate.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 4, untilTime.constData(), int(untilTime.size()), SQLITE_STATIC);
            if (sqlite3_step(update) == SQLITE_DONE) {
                changed = sqlite3_changes(db);
                sqlite3_finalize(update);
                update = nullptr;
                if (runSql(db, "COMMIT"))
                    ms = double(timer.nsecsElapsed()) / 1e6;
            }
        }
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    return ms;
}

struct Spread
{
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    int pageSize = 0;
    QList<int> sizes = {10, 1000, 10000, 100000};
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--page-size"))
            pageSize = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& size : args[i + 1].split(QLatin1Char(',')))
                sizes.append(size.toInt());
        }
    }

    std::printf("%8s %10s %10s %10s %10s %10s %10s %10s %10s %11s %10s %10s %10s %10s\n", "alarms", "first_ms",
                "steady_min", "steady_med", "steady_max", "hour_min", "hour_med", "hour_max", "restart_ms",
                "fell_due_ms", "alone_min", "alone_med", "alone_max", "ratio_med");
    for (const int count : sizes) {
        QTemporaryDir dir;
        const AlarmDatabase database(dir.filePath(QStringLiteral("Tellora Alarms.db")));
        if (!database.prepare() || !fill(database, count) || (pageSize && !setPageSize(database, pageSize))) {
            std::fprintf(stderr, "cannot set up %d alarms\n", count);
            return 1;
        }
        FakeClock clock(QDateTime(QDate(2024, 6, 12), QTime(10, 20)));
        FakeSoundOutput sound;
        ClipPlayer player(sound);
        FakeMessageBoxes boxes;
        FakeShell shell;
        AlarmScheduler scheduler(database, clock, player, boxes, shell);
        QElapsedTimer first;
        first.start();
        if (!scheduler.FindNextAlarm())   // moves everything on once
            return 1;
        const double firstMs = double(first.nsecsElapsed()) / 1e6;

        std::vector<double> steady;
        std::vector<double> moving;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            if (!scheduler.FindNextAlarm())
                return 1;
            steady.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::vector<double> alone;
        std::vector<double> againstAlone;   // each call over SQLite alone in the same minute: the machine's speed cancels
        const QString copy = dir.filePath(QStringLiteral("alone.db"));
        for (int run = 0; run < runs; ++run) {
            const QDateTime from = clock.now();
            QFile::remove(copy);
            if (!QFile::copy(database.path(), copy))
                return 1;
            // The copy's writing-out must not fall into the timed call's commit.
            ::sync();
            clock.advance(3600 * 1000);
            QElapsedTimer timer;
            timer.start();
            if (!scheduler.FindNextAlarm())
                return 1;
            moving.push_back(double(timer.nsecsElapsed()) / 1e6);
            int changed = 0;
            const double ms = sqliteAlone(copy, from, clock.now(), changed);
            if (ms < 0) {
                std::fprintf(stderr, "SQLite alone failed on %d alarms\n", count);
                return 1;
            }
            alone.push_back(ms);
            againstAlone.push_back(moving.back() / ms);
            if (run == 0)
                std::fprintf(stderr, "%d alarms: SQLite alone wrote %d rows an hour on\n", count, changed);
        }
        // A new run on the file as the last one left it: the first call reads every row once.
        AlarmScheduler restarted(database, clock, player, boxes, shell);
        QElapsedTimer restart;
        restart.start();
        if (!restarted.FindNextAlarm())
            return 1;
        const double restartMs = double(restart.nsecsElapsed()) / 1e6;
        clock.advance(qint64(8) * 24 * 3600 * 1000);
        AlarmScheduler later(database, clock, player, boxes, shell);
        QElapsedTimer fellDue;
        fellDue.start();
        if (!later.FindNextAlarm())
            return 1;
        const double fellDueMs = double(fellDue.nsecsElapsed()) / 1e6;
        const Spread s = spread(steady);
        const Spread m = spread(moving);
        const Spread a = spread(alone);
        std::printf("%8d %10.1f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.1f %11.1f %10.3f %10.3f %10.3f %10.2f\n", count,
                    firstMs, s.min, s.median, s.max, m.min, m.median, m.max, restartMs, fellDueMs, a.min, a.median,
                    a.max, spread(againstAlone).median);
        std::fflush(stdout);
    }
    return 0;
}
