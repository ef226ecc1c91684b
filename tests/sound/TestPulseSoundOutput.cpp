#include "platform/real/PulseSoundOutput.h"
#include "sound/WaveWriter.h"
#include "speech/ClipPlayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstdint>
#include <vector>

// The real player against a private headless PulseAudio server with a null sink, its output
// recorded from the sink's monitor. The player runs in a helper process so that its stderr can
// be checked and a missing server can be simulated per run.
class TestPulseSoundOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void blocksUntilHeard_data();
    void blocksUntilHeard();
    void consecutiveSoundsNeverMix();
    void announcementPlaysBackToBack_data();
    void announcementPlaysBackToBack();
    void sentenceKeepsEverySample();
    void badCasesAreSilent_data();
    void badCasesAreSilent();
    void endRequestStopsTheSound();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray stderrText;
        QList<qint64> elapsedMs;
        int noServerItems = 0; // items after which the output said it found no sound server
        std::vector<std::int16_t> left; // left channel of the recording, 44100 Hz
    };
    enum class Server { Private, MissingSocket, NothingConfigured };

    // onStarted runs once the helper is up, while it plays (it may signal the helper).
    Run play(const QStringList& items, Server server = Server::Private,
             const std::function<void(QProcess&, QProcess&)>& onStarted = {});
    QProcessEnvironment environment(Server server) const;
    QString file(const QString& name) const { return m_dir.filePath(name); }
    void writeTestSounds();

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcessEnvironment m_env;
    static constexpr int kRate = 44100;
    QString m_sink = QStringLiteral("tellora_test");
    // How much before a sound's length a play may return. PipeWire reads a whole cycle (256 frames
    // at 48 kHz, 5.3 ms) ahead of playing it, so the end is found up to that much early there.
    qint64 m_earlyMs = 0;
};

namespace {

// Runs of sound in a recording: [first, last] sample indices, split at silences of at least
// minSilence samples (the null sink gives exact zeros when nothing plays).
struct Span
{
    std::size_t first = 0;
    std::size_t last = 0;
    double seconds(int rate) const { return double(last - first + 1) / rate; }
};

std::vector<Span> soundRuns(const std::vector<std::int16_t>& s, std::size_t minSilence)
{
    std::vector<Span> runs;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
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

// The sounds of a recording that follow one another within a quarter of a millisecond. A server's
// dropout (PipeWire has them on a busy machine) cuts a sound in pieces: a piece shorter than the
// shortest sound is joined to the next, so a mix or a loss still shows in length or pitch.
std::vector<Span> soundsAcrossDropouts(const std::vector<std::int16_t>& s, int rate, double shortestSeconds)
{
    std::vector<Span> runs;
    for (const Span& piece : soundRuns(s, std::size_t(rate / 4000))) {
        if (!runs.empty() && runs.back().seconds(rate) < shortestSeconds)
            runs.back().last = piece.last;
        else
            runs.push_back(piece);
    }
    return runs;
}

// Counts swings between +threshold and -threshold, so coding noise near zero adds nothing.
// Looks at the middle 80 % of the seconds that follow the start of span.
double dominantFrequency(const std::vector<std::int16_t>& s, Span span, double seconds, int rate)
{
    const auto length = std::size_t(seconds * rate);
    span.last = std::min(span.last, span.first + length * 9 / 10);
    span.first += length / 10;
    int peak = 0;
    for (std::size_t i = span.first; i <= span.last; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    const int threshold = peak / 4;
    int swings = 0;
    int side = 0;
    for (std::size_t i = span.first; i <= span.last; ++i) {
        const int now = s[i] > threshold ? 1 : s[i] < -threshold ? -1 : 0;
        if (now != 0 && now != side) {
            if (side != 0)
                ++swings;
            side = now;
        }
    }
    return swings / (2 * span.seconds(rate));
}

double decodedSeconds(SoundReader& reader)
{
    return double(reader.readAll().size()) / reader.channels() / reader.sampleRate();
}

} // namespace

void TestPulseSoundOutput::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty(),
             "parec is needed (scripts/install-deps)");
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariable("TELLORA_TEST_SOUND_SERVER") == QLatin1String("given")) {
        // Another server, set up around the test (tests/sound/with-pipewire: PipeWire with
        // pipewire-pulse), named by PULSE_SERVER and PULSE_SINK.
        m_env = QProcessEnvironment::systemEnvironment();
        m_sink = m_env.value(QStringLiteral("PULSE_SINK"));
        QVERIFY2(!m_sink.isEmpty() && m_env.contains(QStringLiteral("PULSE_SERVER")),
                 "PULSE_SERVER and PULSE_SINK must name the server given");
        m_env.remove(QStringLiteral("DISPLAY"));
        m_earlyMs = 6;
        QProcess info;
        info.setProcessEnvironment(m_env);
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        QVERIFY2(info.waitForFinished(30000) && info.exitCode() == 0, "the server given does not answer");
        writeTestSounds();
        return;
    }
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(),
             "pulseaudio is needed (scripts/install-deps)");
    const QString runtime = file(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(file(QStringLiteral("home"))));

    const QString socket = runtime + QStringLiteral("/native");
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("HOME"), file(QStringLiteral("home")));
    m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    m_env.insert(QStringLiteral("PULSE_SINK"), m_sink);
    m_env.remove(QStringLiteral("DISPLAY"));
    m_env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    // norewinds=1: otherwise the monitor loses the start of every stream.
    m_server.setProcessEnvironment(m_env);
    m_server.setStandardOutputFile(file(QStringLiteral("server.log")));
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disallow-exit"), QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=%1 rate=44100 channels=2 "
                                   "format=s16le norewinds=1")
                        .arg(m_sink),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    QVERIFY(m_server.waitForStarted(30000));

    const QDeadlineTimer limit(60000);
    bool ready = false;
    while (!ready && !limit.hasExpired() && m_server.state() == QProcess::Running) {
        QProcess info;
        info.setProcessEnvironment(m_env);
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        ready = info.waitForFinished(30000) && info.exitCode() == 0;
        if (!ready)
            QThread::msleep(50);
    }
    QVERIFY2(ready, "the private PulseAudio server did not come up");
    writeTestSounds();
}

void TestPulseSoundOutput::writeTestSounds()
{
    // The test sounds, written here in the formats a user may pick.
    const int wav = SF_FORMAT_WAV;
    QVERIFY(WaveWriter::writeTone(file("a.wav"), wav | SF_FORMAT_PCM_16, 1, 22050, 0.4, {440}));
    QVERIFY(WaveWriter::writeTone(file("b.wav"), wav | SF_FORMAT_FLOAT, 2, 44100, 0.4, {880, 880}));
    QFile empty(file("empty.wav"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile corrupt(file("corrupt.wav"));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("RIFF....WAVEfmt this is not really a wave file at all\n");
    corrupt.close();
    QFile truncated(file("truncated.wav"));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    QFile a(file("a.wav"));
    QVERIFY(a.open(QIODevice::ReadOnly));
    truncated.write(a.read(30));
    truncated.close();
    QVERIFY(WaveWriter::write(file("nodata.wav"), wav | SF_FORMAT_PCM_16, 1, 22050, {}));

    // Stands in for the server binary: if the client library ever tried to spawn one, it shows.
    QFile spawn(file("spawn.sh"));
    QVERIFY(spawn.open(QIODevice::WriteOnly));
    spawn.write("#!/bin/sh\ntouch '" + QFile::encodeName(file("spawned")) + "'\n");
    spawn.close();
    QVERIFY(spawn.setPermissions(spawn.permissions() | QFile::ExeOwner));
}

void TestPulseSoundOutput::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }
}

QProcessEnvironment TestPulseSoundOutput::environment(Server server) const
{
    QProcessEnvironment env = m_env;
    if (server == Server::MissingSocket) {
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + file("no-such-socket"));
    } else if (server == Server::NothingConfigured) {
        // Where a server would be spawned, this one leaves a mark instead.
        const QString bare = file(QStringLiteral("bare"));
        QDir().mkpath(bare + QStringLiteral("/runtime"));
        QFile::setPermissions(bare + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), bare + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("HOME"), bare);
        env.insert(QStringLiteral("PULSE_BINARY"), file(QStringLiteral("spawn.sh")));
    }
    return env;
}

TestPulseSoundOutput::Run
TestPulseSoundOutput::play(const QStringList& items, Server server,
                           const std::function<void(QProcess&, QProcess&)>& onStarted)
{
    Run run;
    const QString recording = file(QStringLiteral("recording.raw"));
    QFile::remove(recording);

    QProcess recorder;
    recorder.setProcessEnvironment(m_env);
    recorder.setStandardOutputFile(recording);
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=%1.monitor").arg(m_sink), QStringLiteral("--format=s16le"),
                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                    QStringLiteral("--latency-msec=10")});
    if (!recorder.waitForStarted(30000))
        return run;
    // The monitor delivers silence continuously once recording is live.
    const auto waitForBytes = [&](qint64 bytes) {
        const QDeadlineTimer limit(30000);
        while (QFileInfo(recording).size() < bytes && !limit.hasExpired() &&
               recorder.state() == QProcess::Running)
            QThread::msleep(10);
        return QFileInfo(recording).size() >= bytes;
    };
    if (!waitForBytes(4 * kRate / 10))
        return run;

    QProcess helper;
    helper.setProcessEnvironment(environment(server));
    helper.start(QStringLiteral(SOUND_PLAYER_HELPER), items);
    if (onStarted && helper.waitForStarted(30000))
        onStarted(helper, recorder);
    if (helper.waitForFinished(120000) && helper.exitStatus() == QProcess::NormalExit)
        run.exitCode = helper.exitCode();
    run.stderrText = helper.readAllStandardError();
    for (const QByteArray& line : helper.readAllStandardOutput().split('\n'))
        if (line.startsWith("elapsed_ms "))
            run.elapsedMs << line.mid(11).toLongLong();
        else if (line == "no_server")
            ++run.noServerItems;

    // Keep recording for another 300 ms so the tail of the last sound is in.
    waitForBytes(QFileInfo(recording).size() + 4 * kRate * 3 / 10);
    recorder.terminate();
    recorder.waitForFinished(10000);

    QFile raw(recording);
    if (raw.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = raw.readAll();
        const auto* frames = reinterpret_cast<const std::int16_t*>(bytes.constData());
        for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2)
            run.left.push_back(frames[i]);
    }
    return run;
}

void TestPulseSoundOutput::blocksUntilHeard_data()
{
    QTest::addColumn<QString>("kind"); // file, bytes or clip
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("seconds");   // the length written (or 0 for a clip)
    QTest::addColumn<double>("frequency"); // 0: not checked

    const int wav = SF_FORMAT_WAV;
    QTest::newRow("16-bit stereo 44100 file")
        << "file" << (wav | SF_FORMAT_PCM_16) << 2 << 44100 << 1.0 << 440.0;
    QTest::newRow("8-bit mono 8000 bytes")
        << "bytes" << (wav | SF_FORMAT_PCM_U8) << 1 << 8000 << 0.6 << 440.0;
    QTest::newRow("24-bit mono 48000 file")
        << "file" << (wav | SF_FORMAT_PCM_24) << 1 << 48000 << 0.5 << 660.0;
    QTest::newRow("float mono 22050 bytes")
        << "bytes" << (wav | SF_FORMAT_FLOAT) << 1 << 22050 << 0.5 << 440.0;
    QTest::newRow("IMA ADPCM stereo 44100 file")
        << "file" << (wav | SF_FORMAT_IMA_ADPCM) << 2 << 44100 << 0.5 << 440.0;
    QTest::newRow("MS ADPCM mono 22050 bytes")
        << "bytes" << (wav | SF_FORMAT_MS_ADPCM) << 1 << 22050 << 0.5 << 440.0;
    QTest::newRow("clip 303 (Ting)") << "clip" << 0 << 1 << 22050 << 0.0 << 0.0;
    QTest::newRow("clip 291 (the time is)") << "clip" << 0 << 1 << 22050 << 0.0 << 0.0;
}

void TestPulseSoundOutput::blocksUntilHeard()
{
    QFETCH(QString, kind);
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(double, seconds);
    QFETCH(double, frequency);

    QString item;
    double length = 0; // what the player must block for: the decoded length
    SoundReader reader;
    if (kind == QLatin1String("clip")) {
        const int number = QString::fromLatin1(QTest::currentDataTag()).section(' ', 1, 1).toInt();
        QVERIFY(reader.openBytes(ClipPlayer::clipBytes(number)));
        item = QStringLiteral("clip:%1").arg(number);
        const std::vector<float> samples = reader.readAll();
        length = double(samples.size()) / reader.sampleRate();
        // A word clip carries digital silence at its ends; only its sound shows in the recording.
        const auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
        const auto last = std::find_if(samples.rbegin(), samples.rend(), [](float v) { return v != 0.0f; });
        seconds = double(samples.size() - std::size_t(first - samples.begin()) -
                         std::size_t(last - samples.rbegin())) /
                  reader.sampleRate();
    } else {
        const QString path = file(QStringLiteral("tone-%1.wav").arg(QTest::currentDataTag()));
        QVERIFY(WaveWriter::writeTone(path, format, channels, rate, seconds, {frequency, frequency * 1.5}));
        QVERIFY(reader.openFile(path));
        length = decodedSeconds(reader);
        item = kind + QLatin1Char(':') + path;
    }

    const Run run = play({item});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), 1);
    QVERIFY2(run.elapsedMs[0] >= qint64(length * 1000) - m_earlyMs,
             qPrintable(
                 QStringLiteral("returned after %1 ms, sound lasts %2 s").arg(run.elapsedMs[0]).arg(length)));

    const std::vector<Span> runs = soundRuns(run.left, kRate / 20);
    QCOMPARE(runs.size(), std::size_t(1));
    QVERIFY2(std::fabs(runs[0].seconds(kRate) - seconds) < 0.03,
             qPrintable(QStringLiteral("recorded %1 s of %2 s").arg(runs[0].seconds(kRate)).arg(seconds)));
    if (frequency > 0) {
        const double heard = dominantFrequency(run.left, runs[0], seconds, kRate);
        QVERIFY2(std::fabs(heard - frequency) < frequency * 0.02,
                 qPrintable(QStringLiteral("heard %1 Hz").arg(heard)));
    }
}

void TestPulseSoundOutput::consecutiveSoundsNeverMix()
{
    // Each change of format reopens the stream; the sounds still follow one another whole.
    const Run run = play({QStringLiteral("file:") + file("a.wav"), QStringLiteral("bytes:") + file("b.wav"),
                          QStringLiteral("file:") + file("a.wav")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), 3);
    for (qint64 ms : run.elapsedMs)
        QVERIFY2(ms >= 400 - m_earlyMs, qPrintable(QStringLiteral("returned after %1 ms").arg(ms)));

    // Sounds follow within about a millisecond; a quarter of one still parts them, and a mix
    // would show as a sound of the wrong length or pitch.
    const std::vector<Span> runs = soundsAcrossDropouts(run.left, kRate, 0.39);
    QCOMPARE(runs.size(), std::size_t(3));
    const double expected[] = {440, 880, 440};
    for (std::size_t i = 0; i < 3; ++i) {
        QVERIFY2(std::fabs(runs[i].seconds(kRate) - 0.4) < 0.02,
                 qPrintable(QStringLiteral("sound %1 lasts %2 s").arg(i).arg(runs[i].seconds(kRate))));
        const double heard = dominantFrequency(run.left, runs[i], 0.4, kRate);
        QVERIFY2(std::fabs(heard - expected[i]) < expected[i] * 0.02,
                 qPrintable(QStringLiteral("sound %1 at %2 Hz").arg(i).arg(heard)));
    }
}

void TestPulseSoundOutput::announcementPlaysBackToBack_data()
{
    QTest::addColumn<bool>("sentence"); // the clips as one sentence, else a call each
    QTest::newRow("a call each") << false;
    QTest::newRow("one sentence") << true;
}

void TestPulseSoundOutput::announcementPlaysBackToBack()
{
    // "(Ting) the time is seven oh five P M": all of it heard, in order, none overlapping.
    QFETCH(bool, sentence);
    const QList<int> clips = {303, 191, 107, 100, 105, 194};
    QStringList items;
    double total = 0;
    QList<double> lengths;
    double firstSilence = 0; // the digital silence that opens the first clip
    double lastSilence = 0;  // and that closes the last word: both are heard as nothing
    for (int n : clips) {
        SoundReader reader;
        QVERIFY(reader.openBytes(ClipPlayer::clipBytes(n)));
        const auto samples = reader.readAll();
        lengths << double(samples.size()) / reader.channels() / reader.sampleRate();
        total += lengths.back();
        std::size_t zeros = 0;
        while (zeros < samples.size() && samples[samples.size() - 1 - zeros] == 0)
            ++zeros;
        lastSilence = double(zeros) / reader.channels() / reader.sampleRate();
        if (items.isEmpty()) {
            const auto sound =
                std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
            firstSilence = double(sound - samples.begin()) / reader.channels() / reader.sampleRate();
        }
        items << QStringLiteral("clip:%1").arg(n);
    }
    if (sentence) {
        items.prepend(QStringLiteral("begin"));
        items.append(QStringLiteral("end"));
    }
    const Run run = play(items);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), items.size());
    if (sentence) {
        // A clip of a sentence returns while its end still plays; the sentence as a whole
        // returns once all of it has been heard (each item's time counted in whole milliseconds).
        qint64 blocked = 0;
        for (qint64 ms : run.elapsedMs)
            blocked += ms;
        QVERIFY2(
            blocked >= qint64(total * 1000) - m_earlyMs - items.size(),
            qPrintable(
                QStringLiteral("the sentence returned after %1 ms, lasts %2 s").arg(blocked).arg(total)));
    } else {
        for (int i = 0; i < clips.size(); ++i) {
            QVERIFY2(run.elapsedMs[i] >= qint64(lengths[i] * 1000) - m_earlyMs,
                     qPrintable(QStringLiteral("clip %1 returned after %2 ms, lasts %3 s")
                                    .arg(i)
                                    .arg(run.elapsedMs[i])
                                    .arg(lengths[i])));
        }
    }

    const std::vector<Span> runs = soundRuns(run.left, kRate / 2);
    QCOMPARE(runs.size(), std::size_t(1));
    const double heard = runs[0].seconds(kRate);
    QVERIFY2(heard > total - lastSilence - 0.03 && heard < total + 1.0,
             qPrintable(QStringLiteral("heard %1 s of %2 s (%3 s closing silence)")
                            .arg(heard)
                            .arg(total)
                            .arg(lastSilence)));
    if (sentence) {
        // Back to back, sample for sample: the sound lasts exactly as long as the clips do, from
        // the first one's first sound to the last one's last (a gap or a sample dropped or doubled
        // between clips shows here; the resampling to the sink's rate smears a few samples).
        const double clipsSound = total - firstSilence - lastSilence;
        QVERIFY2(
            std::fabs(heard - clipsSound) < 0.002,
            qPrintable(QStringLiteral("heard %1 s, the clips sound for %2 s").arg(heard).arg(clipsSound)));
    }
}

void TestPulseSoundOutput::sentenceKeepsEverySample()
{
    // Tones of one shape follow one another in a sentence without a gap; one of another shape
    // (another rate and channel count) reopens the stream after the one before has been heard.
    const int pcm = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const QList<double> frequencies = {440, 660, 550};
    QStringList items{QStringLiteral("begin")};
    for (int i = 0; i < frequencies.size(); ++i) {
        const QString path = file(QStringLiteral("sentence-%1.wav").arg(i));
        QVERIFY(WaveWriter::writeTone(path, pcm, 1, 22050, 0.3, {frequencies[i]}));
        items << QStringLiteral("file:") + path;
        if (i == 1)
            items << QStringLiteral("bytes:") + file("b.wav"); // 880 Hz, stereo, 44100 Hz, 0.4 s
    }
    items << QStringLiteral("end");
    const Run run = play(items);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), items.size());
    qint64 blocked = 0; // each item's time counted in whole milliseconds
    for (qint64 ms : run.elapsedMs)
        blocked += ms;
    QVERIFY2(blocked >= 1300 - m_earlyMs - items.size(),
             qPrintable(QStringLiteral("the sentence returned after %1 ms").arg(blocked)));

    // The first two tones are one stretch of sound.
    const std::vector<Span> runs = soundsAcrossDropouts(run.left, kRate, 0.29);
    QCOMPARE(runs.size(), std::size_t(3));
    const double seconds[] = {0.6, 0.4, 0.3};
    for (std::size_t i = 0; i < 3; ++i)
        QVERIFY2(std::fabs(runs[i].seconds(kRate) - seconds[i]) < 0.01,
                 qPrintable(QStringLiteral("stretch %1 lasts %2 s").arg(i).arg(runs[i].seconds(kRate))));
    // Each tone where it belongs: a piece dropped or played twice would move the second one.
    const Span second{runs[0].first + std::size_t(0.3 * kRate), runs[0].last};
    const struct
    {
        Span span;
        double seconds;
        double frequency;
    } tones[] = {{runs[0], 0.3, 440}, {second, 0.3, 660}, {runs[1], 0.4, 880}, {runs[2], 0.3, 550}};
    for (const auto& tone : tones) {
        const double heard = dominantFrequency(run.left, tone.span, tone.seconds, kRate);
        QVERIFY2(std::fabs(heard - tone.frequency) < tone.frequency * 0.02,
                 qPrintable(QStringLiteral("heard %1 Hz for %2 Hz").arg(heard).arg(tone.frequency)));
    }
}

void TestPulseSoundOutput::badCasesAreSilent_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("server");

    const auto priv = int(Server::Private);
    QTest::newRow("no server") << QStringList{"clip:303", "file:" + file("a.wav"), "bytes:" + file("b.wav")}
                               << int(Server::MissingSocket);
    QTest::newRow("nothing configured, nothing spawned")
        << QStringList{"clip:303", "file:" + file("a.wav")} << int(Server::NothingConfigured);
    QTest::newRow("missing file") << QStringList{"file:" + file("missing.wav")} << priv;
    QTest::newRow("empty file") << QStringList{"file:" + file("empty.wav"), "bytes:" + file("empty.wav")}
                                << priv;
    QTest::newRow("corrupt file") << QStringList{"file:" + file("corrupt.wav"),
                                                 "bytes:" + file("corrupt.wav")}
                                  << priv;
    QTest::newRow("header cut short")
        << QStringList{"file:" + file("truncated.wav"), "bytes:" + file("truncated.wav")} << priv;
    QTest::newRow("no sound data") << QStringList{"file:" + file("nodata.wav")} << priv;
    QTest::newRow("empty path") << QStringList{"file:"} << priv;
    QTest::newRow("directory") << QStringList{"file:" + m_dir.path()} << priv;
    QTest::newRow("not a clip") << QStringList{"clip:121", "clip:298", "clip:0"} << priv;
}

void TestPulseSoundOutput::badCasesAreSilent()
{
    QFETCH(QStringList, items);
    QFETCH(int, server);

    const Run run = play(items, Server(server));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), items.size());
    for (qint64 ms : run.elapsedMs)
        QVERIFY2(ms < 1000, qPrintable(QStringLiteral("blocked %1 ms").arg(ms)));
    QVERIFY(!run.left.empty());
    QVERIFY(soundRuns(run.left, 1).empty());
    QVERIFY(!QFile::exists(file(QStringLiteral("spawned"))));
    // A missing server is told apart from a bad sound, for the program to say what is missing.
    QCOMPARE(run.noServerItems, Server(server) == Server::Private ? 0 : int(items.size()));
}

void TestPulseSoundOutput::endRequestStopsTheSound()
{
    // A 30 s sound, asked to end while it plays: the call returns at once, the sound stops
    // although the process goes on, and later sounds stay silent.
    const QString path = file(QStringLiteral("long.wav"));
    QVERIFY(WaveWriter::writeTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 30.0, {440}));
    qint64 recordedAtEnd = -1;
    const Run run =
        play({QStringLiteral("file:") + path, QStringLiteral("wait:3000"), QStringLiteral("clip:303")},
             Server::Private, [&](QProcess& helper, QProcess&) {
                 const QString recording = file(QStringLiteral("recording.raw"));
                 // A second of the sound heard, then the end is asked for.
                 const qint64 before = QFileInfo(recording).size();
                 const QDeadlineTimer limit(60000);
                 while (QFileInfo(recording).size() < before + 4 * kRate && !limit.hasExpired())
                     QThread::msleep(10);
                 recordedAtEnd = QFileInfo(recording).size() / 4;
                 ::kill(pid_t(helper.processId()), SIGTERM);
             });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.stderrText, QByteArray());
    QCOMPARE(run.elapsedMs.size(), 3);
    QVERIFY2(run.elapsedMs[0] < 15000,
             qPrintable(QStringLiteral("played on for %1 ms").arg(run.elapsedMs[0])));
    QVERIFY2(run.elapsedMs[2] < 1000,
             qPrintable(QStringLiteral("a later sound blocked %1 ms").arg(run.elapsedMs[2])));

    // One stretch of sound, ending within a second of the request (the recording goes on for
    // three seconds more while the helper waits).
    QVERIFY(recordedAtEnd > 0);
    QVERIFY(run.left.size() > std::size_t(recordedAtEnd + 3 * kRate));
    const std::vector<Span> runs = soundRuns(run.left, kRate / 20);
    QCOMPARE(runs.size(), std::size_t(1));
    QVERIFY2(runs[0].last < std::size_t(recordedAtEnd + kRate),
             qPrintable(QStringLiteral("the sound went on %1 s after the request")
                            .arg(double(runs[0].last) / kRate - double(recordedAtEnd) / kRate)));
    qInfo("the sound stopped %.3f s after the request was recorded",
          double(runs[0].last) / kRate - double(recordedAtEnd) / kRate);
}

QTEST_GUILESS_MAIN(TestPulseSoundOutput)
#include "TestPulseSoundOutput.moc"
