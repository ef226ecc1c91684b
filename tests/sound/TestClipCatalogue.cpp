#include "platform/real/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QDir>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>

// The 62 built-in clips: present under their numbers only, decodable, one format, even loudness,
// and every word framed by the same short digital silence.
class TestClipCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyClipDecodes_data();
    void everyClipDecodes();
    void loudnessMeterReadsTheReferenceTone();
    void wordsShareOneLoudness();
    void noOtherNumbers();
    void playerLoadsByNumber();

private:
    static QList<int> catalogue();
};

namespace {

// The digital silence at each end of every word clip (speech/clips/make-clips): two words
// played back to back are 80 ms apart, so each is heard on its own.
constexpr double kWordSilenceSeconds = 0.040;
// The fade at each cut may round a few samples more to zero.
constexpr double kSilenceSlackSeconds = 0.005;

struct Measured
{
    double seconds = 0;
    double peak = 0;
};

Measured measure(const std::vector<float>& samples, int rate)
{
    Measured m;
    for (float s : samples)
        m.peak = std::max(m.peak, double(std::fabs(s)));
    m.seconds = double(samples.size()) / rate;
    return m;
}

// Exact zeros at the start and at the end of samples.
std::size_t leadingZeros(const std::vector<float>& samples)
{
    const auto first = std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; });
    return std::size_t(first - samples.begin());
}

std::size_t trailingZeros(const std::vector<float>& samples)
{
    const auto last = std::find_if(samples.rbegin(), samples.rend(), [](float s) { return s != 0.0f; });
    return std::size_t(last - samples.rbegin());
}

// One second-order section, direct form I.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// K-weighted loudness (ITU-R BS.1770) of a mono sound in LUFS over samples [from, to): the
// Recommendation's high shelf and high-pass, brought to this rate from their analogue
// prototypes, then -0.691 + 10 log10 of the mean square. A word is shorter than the 400 ms
// gating blocks, so the whole stretch counts as one block and no gate applies.
double kWeightedLoudness(const std::vector<float>& samples, int rate, std::size_t from, std::size_t to)
{
    const double pi = std::acos(-1.0);
    double K = std::tan(pi * 1681.974450955533 / rate);
    const double Q1 = 0.7071752369554196;
    const double Vh = std::pow(10.0, 3.999843853973347 / 20), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1 + K / Q1 + K * K;
    Biquad shelf{(Vh + Vb * K / Q1 + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q1 + K * K) / a0,
                 2 * (K * K - 1) / a0, (1 - K / Q1 + K * K) / a0};
    K = std::tan(pi * 38.13547087602444 / rate);
    const double Q2 = 0.5003270373238773;
    a0 = 1 + K / Q2 + K * K;
    Biquad highPass{1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q2 + K * K) / a0};
    double sum = 0;
    for (std::size_t i = 0; i < to; ++i) {
        const double y = highPass(shelf(samples[i]));
        if (i >= from)
            sum += y * y;
    }
    return -0.691 + 10 * std::log10(sum / double(to - from));
}

class RecordingOutput : public SoundOutput
{
public:
    void play(const QByteArray& waveImage) override { images << waveImage; }
    void playFile(const QString& path) override { paths << path; }
    QList<QByteArray> images;
    QStringList paths;
};

} // namespace

QList<int> TestClipCatalogue::catalogue()
{
    QList<int> numbers;
    for (int base : {100, 200}) {
        for (int offset = 0; offset <= 20; ++offset)
            numbers << base + offset;
        numbers << base + 30 << base + 40 << base + 50 << base + 91 << base + 92 << base + 93 << base + 94;
    }
    numbers << 295 << 296 << 297 << 301 << 302 << 303;
    return numbers;
}

void TestClipCatalogue::everyClipDecodes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("shortest");
    QTest::addColumn<double>("longest");

    const QList<int> numbers = catalogue();
    QCOMPARE(numbers.size(), 62);
    for (int n : numbers) {
        double shortest = 0.2, longest = 1.3; // a spoken word or "the time is", without its silence
        if (n == 301 || n == 302)
            shortest = 1.7, longest = 2.2;
        else if (n == 303)
            shortest = 0.75, longest = 1.1;
        QTest::addRow("%d", n) << n << shortest << longest;
    }
}

void TestClipCatalogue::everyClipDecodes()
{
    QFETCH(int, number);
    QFETCH(double, shortest);
    QFETCH(double, longest);

    const QByteArray bytes = ClipPlayer::clipBytes(number);
    QVERIFY(bytes.startsWith("RIFF"));
    QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));

    SoundReader reader;
    QVERIFY(reader.openBytes(bytes));
    QCOMPARE(reader.channels(), 1);
    // One format for all clips, so an announcement plays through one stream without reopening.
    QCOMPARE(reader.sampleRate(), 22050);
    const int rate = reader.sampleRate();
    const std::vector<float> samples = reader.readAll();
    QVERIFY(!samples.empty());

    const Measured m = measure(samples, rate);
    QVERIFY2(m.peak > 0.2 && m.peak < 0.99, qPrintable(QStringLiteral("peak %1").arg(m.peak)));
    // Faded at both ends, so clips played back to back never click.
    QVERIFY(std::fabs(samples.front()) < 0.01);
    QVERIFY(std::fabs(samples.back()) < 0.01);

    // A word carries the chosen silence at both ends, to the sample; a chime starts at once.
    const double lead = double(leadingZeros(samples)) / rate;
    const double tail = double(trailingZeros(samples)) / rate;
    const QString edges = QStringLiteral("%1 s of silence before, %2 s after").arg(lead).arg(tail);
    double silence = 0;
    if (number < 300) {
        silence = kWordSilenceSeconds;
        QVERIFY2(lead >= kWordSilenceSeconds && lead <= kWordSilenceSeconds + kSilenceSlackSeconds,
                 qPrintable(edges));
        QVERIFY2(tail >= kWordSilenceSeconds && tail <= kWordSilenceSeconds + kSilenceSlackSeconds,
                 qPrintable(edges));
    } else {
        QVERIFY2(lead <= kSilenceSlackSeconds && tail <= kSilenceSlackSeconds, qPrintable(edges));
    }
    // No DC offset: a voice recorded off centre wastes headroom and thumps at every start.
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / double(samples.size());
    QVERIFY2(std::fabs(mean) < 0.001, qPrintable(QStringLiteral("DC offset %1").arg(mean)));
    const double spoken = m.seconds - 2 * silence;
    QVERIFY2(spoken >= shortest && spoken <= longest,
             qPrintable(QStringLiteral("%1 s of sound in %2 s").arg(spoken).arg(m.seconds)));
}

void TestClipCatalogue::loudnessMeterReadsTheReferenceTone()
{
    // The Recommendation's reference: a 997 Hz sine at full scale in one channel reads -3.01 LUFS.
    const int rate = 22050;
    std::vector<float> tone(std::size_t(rate) * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2 * std::acos(-1.0) * 997.0 * double(i) / rate));
    QVERIFY2(std::fabs(kWeightedLoudness(tone, rate, std::size_t(rate), tone.size()) + 3.01) < 0.05,
             qPrintable(QString::number(kWeightedLoudness(tone, rate, std::size_t(rate), tone.size()))));
    // The weighting is not flat: 100 Hz reads lower, 5 kHz higher than 997 Hz.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2 * std::acos(-1.0) * 100.0 * double(i) / rate));
    QVERIFY(kWeightedLoudness(tone, rate, std::size_t(rate), tone.size()) < -3.01 - 0.5);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(2 * std::acos(-1.0) * 5000.0 * double(i) / rate));
    QVERIFY(kWeightedLoudness(tone, rate, std::size_t(rate), tone.size()) > -3.01 + 3);
}

void TestClipCatalogue::wordsShareOneLoudness()
{
    // K-weighted loudness of each word's sound, without its silence: every word within 1 dB of
    // the words' median, so no word stands out of a sentence.
    QMap<int, double> levels;
    for (int n : catalogue()) {
        if (n > 300)
            continue;
        SoundReader reader;
        QVERIFY(reader.openBytes(ClipPlayer::clipBytes(n)));
        const std::vector<float> samples = reader.readAll();
        const std::size_t from = leadingZeros(samples), to = samples.size() - trailingZeros(samples);
        QVERIFY(from < to);
        levels[n] = kWeightedLoudness(samples, reader.sampleRate(), from, to);
    }
    QCOMPARE(levels.size(), 59);
    QList<double> sorted = levels.values();
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    QStringList outliers;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        if (std::fabs(it.value() - median) > 1.0)
            outliers << QStringLiteral("%1: %2 LUFS").arg(it.key()).arg(it.value(), 0, 'f', 2);
    }
    QVERIFY2(outliers.isEmpty(), qPrintable(QStringLiteral("median %1 LUFS; ").arg(median, 0, 'f', 2) +
                                            outliers.join(QStringLiteral(", "))));
}

void TestClipCatalogue::noOtherNumbers()
{
    for (int n : {-1, 0, 99, 121, 129, 131, 190, 195, 199, 221, 251, 290, 298, 300, 304, 401})
        QVERIFY2(ClipPlayer::clipBytes(n).isEmpty(), qPrintable(QString::number(n)));

    QStringList expected;
    for (int n : catalogue())
        expected << QStringLiteral("%1.wav").arg(n);
    expected.sort();
    QStringList present = QDir(QStringLiteral(":/clips")).entryList(QDir::Files);
    present.sort();
    QCOMPARE(present, expected);
}

void TestClipCatalogue::playerLoadsByNumber()
{
    RecordingOutput output;
    ClipPlayer player(output);
    player.PlayClip(121);
    player.PlayClip(298);
    player.PlaySoundFile(QString());
    QVERIFY(output.images.isEmpty());
    QVERIFY(output.paths.isEmpty());

    player.PlayClip(303);
    player.PlayClip(191);
    player.PlaySoundFile(QStringLiteral("/tmp/alarm.wav"));
    QCOMPARE(output.images.size(), 2);
    QCOMPARE(output.images[0], ClipPlayer::clipBytes(303));
    QCOMPARE(output.images[1], ClipPlayer::clipBytes(191));
    QCOMPARE(output.paths, QStringList{QStringLiteral("/tmp/alarm.wav")});
}

QTEST_GUILESS_MAIN(TestClipCatalogue)
#include "TestClipCatalogue.moc"
