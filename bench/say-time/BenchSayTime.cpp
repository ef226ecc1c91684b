// Measures `tellora --say-time` with no tellora running, as a shortcut key starts it: the time
// from the command's start to its first sound on the sink, and to the end of its last word,
// against the sum of the clips that sentence is made of. Records the sink's monitor with parec;
// run it inside tests/system/with-desktop (bench/run does). Prints "key value" lines.
//
// The start is taken as the recording's length when the command is started, so the capture
// latency of parec (about 10 ms) is counted into the first-sound time: the figure is an upper bound.
#include "platform/Clock.h"
#include "platform/PulseSoundOutput.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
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
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr qint64 kFrameBytes = 4; // s16le stereo

// Adds up the length of every clip the composer asks for, without playing anything.
class LengthCounter final : public SoundOutput
{
public:
    void play(const QByteArray& image) override
    {
        SoundReader reader;
        if (reader.openBytes(image) && reader.channels() > 0)
            seconds += double(reader.readAll().size()) / reader.channels() / reader.sampleRate();
    }
    void playFile(const QString&) override {}
    double seconds = 0;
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
        std::fprintf(stderr, "usage: bench-say-time --tellora PATH [--runs N]\n");
        return 2;
    }
    const QString tellora = args.at(at + 1);
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt >= 0 && runsAt + 1 < args.size() ? args.at(runsAt + 1).toInt() : 5;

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
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("PULSE_SINK")),
                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                 QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                 QStringLiteral("--latency-msec=10")});
    if (!parec.waitForStarted(30000) || !waitForSize(raw, kFrameBytes * kRate / 2)) {
        std::fprintf(stderr, "bench-say-time: parec did not record\n");
        return 1;
    }

    struct Run
    {
        qint64 startFrame;
        double clipSeconds;
    };
    std::vector<Run> started;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    for (int i = 0; i < runs; ++i) {
        QProcess say;
        say.setProcessEnvironment(env);
        LengthCounter lengths;
        ClipPlayer counter(lengths);
        const FixedClock clock(QDateTime::currentDateTime());
        Composer(options, store, clock, counter).AnnounceTime();
        const qint64 frame = fileSize(raw) / kFrameBytes;
        say.start(tellora, {QStringLiteral("--say-time")});
        if (!say.waitForFinished(60000) || say.exitCode() != 0) {
            std::fprintf(stderr, "bench-say-time: tellora --say-time failed: %s\n",
                         say.readAllStandardError().constData());
            return 1;
        }
        started.push_back({frame, lengths.seconds});
        // A second of silence between the sentences, so each is found on its own.
        waitForSize(raw, fileSize(raw) + kFrameBytes * kRate);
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

    std::vector<double> firstMs;
    std::vector<double> totalRatio;
    std::vector<double> totalSeconds;
    double clipSeconds = 0;
    for (std::size_t i = 0; i < started.size(); ++i) {
        const qint64 from = started[i].startFrame;
        const qint64 to = i + 1 < started.size() ? started[i + 1].startFrame : frames;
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
        const double latency = double(first - from) / kRate;
        const double total = double(last + 1 - from) / kRate;
        firstMs.push_back(1000.0 * latency);
        totalSeconds.push_back(total);
        // The sentence is over in time when total <= 1.05 x clip sum + start-up.
        totalRatio.push_back((total - latency) / started[i].clipSeconds);
        clipSeconds = started[i].clipSeconds;
    }
    std::printf("say_runs %zu\n", firstMs.size());
    std::printf("say_first_sound_median_ms %.1f\n", median(firstMs));
    std::printf("say_first_sound_max_ms %.1f\n",
                firstMs.empty() ? 0.0 : *std::max_element(firstMs.begin(), firstMs.end()));
    std::printf("say_sentence_ratio_median %.3f\n", median(totalRatio));
    std::printf("say_total_median_s %.3f\n", median(totalSeconds));
    std::printf("say_clip_sum_s %.3f\n", clipSeconds);
    return firstMs.empty() ? 1 : 0;
}
