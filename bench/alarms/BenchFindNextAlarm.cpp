// FindNextAlarm (which reschedules every row) over 10 to 10,000 alarms of mixed frequencies on a
// real file. "steady": the clock stands still, so no row changes; "hour on": the clock moves an
// hour before each call, so every hourly alarm (a fifth of them) and some others are rewritten.

#include "alarms/AlarmDatabase.h"
#include "alarms/AlarmScheduler.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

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

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%8s %14s %8s %14s %8s\n", "alarms", "steady ms", "growth", "hour on ms", "growth");
    double previousSteady = 0;
    double previousMoving = 0;
    for (const int count : {10, 100, 1000, 10000}) {
        QTemporaryDir dir;
        const AlarmDatabase database(dir.filePath(QStringLiteral("Tellora Alarms.db")));
        if (!database.prepare() || !fill(database, count)) {
            std::fprintf(stderr, "cannot set up %d alarms\n", count);
            return 1;
        }
        FakeClock clock(QDateTime(QDate(2024, 6, 12), QTime(10, 20)));
        FakeSoundOutput sound;
        ClipPlayer player(sound);
        FakeMessageBoxes boxes;
        FakeShell shell;
        FakeTrayService service;
        TrayIcon tray(service);
        tray.SetToolTipText(QStringLiteral("Next Alarm: "));
        AlarmScheduler scheduler(database, clock, player, boxes, shell, tray);
        if (!scheduler.FindNextAlarm())   // moves everything on once
            return 1;

        std::vector<double> steady;
        std::vector<double> moving;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            if (!scheduler.FindNextAlarm())
                return 1;
            steady.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int run = 0; run < kRuns; ++run) {
            clock.advance(3600 * 1000);
            QElapsedTimer timer;
            timer.start();
            if (!scheduler.FindNextAlarm())
                return 1;
            moving.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double s = medianMs(steady);
        const double m = medianMs(moving);
        char growthS[16] = "-";
        char growthM[16] = "-";
        if (previousSteady > 0) {
            std::snprintf(growthS, sizeof growthS, "x%.1f", s / previousSteady);
            std::snprintf(growthM, sizeof growthM, "x%.1f", m / previousMoving);
        }
        std::printf("%8d %14.3f %8s %14.3f %8s\n", count, s, growthS, m, growthM);
        previousSteady = s;
        previousMoving = m;
    }
    return 0;
}
