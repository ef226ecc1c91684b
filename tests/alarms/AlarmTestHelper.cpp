// Child process for the tests: "reschedule <db>" reschedules the file over and over with the clock
// an hour further each time, printing "done N" after each; "record <file> args..." writes its
// arguments, one per line, to file; "program <text>" carries out an alarm's Program text.

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/real/DesktopShell.h"
#include "platform/tray/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("record") && args.size() >= 3) {
        QFile out(args[2] + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly))
            return 2;
        for (const QString& arg : args.mid(3))
            out.write(arg.toUtf8() + '\n');
        out.close();
        return QFile::rename(args[2] + QStringLiteral(".part"), args[2]) ? 0 : 2;
    }
    if (mode == QLatin1String("program") && args.size() == 3) {
        DesktopShell shell;
        const ProgramLaunch launch = splitProgramText(args[2]);
        return shell.open(launch.file, launch.parameters) || shell.runCommandLine(args[2]) ? 0 : 1;
    }
    if (mode == QLatin1String("reschedule") && args.size() == 3) {
        const AlarmDatabase database(args[2]);
        FakeClock clock(QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
        FakeSoundOutput sound;
        ClipPlayer player(sound);
        FakeMessageBoxes boxes;
        DesktopShell shell;
        AlarmScheduler scheduler(database, clock, player, boxes, shell);
        for (int n = 1;; ++n) {
            clock.advance(3600 * 1000);
            const DbStatus status = scheduler.RescheduleAlarms();
            if (!status) {
                std::fprintf(stderr, "%s\n", qPrintable(status.message()));
                return 1;
            }
            std::printf("done %d\n", n);
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "usage: %s reschedule DB | record FILE ARGS... | program TEXT\n", argv[0]);
    return 2;
}
