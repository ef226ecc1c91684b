// Measures how closely the clips of an announcement follow one another on a real sound server:
// "(Ting) the time is seven oh five P M", repeatedly, while recording the sink's monitor; then finds
// the gaps between clips in the recording and compares each announcement's wall time with the sum
// of its clip lengths. With --tellora PATH each announcement is the running program's own: it is
// started on a clock set to a few seconds before 7:05 PM (libfaketime) with an announcement every
// five minutes, and ended once it has spoken; the wall time is then the recorded sound's, from the
// first clip's start to the last clip's end. Without it the clips are played here through the
// program's player. Run it through bench/sound/run, which runs it on a private PulseAudio server
// and on a private PipeWire, each with a null sink.
#include "platform/real/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <csignal>

namespace {

constexpr int kRate = 44100; // the recording's rate

struct Span
{
    std::size_t first = 0;
    std::size_t last = 0; // inclusive
};

// Runs of sound separated by at least minSilence exact zeros (the null sink's silence).
std::vector<Span> soundRuns(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to,
                            std::size_t minSilence)
{
    std::vector<Span> runs;
    std::size_t zeros = 0;
    for (std::size_t i = from; i <= to && i < s.size(); ++i) {
        if (s[i] == 0) {
            ++zeros;
            continue;
        }
        if (runs.empty() || zeros >= minSilence)
            runs.push_back({i, i});
        runs.back().last = i;
        zeros = 0;
    }
    return runs;
}

double ms(std::size_t samples)
{
    return 1000.0 * double(samples) / kRate;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double maximum(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

class Recorder
{
public:
    explicit Recorder(const QString& path) : m_path(path) {}

    bool start()
    {
        QFile::remove(m_path);
        m_process.setStandardOutputFile(m_path);
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                         QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                         QStringLiteral("--latency-msec=10")});
        return m_process.waitForStarted(30000) && waitForBytes(4 * kRate / 5);
    }

    std::vector<std::int16_t> stop()
    {
        waitForBytes(QFileInfo(m_path).size() + 4 * kRate / 2); // the tail of the last sound
        m_process.terminate();
        m_process.waitForFinished(10000);
        std::vector<std::int16_t> left;
        QFile raw(m_path);
        if (raw.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = raw.readAll();
            const auto* frames = reinterpret_cast<const std::int16_t*>(bytes.constData());
            for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2)
                left.push_back(frames[i]);
        }
        return left;
    }

private:
    bool waitForBytes(qint64 bytes)
    {
        const QDeadlineTimer limit(30000);
        while (QFileInfo(m_path).size() < bytes && !limit.hasExpired() &&
               m_process.state() == QProcess::Running)
            QThread::msleep(10);
        return QFileInfo(m_path).size() >= bytes;
    }

    QString m_path;
    QProcess m_process;
};

struct Figures
{
    std::vector<double> gapsMs;
    std::vector<double> wallRatios;
    std::size_t announcements = 0;
    double soundSeconds = 0; // per announcement, median
    double wallSeconds = 0;  // per announcement, median
};

void printRow(const char* name, const Figures& f)
{
    std::printf("%-28s %6zu %9.1f %9.1f %9.3f %9.3f %10.3f %9.3f\n", name, f.announcements, median(f.gapsMs),
                maximum(f.gapsMs), median(f.wallRatios), maximum(f.wallRatios), f.soundSeconds,
                f.wallSeconds);
}

QString fakeTimeLibrary()
{
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
          "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return {};
}

// count starts of the program, each on a clock that reaches 7:05 PM a few seconds after its start;
// each is ended once its announcement is over.
bool announceByProgram(const QString& tellora, int count, const QString& folder)
{
    const QString library = fakeTimeLibrary();
    if (library.isEmpty()) {
        std::fprintf(stderr, "bench-sound: --tellora needs libfaketime\n");
        return false;
    }
    for (int a = 0; a < count; ++a) {
        QTemporaryDir home(folder + QStringLiteral("/home.XXXXXX"));
        {
            QSettings settings(home.filePath(QStringLiteral("config/Tellora/Tellora.ini")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("Options/Interval"), QStringLiteral("0")); // every 5 minutes
            settings.setValue(QStringLiteral("Options/Female Voice"), QStringLiteral("True"));
            settings.setValue(QStringLiteral("Options/Chime"), QStringLiteral("1"));
            settings.setValue(QStringLiteral("Options/Chime Type"), QStringLiteral("2"));
            settings.setValue(QStringLiteral("Options/The Time Is"), QStringLiteral("1"));
            settings.setValue(QStringLiteral("Options/AM/PM/Hours"), QStringLiteral("1"));
            settings.setValue(QStringLiteral("Options/12/24 Hours"), QStringLiteral("12"));
            settings.sync();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), home.path());
        QDir().mkpath(home.filePath(QStringLiteral("instance")));
        env.insert(QStringLiteral("TELLORA_INSTANCE_DIR"), home.filePath(QStringLiteral("instance")));
        env.insert(QStringLiteral("LD_PRELOAD"), library);
        // The clock starts at this reading when the program starts and runs on from there.
        env.insert(QStringLiteral("FAKETIME"),
                   QStringLiteral("@%1 19:04:55").arg(QDate::currentDate().toString(Qt::ISODate)));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(tellora, {});
        if (!run.waitForStarted(10000))
            return false;
        // 5 s to the boundary, the announcement's 3.7 s, and room for a slow start.
        QThread::sleep(12);
        ::kill(pid_t(run.processId()), SIGTERM);
        if (!run.waitForFinished(10000)) {
            run.kill();
            run.waitForFinished();
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 20;
    QString server = QStringLiteral("the server");
    QString program; // the tellora to record, or empty for the player here
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--count") && i + 1 < args.size())
            count = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else if (args[i] == QLatin1String("--tellora") && i + 1 < args.size())
            program = args[++i];
        else {
            std::fprintf(stderr, "usage: bench-sound [--count N] [--server NAME] [--tellora PATH]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("PULSE_SINK")) {
        std::fprintf(stderr, "bench-sound: run it through bench/sound/run (needs PULSE_SINK)\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // One stream per announcement, closed when the event loop runs between them.
    const std::vector<int> sequence = {303, 191, 107, 100, 105, 194};
    std::vector<std::size_t> lengths; // in recorded samples
    std::vector<std::size_t> leads;   // the silence a clip starts with, in recorded samples
    std::size_t lastTail = 0;         // the silence the last clip ends with, in recorded samples
    double clipSum = 0;
    for (int n : sequence) {
        SoundReader reader;
        if (!reader.openBytes(ClipPlayer::clipBytes(n)))
            return 1;
        const std::vector<float> samples = reader.readAll();
        const double seconds = double(samples.size()) / reader.channels() / reader.sampleRate();
        lengths.push_back(std::size_t(seconds * kRate + 0.5));
        const auto sound = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
        const double lead = double(sound - samples.begin()) / reader.channels() / reader.sampleRate();
        leads.push_back(std::size_t(lead * kRate + 0.5));
        const auto last = std::find_if(samples.rbegin(), samples.rend(), [](float v) { return v != 0.0f; });
        lastTail = std::size_t(
            double(last - samples.rbegin()) / reader.channels() / reader.sampleRate() * kRate + 0.5);
        clipSum += seconds;
    }

    Recorder ours(dir.filePath(QStringLiteral("tellora.raw")));
    if (!ours.start()) {
        std::fprintf(stderr, "bench-sound: cannot record the sink's monitor\n");
        return 1;
    }
    std::vector<double> walls;
    if (program.isEmpty()) {
        PulseSoundOutput output;
        ClipPlayer player(output);
        for (int a = 0; a < count; ++a) {
            QElapsedTimer timer;
            timer.start();
            {
                // As the composer plays them: one sentence.
                const ClipPlayer::Sentence sentence(player);
                for (int n : sequence)
                    player.PlayClip(n);
            }
            walls.push_back(double(timer.nsecsElapsed()) / 1e9);
            QCoreApplication::processEvents();
            QThread::msleep(400); // a clear silence between announcements
        }
    } else if (!announceByProgram(program, count, dir.path())) {
        return 1;
    }
    const std::vector<std::int16_t> recorded = ours.stop();

    Figures tellora;
    std::vector<double> residuals;
    const std::vector<Span> announcements = soundRuns(recorded, 0, recorded.size(), std::size_t(kRate / 5));
    tellora.announcements = announcements.size();
    for (const Span& span : announcements) {
        // Each clip lasts exactly its length in the recording; the next starts at the first
        // sound after that, less the silence that clip itself starts with.
        std::size_t start = span.first - std::min(span.first, leads[0]);
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            const std::size_t end = start + lengths[i];
            std::size_t next = end;
            while (next <= span.last && recorded[next] == 0)
                ++next;
            next = std::max(end, next - std::min(next, leads[i + 1]));
            tellora.gapsMs.push_back(ms(next - end));
            start = next;
        }
        residuals.push_back(ms(span.last + 1 + lastTail) - ms(start + lengths.back()));
        if (!program.isEmpty())
            walls.push_back(double(span.last + 1 + lastTail - (span.first - std::min(span.first, leads[0]))) /
                            kRate);
    }
    for (double w : walls)
        tellora.wallRatios.push_back(w / clipSum);
    tellora.soundSeconds = clipSum;
    tellora.wallSeconds = median(walls);

    const QByteArray rowName = QStringLiteral("Tellora%1 on %2")
                                   .arg(program.isEmpty() ? QStringLiteral("'s player") : QString(), server)
                                   .toUtf8();
    std::printf("Announcement: (Ting) the time is seven oh five P M = clips");
    for (int n : sequence)
        std::printf(" %d", n);
    std::printf("; %d announcements; %d cores\n\n", count, QThread::idealThreadCount());
    std::printf("%-28s %6s %9s %9s %9s %9s %10s %9s\n", "", "runs", "gap med", "gap max", "wall/sum",
                "wall/sum", "sound (s)", "wall (s)");
    std::printf("%-28s %6s %9s %9s %9s %9s %10s %9s\n", "", "found", "(ms)", "(ms)", "median", "max",
                "median", "median");
    printRow(rowName.constData(), tellora);
    std::printf("%-28s %6s %9s %9s %9s\n", "target", "", "<= 3", "<= 10", "<= 1.01");
    std::printf("\n%zu gaps measured; clip ends found within %.2f ms of the recording's end.\n",
                tellora.gapsMs.size(), maximum([&] {
                    std::vector<double> a;
                    for (double r : residuals)
                        a.push_back(std::abs(r));
                    return a;
                }()));
    if (tellora.announcements != std::size_t(count))
        std::printf("WARNING: %zu announcements found in the recording, %d played\n", tellora.announcements,
                    count);
    if (tellora.announcements == 0) {
        // Nothing was heard, so there is nothing to measure: no figures line for bench/run.
        std::printf("Targets NOT met: no announcement was found in the recording.\n");
        return 1;
    }
    const bool met =
        median(tellora.gapsMs) <= 3 && maximum(tellora.gapsMs) <= 10 && median(tellora.wallRatios) <= 1.01;
    std::printf("Targets %s.\n", met ? "met" : "NOT met");
    // One line for scripts (bench/run).
    std::printf("figures announcements %zu gap_median_ms %.1f gap_max_ms %.1f wall_ratio_median %.3f "
                "wall_ratio_max %.3f sound_s %.3f wall_s %.3f\n",
                tellora.announcements, median(tellora.gapsMs), maximum(tellora.gapsMs),
                median(tellora.wallRatios), maximum(tellora.wallRatios), tellora.soundSeconds,
                tellora.wallSeconds);
    return 0;
}
