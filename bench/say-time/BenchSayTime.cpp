// Measures `tellora --say-time` as a shortcut key starts it, with no tellora running and with the
// clock running (the command then asks the running program to speak): the time from the command's
// start to its first sound on the sink, and from the command's start to the end of its last word,
// against the sum of the clips that sentence is made of. Records the sink's monitor with parec;
// run it inside tests/system/with-desktop (bench/run does). Prints "key value" lines, and each
// run's figures on standard error. With --session-bus ADDRESS the clock and the command have that
// session bus, as on a desktop (the command then asks over it); without, they have none.
//
// Where a recorded frame lies in time: the recording's length is read every millisecond while it
// runs, and each frame is placed at the earliest moment the arrivals seen during its run allow (the
// recording's start plus frames / rate, the start taken as late as every such arrival permits; a
// stretch the capture lost before that run moves nothing). So parec's read size does
// not round the figures; what parec buffers before its earliest arrival is counted in, so they are
// upper bounds by at most the smallest capture latency seen.
#include "platform/Clock.h"
#include "platform/real/PulseSoundOutput.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr qint64 kFrameBytes = 4; // s16le stereo

// Adds up the length of every clip the composer asks for, without playing anything, and notes the
// silence (zero samples) the first clip starts with and the last one ends with: the recording shows
// where sound is, and those silences are played too.
class LengthCounter final : public SoundOutput
{
public:
    void play(const QByteArray& image) override
    {
        SoundReader reader;
        if (!reader.openBytes(image) || reader.channels() <= 0)
            return;
        const std::vector<float> samples = reader.readAll();
        const double frameSeconds = 1.0 / reader.sampleRate();
        const std::size_t channels = std::size_t(reader.channels());
        const std::size_t frames = samples.size() / channels;
        const auto silent = [&](std::size_t frame) {
            for (std::size_t c = 0; c < channels; ++c) {
                if (samples[frame * channels + c] != 0.0f)
                    return false;
            }
            return true;
        };
        std::size_t lead = 0;
        while (lead < frames && silent(lead))
            ++lead;
        std::size_t tail = 0;
        while (tail < frames - lead && silent(frames - 1 - tail))
            ++tail;
        if (clips == 0)
            leadingSilence = double(lead) * frameSeconds;
        trailingSilence = double(tail) * frameSeconds;
        seconds += double(frames) * frameSeconds;
        ++clips;
    }
    void playFile(const QString&) override {}
    double seconds = 0;
    double leadingSilence = 0;
    double trailingSilence = 0;
    int clips = 0;
};

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime at) : m_at(std::move(at)) {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

bool waitForSize(const QString& path, qint64 bytes)
{
    const QDeadlineTimer limit(30000);
    while (fileSize(path) < bytes && !limit.hasExpired())
        QThread::msleep(5);
    return fileSize(path) >= bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--tellora"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: bench-say-time --tellora PATH [--runs N] [--session-bus ADDRESS]\n");
        return 2;
    }
    const QString tellora = args.at(at + 1);
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt >= 0 && runsAt + 1 < args.size() ? args.at(runsAt + 1).toInt() : 5;
    // With a session bus the running clock takes its name there and the command asks it over the
    // bus, as on a desktop; without one, through the instance channel.
    const qsizetype busAt = args.indexOf(QStringLiteral("--session-bus"));
    const QString bus = busAt >= 0 && busAt + 1 < args.size() ? args.at(busAt + 1) : QString();

    // The sentence of the benchmark's other rows: female voice, Ting chime, "the time is", AM/PM.
    QTemporaryDir home;
    const QString ini = home.filePath(QStringLiteral("config/Tellora/Tellora.ini"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/Female Voice"), QStringLiteral("True"));
        settings.setValue(QStringLiteral("Options/Chime"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Options/Chime Type"), QStringLiteral("2"));
        settings.setValue(QStringLiteral("Options/The Time Is"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Options/AM/PM/Hours"), QStringLiteral("1"));
        settings.setValue(QStringLiteral("Options/12/24 Hours"), QStringLiteral("12"));
    }
    SettingsStore store(ini);
    const OptionState options = LoadOptions(store).options;

    const QString raw = home.filePath(QStringLiteral("rec.raw"));
    QProcess parec;
    parec.setStandardOutputFile(raw);
    QElapsedTimer wall;
    wall.start();
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                 QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                 QStringLiteral("--latency-msec=10")});
    if (!parec.waitForStarted(30000) || !waitForSize(raw, kFrameBytes * kRate / 2)) {
        std::fprintf(stderr, "bench-say-time: parec did not record\n");
        return 1;
    }
    // Every arrival of n frames at wall time t says the recording started at or before
    // t - n / rate; the latest such moment places the frames. Each run is placed by the arrivals
    // seen while it ran: a stretch the capture lost on a busy machine would otherwise move every
    // later frame of one placement for the whole recording.
    struct Arrival
    {
        double ns;
        qint64 frames;
    };
    std::vector<Arrival> arrivals;
    const auto noteArrival = [&] {
        arrivals.push_back({double(wall.nsecsElapsed()), fileSize(raw) / kFrameBytes});
    };
    const auto recordingStartNs = [&](double fromNs, double toNs) {
        double latest = 1e30;
        for (const Arrival& a : arrivals)
            if (a.ns >= fromNs && a.ns <= toNs)
                latest = std::min(latest, a.ns - double(a.frames) * 1e9 / kRate);
        return latest;
    };
    // Waits (noting arrivals every millisecond) until done() or the limit.
    const auto watch = [&](const std::function<bool()>& done, int limitMs) {
        const QDeadlineTimer limit(limitMs);
        while (!done() && !limit.hasExpired()) {
            noteArrival();
            QThread::msleep(1);
        }
        noteArrival();
        return done();
    };

    struct Run
    {
        QString mode;
        double startNs;
        double clipSeconds;
        double leadingSilence;
        double trailingSilence;
    };
    std::vector<Run> started;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), home.path());
    QDir().mkpath(home.filePath(QStringLiteral("instance")));
    env.insert(QStringLiteral("TELLORA_INSTANCE_DIR"), home.filePath(QStringLiteral("instance")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!bus.isEmpty()) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        // No accessibility bus on a private one: its activation would hold the start.
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    }
    const auto sayTimes = [&](const QString& mode) {
        for (int i = 0; i < runs; ++i) {
            QProcess say;
            say.setProcessEnvironment(env);
            // Not in a minute's last two seconds: the command (or the running clock) could read the
            // next minute and speak another sentence than the one measured against.
            watch([] { return QTime::currentTime().second() < 58; }, 5000);
            LengthCounter lengths;
            ClipPlayer counter(lengths);
            const FixedClock clock(QDateTime::currentDateTime());
            Composer(options, store, clock, counter).AnnounceTime();
            watch([] { return false; }, 20);
            const double startNs = double(wall.nsecsElapsed());
            say.start(tellora, {QStringLiteral("--say-time")});
            if (!watch([&] { return say.state() == QProcess::NotRunning || say.waitForFinished(0); }, 60000)
                || say.exitCode() != 0) {
                std::fprintf(stderr, "bench-say-time: tellora --say-time failed: %s\n",
                             say.readAllStandardError().constData());
                return false;
            }
            started.push_back({mode, startNs, lengths.seconds, lengths.leadingSilence, lengths.trailingSilence});
            // Over a second of silence between the sentences, so each is found on its own (the
            // command may return before a running program has finished speaking).
            const qint64 until = fileSize(raw) + kFrameBytes * kRate * (mode == QLatin1String("running") ? 5 : 1);
            watch([&] { return fileSize(raw) >= until; }, 30000);
        }
        return true;
    };
    if (!sayTimes(QStringLiteral("none")))
        return 1;
    {
        // The clock running: the tray program on the same settings, started and settled first.
        QProcess running;
        running.setProcessEnvironment(env);
        running.start(tellora, QStringList());
        const QString socket = home.filePath(QStringLiteral("instance/tellora.socket"));
        if (!watch([&] { return QFileInfo::exists(socket); }, 60000)) {
            std::fprintf(stderr, "bench-say-time: the running tellora did not come up\n");
        } else {
            watch([] { return false; }, 2000);
            sayTimes(QStringLiteral("running"));
        }
        running.terminate();
        if (!running.waitForFinished(10000))
            running.kill();
    }
    parec.terminate();
    parec.waitForFinished(10000);

    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.constData());
    const qint64 frames = bytes.size() / kFrameBytes;
    auto loud = [&](qint64 f) { return samples[2 * f] != 0 || samples[2 * f + 1] != 0; };

    bool any = false;
    for (const QString& mode : {QStringLiteral("none"), QStringLiteral("running")}) {
        std::vector<double> firstMs;
        std::vector<double> totalRatio;
        std::vector<double> totalSeconds;
        std::vector<double> clipSeconds;
        for (std::size_t i = 0; i < started.size(); ++i) {
            if (started[i].mode != mode)
                continue;
            const double endNs = i + 1 < started.size() ? started[i + 1].startNs : 1e30;
            const double startNs = recordingStartNs(started[i].startNs, endNs);
            const auto frameAt = [&](double ns) { return qint64((ns - startNs) * kRate / 1e9); };
            const qint64 from = std::clamp<qint64>(frameAt(started[i].startNs), 0, frames);
            const qint64 to = i + 1 < started.size() ? std::clamp<qint64>(frameAt(endNs), 0, frames) : frames;
            qint64 first = -1;
            qint64 last = -1;
            for (qint64 f = from; f < to; ++f) {
                if (loud(f)) {
                    if (first < 0)
                        first = f;
                    last = f;
                }
            }
            if (first < 0)
                continue;
            const double startFrame = (started[i].startNs - startNs) * kRate / 1e9;
            // The sentence's first clip starts playing its leading silence before the first loud
            // frame, and its last clip ends after its trailing silence.
            const double latency = (double(first) - startFrame) / kRate - started[i].leadingSilence;
            const double total = (double(last + 1) - startFrame) / kRate + started[i].trailingSilence;
            firstMs.push_back(1000.0 * latency);
            totalSeconds.push_back(total);
            // From the command's start to the end of the sound, silences and start-up included.
            totalRatio.push_back(total / started[i].clipSeconds);
            // Each run on its own, to tell a slow start of the command from a slow sentence.
            std::fprintf(stderr, "say_run %s first_sound_ms %.1f total_s %.3f ratio %.3f\n", qPrintable(mode),
                         1000.0 * latency, total, total / started[i].clipSeconds);
            clipSeconds.push_back(started[i].clipSeconds);
        }
        const QByteArray key = mode.toLatin1();
        std::printf("say_%s_runs %zu\n", key.constData(), firstMs.size());
        if (firstMs.empty())
            continue;
        any = true;
        std::printf("say_%s_first_sound_median_ms %.1f\n", key.constData(), median(firstMs));
        std::printf("say_%s_first_sound_max_ms %.1f\n", key.constData(),
                    *std::max_element(firstMs.begin(), firstMs.end()));
        std::printf("say_%s_ratio_median %.3f\n", key.constData(), median(totalRatio));
        std::printf("say_%s_ratio_max %.3f\n", key.constData(), *std::max_element(totalRatio.begin(), totalRatio.end()));
        std::printf("say_%s_total_median_s %.3f\n", key.constData(), median(totalSeconds));
        std::printf("say_%s_total_max_s %.3f\n", key.constData(),
                    *std::max_element(totalSeconds.begin(), totalSeconds.end()));
        // A run may speak another minute's sentence than the one before it, so each mode has its own.
        std::printf("say_%s_clip_sum_median_s %.3f\n", key.constData(), median(clipSeconds));
    }
    return any ? 0 : 1;
}
