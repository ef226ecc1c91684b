/*
 * Writes test sounds with WaveWriter, decodes them through SoundReader and compares the result
 * with the samples that went in, then feeds it input it has to refuse. Qt Test runs a test
 * function once per row of the table built by its namesake ending in _data. Sounds go in twice, as
 * a path and as bytes, and both ways have to agree. The tests share one temporary directory, so
 * they keep apart by using different file names.
 */
#include "platform/real/PulseSoundOutput.h"
#include "sound/WaveWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Decoding of every kind of wave file a user may pick, from a path and from memory.
class TestSoundReader : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void rejects_data();
    void rejects();
    void emptySoundHasNoFrames();

private:
    // A file that cannot be opened gives an empty array, the same result as an empty file, so the
    // caller's next check on the reader is what reports it.
    QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

void TestSoundReader::decodes_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("tolerance"); // largest RMS error against the written signal

    // Tolerances follow the sample step: 8-bit has 1/128, about 0.008, under the 0.01 allowed, and
    // 16-bit has 1/32768, about 0.00003, under 0.0001. ADPCM is lossy and gets 0.05.
    const int wav = SF_FORMAT_WAV;
    QTest::newRow("8-bit unsigned mono 11025") << (wav | SF_FORMAT_PCM_U8) << 1 << 11025 << 0.01;
    QTest::newRow("8-bit unsigned stereo 22050") << (wav | SF_FORMAT_PCM_U8) << 2 << 22050 << 0.01;
    QTest::newRow("16-bit mono 22050") << (wav | SF_FORMAT_PCM_16) << 1 << 22050 << 1e-4;
    QTest::newRow("16-bit stereo 44100") << (wav | SF_FORMAT_PCM_16) << 2 << 44100 << 1e-4;
    QTest::newRow("16-bit mono 8000") << (wav | SF_FORMAT_PCM_16) << 1 << 8000 << 1e-4;
    QTest::newRow("24-bit stereo 44100") << (wav | SF_FORMAT_PCM_24) << 2 << 44100 << 1e-6;
    QTest::newRow("32-bit mono 48000") << (wav | SF_FORMAT_PCM_32) << 1 << 48000 << 1e-6;
    QTest::newRow("float stereo 44100") << (wav | SF_FORMAT_FLOAT) << 2 << 44100 << 1e-7;
    QTest::newRow("double mono 16000") << (wav | SF_FORMAT_DOUBLE) << 1 << 16000 << 1e-7;
    QTest::newRow("IMA ADPCM mono 22050") << (wav | SF_FORMAT_IMA_ADPCM) << 1 << 22050 << 0.05;
    QTest::newRow("IMA ADPCM stereo 44100") << (wav | SF_FORMAT_IMA_ADPCM) << 2 << 44100 << 0.05;
    QTest::newRow("MS ADPCM mono 8000") << (wav | SF_FORMAT_MS_ADPCM) << 1 << 8000 << 0.05;
    QTest::newRow("MS ADPCM stereo 22050") << (wav | SF_FORMAT_MS_ADPCM) << 2 << 22050 << 0.05;
    QTest::newRow("WAVE_FORMAT_EXTENSIBLE 16-bit stereo 44100")
        << (SF_FORMAT_WAVEX | SF_FORMAT_PCM_16) << 2 << 44100 << 1e-4;
}

void TestSoundReader::decodes()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(double, tolerance);

    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("%1.wav").arg(QTest::currentDataTag()));
    // Channel 0 is 440 Hz at amplitude 0.5 and channel 1 is 660 Hz at 0.25, so swapped or mixed
    // channels give an error far above any tolerance. Mono rows use the first frequency only.
    const std::vector<float> written = WaveWriter::tone(channels, rate, 0.3, {440, 660});
    QVERIFY(WaveWriter::write(path, format, channels, rate, written));
    const std::size_t frames = written.size() / std::size_t(channels);

    SoundReader fromFile;
    QVERIFY(fromFile.openFile(path));
    QCOMPARE(fromFile.channels(), channels);
    QCOMPARE(fromFile.sampleRate(), rate);
    const std::vector<float> decoded = fromFile.readAll();

    // ADPCM pads the last block, so a few extra frames of silence may follow.
    const std::size_t decodedFrames = decoded.size() / std::size_t(channels);
    // Has to pass before the loop below, which indexes decoded up to the written frame count; a
    // failed QVERIFY2 leaves the function.
    QVERIFY2(decodedFrames >= frames && decodedFrames <= frames + 2048,
             qPrintable(QStringLiteral("%1 frames for %2").arg(decodedFrames).arg(frames)));

    // ADPCM needs a few samples to adapt its step size; compare after them.
    for (int c = 0; c < channels; ++c) {
        double sum = 0;
        std::size_t count = 0;
        // count ends as frames minus 64, so the signal must be longer than 64 frames or the mean
        // divides by zero. The shortest here, 0.3 s at 8000 Hz, has 2400 frames and averages 2336.
        for (std::size_t i = 64; i < frames; ++i, ++count) {
            // Samples are interleaved: frame 64 of channel 1 in a stereo sound is at index 129.
            const std::size_t k = i * std::size_t(channels) + std::size_t(c);
            sum += std::pow(double(decoded[k]) - double(written[k]), 2);
        }
        const double rms = std::sqrt(sum / double(count));
        QVERIFY2(rms <= tolerance, qPrintable(QStringLiteral("channel %1: RMS error %2")
                                                  .arg(c).arg(rms)));
    }

    // The in-memory path decodes the same bytes to the same samples.
    SoundReader fromBytes;
    QVERIFY(fromBytes.openBytes(readBytes(path)));
    QCOMPARE(fromBytes.channels(), channels);
    QCOMPARE(fromBytes.sampleRate(), rate);
    // Exact equality, with no tolerance, so any padding at the end has to match too.
    QVERIFY(fromBytes.readAll() == decoded);
}

void TestSoundReader::rejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path"); // relative to the test's directory; empty: no file

    QVERIFY(m_dir.isValid());
    const QString good = m_dir.filePath(QStringLiteral("good.wav"));
    QVERIFY(WaveWriter::writeTone(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.2));
    const QByteArray goodBytes = readBytes(good);
    QByteArray noise(4096, '\0');
    // Computed rather than random, so a failure repeats. The bytes start 13, 151 and therefore do
    // not open with a RIFF tag.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("text") << QByteArray("this is not a sound at all\n") << QString();
    QTest::newRow("noise") << noise << QString();
    // Twenty bytes hold the RIFF header and the id and size of the format chunk, but none of its
    // fields.
    QTest::newRow("header cut short") << goodBytes.left(20) << QString();
    // The explicit length 16 is needed because of the zero bytes inside; without it the array
    // would stop after five bytes.
    QTest::newRow("RIFF but not WAVE") << QByteArray("RIFF\x24\0\0\0AVI LIST", 16) << QString();
}

void TestSoundReader::rejects()
{
    QFETCH(QByteArray, bytes);

    SoundReader fromBytes;
    QVERIFY(!fromBytes.openBytes(bytes));
    QVERIFY(fromBytes.readAll().empty());

    // The same bytes as a file, and the file cases that have no bytes at all.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.wav").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the reader below sees the whole file.
    file.close();
    SoundReader fromFile;
    QVERIFY(!fromFile.openFile(path));
    QVERIFY(!fromFile.openFile(QString()));
    QVERIFY(!fromFile.openFile(m_dir.filePath(QStringLiteral("missing.wav"))));
    QVERIFY(!fromFile.openFile(m_dir.path())); // a directory
    // A device that never reaches its end: a reader that loaded all input before checking it would
    // not return.
    QVERIFY(!fromFile.openFile(QStringLiteral("/dev/zero")));
    // The same reader has now failed five times, and none of the attempts may leave a format
    // behind.
    QCOMPARE(fromFile.channels(), 0);
}

void TestSoundReader::emptySoundHasNoFrames()
{
    // A well-formed wave file with no data: readable, but nothing to play.
    const QString path = m_dir.filePath(QStringLiteral("empty.wav"));
    // Writing zero frames counts as success, because the 0 frames written equal the 0 asked for.
    QVERIFY(WaveWriter::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, {}));
    SoundReader reader;
    // Refusing such a file is accepted as well; only a reader that opens it must then return no
    // samples.
    if (reader.openFile(path))
        QVERIFY(reader.readAll().empty());
    SoundReader fromBytes;
    if (fromBytes.openBytes(readBytes(path)))
        QVERIFY(fromBytes.readAll().empty());
}

QTEST_GUILESS_MAIN(TestSoundReader)
#include "TestSoundReader.moc"
