// FindNextAlarm over 10 to 100,000 alarms of mixed frequencies on a real file. "steady": the clock
// stands still, so no row changes; "hour on": the clock moves an hour before each call, so every
// hourly alarm (a fifth of them) and the others whose run falls in that hour are really due and
// rewritten. Each size is measured on a fresh scheduler after one call has moved everything on, as
// start-up does. Prints min, median and max of the runs in milliseconds, one line per size, and the
// first call of a new scheduler on the file as the runs left it (what a restart of the program costs)
// and the first call of one eight days later, when every hourly, daily and weekly row has fallen due
// meanwhile (what the first start after a week away costs).
//
// --page-size N rebuilds each filled file with pages of N bytes, as a file made by an earlier
// version (4096) still has them.
//
// Usage: bench_find_next_alarm [--runs N] [--sizes 10,1000,10000,100000] [--page-size N]

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/tray/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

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

    std::printf("%8s %10s %10s %10s %10s %10s %10s %10s %10s %11s\n", "alarms", "first_ms", "steady_min", "steady_med",
                "steady_max", "hour_min", "hour_med", "hour_max", "restart_ms", "fell_due_ms");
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
        for (int run = 0; run < runs; ++run) {
            clock.advance(3600 * 1000);
            QElapsedTimer timer;
            timer.start();
            if (!scheduler.FindNextAlarm())
                return 1;
            moving.push_back(double(timer.nsecsElapsed()) / 1e6);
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
        std::printf("%8d %10.1f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.1f %11.1f\n", count, firstMs, s.min,
                    s.median, s.max, m.min, m.median, m.max, restartMs, fellDueMs);
        std::fflush(stdout);
    }
    return 0;
}
