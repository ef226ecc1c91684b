// Announcement latency: from an interval boundary of the wall clock to the first sound on the
// desktop's sink, for tellora and for the naive 500 ms tray clock built beside this file (run it
// under tests/system/with-desktop). Each round starts the program on a shifted wall clock
// (libfaketime), so that a five-minute boundary comes a few seconds after the start. The shift holds
// a fraction of a second that differs from round to round (spread evenly over a second): Qt lays a
// 500 ms timer on half seconds of the monotonic clock, so a clock that is not aligned to the wall
// clock meets the boundary at a phase set by the two clocks' offset, which is fixed on one machine
// and arbitrary between machines. The sink's monitor is read as it plays; both programs are
// measured the same way, so the sound server's own delay is in both figures.
// Prints "key value" lines for bench/run.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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

constexpr int kRate = 44100;
constexpr int kThreshold = 800;   // of 32767: well above the silence of a null sink
constexpr qint64 kLeadMs = 8000;  // from the start to the boundary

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

// One round: the milliseconds from the boundary to the first sound, or nothing when none came.
std::optional<double> round(const QString& program, bool isTellora, const QString& library, int phaseMs)
{
    QTemporaryDir home;
    if (isTellora) {
        QSettings settings(home.filePath(QStringLiteral("config/Tellora/Tellora.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/Interval"), QStringLiteral("0"));   // every 5 minutes
        settings.sync();
    }

    // The shift puts a five-minute boundary of the program's clock at a real moment about kLeadMs on,
    // phaseMs off the real clock's phase within the second.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 fiveMinutes = 300'000;
    const qint64 fakeBoundary = ((startMs + kLeadMs + 600'000) / fiveMinutes) * fiveMinutes;
    const qint64 shiftMs = (fakeBoundary - (startMs + kLeadMs)) / 1000 * 1000 - phaseMs;
    const qint64 realBoundary = fakeBoundary - shiftMs;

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
    env.insert(QStringLiteral("LD_PRELOAD"), library);
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("+%1s").arg(double(shiftMs) / 1000.0, 0, 'f', 3));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.start(program, {});
    if (!run.waitForStarted(10000))
        return std::nullopt;

    std::optional<double> onset;
    QByteArray pending;
    while (QDateTime::currentMSecsSinceEpoch() < realBoundary + 4000 && !onset) {
        if (!recorder.waitForReadyRead(20))
            continue;
        const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
        pending += recorder.readAllStandardOutput();
        const qsizetype frames = pending.size() / 2;
        const auto* samples = reinterpret_cast<const qint16*>(pending.constData());
        // Only sound after the start of the second before the boundary counts (not start-up noise).
        for (qsizetype i = 0; i < frames && arrived > realBoundary - 1000; ++i) {
            if (std::abs(int(samples[i])) > kThreshold) {
                onset = double(arrived) - double(frames - i) * 1000.0 / kRate - double(realBoundary);
                break;
            }
        }
        pending.remove(0, frames * 2);
    }

    ::kill(pid_t(run.processId()), SIGTERM);
    if (!run.waitForFinished(10000)) {
        run.kill();
        run.waitForFinished();
    }
    recorder.kill();
    recorder.waitForFinished();
    return onset;
}

void report(const char* name, std::vector<double> values, int rounds)
{
    std::printf("%s_latency_rounds %d\n%s_latency_heard %zu\n", name, rounds, name, values.size());
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%s_latency_min_ms %.0f\n%s_latency_median_ms %.0f\n%s_latency_max_ms %.0f\n", name, values.front(),
                name, values[values.size() / 2], name, values.back());
    std::printf("%s_latency_all_ms", name);
    for (const double value : values)
        std::printf(" %.0f", value);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString tellora, naive;
    int rounds = 3;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--tellora"))
            tellora = args[i + 1];
        else if (args[i] == QLatin1String("--naive"))
            naive = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    const QString library = fakeTimeLibrary();
    if (tellora.isEmpty() || naive.isEmpty() || library.isEmpty() || qEnvironmentVariableIsEmpty("TELLORA_TEST_SINK")) {
        std::fprintf(stderr, "usage: bench-announce-latency --tellora PATH --naive PATH [--rounds N]\n"
                             "(needs libfaketime and the desktop of tests/system/with-desktop)\n");
        return 2;
    }
    std::vector<double> ours, reference;
    for (int i = 0; i < rounds; ++i) {
        const int phaseMs = i * 1000 / rounds;
        // Taking turns, so that both meet the same load on the machine.
        if (const auto ms = round(tellora, true, library, phaseMs))
            ours.push_back(*ms);
        if (const auto ms = round(naive, false, library, phaseMs))
            reference.push_back(*ms);
    }
    report("tellora", ours, rounds);
    report("naive", reference, rounds);
    return 0;
}
