// An alarm's message box as the running program shows it: tellora is started on an alarm file
// holding one once-only alarm with a long message, on a wall clock shifted (libfaketime) so that
// the alarm's minute comes a few seconds after the start. The program speaks the time and then
// shows the box; measured are the time from the minute's start to the box's window being on
// screen, and from the end of the spoken time (the sink's monitor, read as it plays) to the box.
// Run it under tests/system/with-desktop. Prints "<case> <median> <max>" lines of each figure, ms.
#include "alarms/core/AlarmDatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <csignal>

namespace {

// The recording is made at this rate, and round() uses it to turn frame counts into milliseconds.
constexpr int kRate = 44100;
constexpr int kThreshold = 800;   // of 32767: well above the silence of a null sink
constexpr qint64 kLeadMs = 8000;  // from the start to the alarm's minute

// The first path that exists wins. An empty result makes main() stop with the usage text, since
// the clock cannot be shifted without the library.
QString fakeTimeLibrary()
{
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return {};
}

// Repeats a 32-character phrase until size is reached and cuts any surplus, so the result has
// exactly size characters. At 1 MiB that is 32768 repeats, in one paragraph or as that many lines.
QString message(qsizetype size, bool lines)
{
    const QString words = lines ? QStringLiteral("the tea is ready and the kettle\n")
                                : QStringLiteral("the tea is ready and the kettle ");
    QString text;
    while (text.size() < size)
        text += words;
    return text.left(size);
}

// xdotool prints an id for each visible window titled exactly "Bench Alarm", so blank output means
// no box yet. A search that cannot start also counts as not shown.
bool boxShown()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Bench Alarm$")});
    search.waitForFinished(10000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

struct Figures
{
    double fromMinute = 0;
    double fromSpeech = 0;
};

// Runs tellora once in a throwaway home and returns both delays, or nothing when a step fails or
// the box or the speech was not observed. On an early return the QProcess destructors end what was
// started before home, declared first, deletes its directory.
std::optional<Figures> round(const QString& tellora, const QString& library, const QString& text)
{
    QTemporaryDir home;
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = 60'000;
    // Adding two minutes before rounding down keeps the shift forward, by more than one and at
    // most two minutes. Example: a start 30 s past a minute puts the real due moment at 38 s; 38 +
    // 120 = 158 rounds down to 120, so shiftMs is 82 s and realMinute is startMs + 8 s.
    const qint64 fakeMinute = ((startMs + kLeadMs + 120'000) / minute) * minute;
    const qint64 shiftMs = fakeMinute - (startMs + kLeadMs);
    const qint64 realMinute = fakeMinute - shiftMs;
    {
        const AlarmDatabase database(home.filePath(QStringLiteral("data/Tellora/Tellora Alarms.db")));
        if (!database.prepare())
            return std::nullopt;
        // The alarm is stored in the shifted time the program will read; the loop below waits on
        // realMinute, as this process keeps the real clock.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(fakeMinute);
        AlarmRow row;
        row.description = QStringLiteral("Bench");
        row.message = text;
        row.frequency = 0;
        row.date = storedDate(at.date());
        row.time = storedTime(at.time());
        if (!database.insertRow(row))
            return std::nullopt;
    }

    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("TELLORA_TEST_SINK")),
                    QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                    QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5"), QStringLiteral("--raw")});
    if (!recorder.waitForStarted(10000))
        return std::nullopt;

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), home.path());
    QDir().mkpath(home.filePath(QStringLiteral("instance")));
    env.insert(QStringLiteral("TELLORA_INSTANCE_DIR"), home.filePath(QStringLiteral("instance")));
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1s").arg(double(shiftMs) / 1000.0, 0, 'f', 3));
    // Only the wall clock is shifted; timers on the monotonic clock keep running in real time.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.start(tellora, {});
    if (!run.waitForStarted(10000))
        return std::nullopt;

    // The last loud frame heard so far, in real milliseconds since the epoch.
    std::optional<double> lastSound;
    std::optional<double> shown;
    QByteArray pending;
    while (QDateTime::currentMSecsSinceEpoch() < realMinute + 30000 && !shown) {
        if (recorder.waitForReadyRead(5)) {
            const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
            pending += recorder.readAllStandardOutput();
            // A read may end in the middle of a sample; the odd byte stays in pending and is
            // joined with the next read.
            const qsizetype frames = pending.size() / 2;
            const auto* samples = reinterpret_cast<const qint16*>(pending.constData());
            for (qsizetype i = 0; i < frames; ++i) {
                // Frames are counted back from the moment their chunk arrived: in a chunk of 441,
                // the first lies 10 ms before arrived. Later loud frames overwrite earlier ones,
                // and chunks arriving over a second before the minute are ignored.
                if (std::abs(int(samples[i])) > kThreshold && arrived > realMinute - 1000)
                    lastSound = double(arrived) - double(frames - i) * 1000.0 / kRate;
            }
            pending.remove(0, frames * 2);
        }
        // The moment is read after the search returns, so the run time of xdotool is part of both
        // figures.
        if (QDateTime::currentMSecsSinceEpoch() > realMinute && boxShown())
            shown = double(QDateTime::currentMSecsSinceEpoch());
    }

    ::kill(pid_t(run.processId()), SIGTERM);
    // SIGTERM gets 10 s to work before the forced kill; the waits let the process end before home
    // is deleted.
    if (!run.waitForFinished(10000)) {
        run.kill();
        run.waitForFinished();
    }
    recorder.kill();
    recorder.waitForFinished();
    if (!shown || !lastSound)
        return std::nullopt;
    // A box seen 4200 ms after the minute, with the last loud frame at 3900 ms, gives 4200 and
    // 300.
    return Figures{*shown - double(realMinute), *shown - *lastSound};
}

// Sorts its own copy of the values. For an even count the median is the upper middle value, of
// four the third; an empty list prints no line.
void report(const char* name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%s %.1f %.1f\n", name, values[values.size() / 2], values.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--tellora"));
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    // Text that is not a number converts to 0 and is raised to one run.
    const int runs = runsAt >= 0 && runsAt + 1 < args.size() ? std::max(1, args.at(runsAt + 1).toInt()) : 3;
    const QString library = fakeTimeLibrary();
    if (at < 0 || at + 1 >= args.size() || library.isEmpty() || qEnvironmentVariableIsEmpty("TELLORA_TEST_SINK")) {
        std::fprintf(stderr, "usage: bench-alarm-box --tellora PATH [--runs N]\n"
                             "(needs libfaketime, xdotool and the desktop of tests/system/with-desktop)\n");
        return 2;
    }
    const QString tellora = args.at(at + 1);
    struct Case
    {
        const char* name;
        bool lines;
    };
    bool any = false;
    for (const Case& c : {Case{"1MiB_paragraph", false}, Case{"1MiB_lines", true}}) {
        const QString text = message(1024 * 1024, c.lines);
        std::vector<double> fromMinute;
        std::vector<double> fromSpeech;
        for (int i = 0; i < runs; ++i) {
            // A failed run is dropped, so a median may rest on fewer values than runs.
            if (const auto figures = round(tellora, library, text)) {
                fromMinute.push_back(figures->fromMinute);
                fromSpeech.push_back(figures->fromSpeech);
            }
        }
        report(QByteArray(c.name).append("_from_minute").constData(), fromMinute);
        report(QByteArray(c.name).append("_after_speech").constData(), fromSpeech);
        any = any || !fromMinute.empty();
    }
    return any ? 0 : 1;
}
