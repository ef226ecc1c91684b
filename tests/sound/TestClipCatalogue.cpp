#include "platform/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QDir>
#include <QTest>

#include <algorithm>
#include <cmath>

// The 62 built-in clips: present under their numbers only, decodable, one format, even loudness.
class TestClipCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void everyClipDecodes_data();
    void everyClipDecodes();
    void wordsShareOneLoudness();
    void noOtherNumbers();
    void playerLoadsByNumber();

private:
    static QList<int> catalogue();
};

namespace {

struct Measured
{
    double seconds = 0;
    double peak = 0;
    double rmsDb = 0;
};

Measured measure(const std::vector<float>& samples, int rate)
{
    Measured m;
    double sum = 0;
    for (float s : samples) {
        m.peak = std::max(m.peak, double(std::fabs(s)));
        sum += double(s) * double(s);
    }
    m.seconds = double(samples.size()) / rate;
    m.rmsDb = 10 * std::log10(sum / double(samples.size()));
    return m;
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
        numbers << base + 30 << base + 40 << base + 50 << base + 91 << base + 92 << base + 93
                << base + 94;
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
        double shortest = 0.2, longest = 1.3; // a spoken word or "the time is"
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
    const std::vector<float> samples = reader.readAll();
    QVERIFY(!samples.empty());

    const Measured m = measure(samples, reader.sampleRate());
    QVERIFY2(m.seconds >= shortest && m.seconds <= longest,
             qPrintable(QStringLiteral("%1 s").arg(m.seconds)));
    QVERIFY2(m.peak > 0.2 && m.peak < 0.99, qPrintable(QStringLiteral("peak %1").arg(m.peak)));
    // Faded at both ends, so clips played back to back never click.
    QVERIFY(std::fabs(samples.front()) < 0.01);
    QVERIFY(std::fabs(samples.back()) < 0.01);
}

void TestClipCatalogue::wordsShareOneLoudness()
{
    QList<double> levels;
    for (int n : catalogue()) {
        if (n > 300)
            continue;
        SoundReader reader;
        QVERIFY(reader.openBytes(ClipPlayer::clipBytes(n)));
        levels << measure(reader.readAll(), reader.sampleRate()).rmsDb;
    }
    QCOMPARE(levels.size(), 59);
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    QVERIFY2(*high - *low < 1.0, qPrintable(QStringLiteral("%1 to %2 dB").arg(*low).arg(*high)));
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
