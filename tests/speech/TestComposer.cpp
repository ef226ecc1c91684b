/*
 * Runs Composer with a real ClipPlayer against a recording output and a hand-set clock, and
 * compares the clips played, in order, with expected lists. RecordingOutput turns the bytes it
 * receives back into clip numbers, so the tests can speak of numbers alone. It also advances the
 * clock that Composer reads, which lets a test make time pass during an announcement. A
 * SettingsStore on a temporary file supplies the custom chime path.
 */
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A clock that moves only when the test (or a played clip) moves it.
class SteppedClock final : public Clock
{
public:
    QDateTime now() const override { return moment; }
    QDateTime moment;
};

// Records which built-in clip (by number) or file was played; each play takes clipMs of clock time.
class RecordingOutput final : public SoundOutput
{
public:
    // Builds the reverse lookup from clip bytes to clip number, skipping numbers without a clip.
    // The bytes are the key, so two identical clips would both be reported under the higher
    // number. The clock is held by reference and must outlive this object.
    explicit RecordingOutput(SteppedClock& clock) : m_clock(clock)
    {
        for (int n = 100; n <= 303; ++n) {
            const QByteArray bytes = ClipPlayer::clipBytes(n);
            if (!bytes.isEmpty())
                m_numbers.insert(bytes, n);
        }
    }
    void play(const QByteArray& waveImage) override
    {
        // Bytes that match no built-in clip are recorded as -1, which no expected list contains.
        played.append(m_numbers.value(waveImage, -1));
        m_clock.moment = m_clock.moment.addMSecs(clipMs);
    }
    void playFile(const QString& path) override
    {
        files.append(path);
        // The 0 keeps the file's place among the clips, while its path goes to files.
        played.append(0);
        m_clock.moment = m_clock.moment.addMSecs(clipMs);
    }

    QList<int> played; // 0 stands for a file
    QStringList files;
    // At 0 the clock stands still during an announcement.
    int clipMs = 0;

private:
    SteppedClock& m_clock;
    QHash<QByteArray, int> m_numbers;
};

// Fields of OptionState not set here keep their defaults.
OptionState settings(bool female, int hourMode, bool chime, int chimeType, bool theTimeIs, bool amPmHours)
{
    OptionState o;
    o.FemaleVoice = female;
    o.HourMode = static_cast<std::int16_t>(hourMode);
    o.ChimeOn = chime;
    o.ChimeType = static_cast<std::int16_t>(chimeType);
    o.TheTimeIsOn = theTimeIs;
    o.AmPmHoursOn = amPmHours;
    return o;
}

// In the rows below, the female voice draws its number words from the 100s and the male voice from
// the 200s. Chime types 0, 1 and 2 play 301, 302 and 303, and the "the time is" option adds 191 or
// 291 after the chime.
const OptionState kS1 = settings(true, 12, true, 2, true, true);
const OptionState kS2 = settings(false, 24, false, 0, false, false);
const OptionState kS3 = settings(false, 24, true, 0, true, true);
const OptionState kS4 = settings(true, 12, false, 0, false, false);

} // namespace

// Lets QVariant carry OptionState, which the options column needs. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(OptionState)

// Which clips an announcement plays, for each voice, hour mode and option.
class TestComposer : public QObject
{
    Q_OBJECT

private slots:
    void catalogueHasExactlyTheClips();
    void announce_data();
    void announce();
    void customChime();
    void clockIsReadAtEachStep();
};

void TestComposer::catalogueHasExactlyTheClips()
{
    QList<int> present;
    // Scans past both ends of the numbering, so a stray clip outside 100 to 303 would show up as
    // well. present comes out ascending, and expected must be built in the same order.
    for (int n = -1; n <= 400; ++n)
        if (!ClipPlayer::clipBytes(n).isEmpty())
            present.append(n);
    QList<int> expected;
    for (int n = 100; n <= 120; ++n)
        expected << n;
    expected << 130 << 140 << 150 << 191 << 192 << 193 << 194;
    for (int n = 200; n <= 220; ++n)
        expected << n;
    expected << 230 << 240 << 250 << 291 << 292 << 293 << 294 << 295 << 296 << 297 << 301 << 302 << 303;
    QCOMPARE(present, expected);

    SteppedClock clock;
    RecordingOutput output(clock);
    ClipPlayer player(output);
    // 121 and 298 lie in gaps of the catalogue. They and an empty path must be dropped before they
    // reach the output.
    player.PlayClip(121);
    player.PlayClip(298);
    player.PlaySoundFile(QString());
    QVERIFY(output.played.isEmpty());
}

void TestComposer::announce_data()
{
    QTest::addColumn<OptionState>("options");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QList<int>>("clips");

    // Chime 303, phrase 191, hour 0 spoken as 112, then 192 because the minutes are zero. The last
    // clip is 193 before noon and 194 from noon on.
    QTest::newRow("S1 00:00") << kS1 << QTime(0, 0) << QList<int>{303, 191, 112, 192, 193};
    QTest::newRow("S1 12:00") << kS1 << QTime(12, 0) << QList<int>{303, 191, 112, 192, 194};
    // 19 minus 12 gives 107. With these settings a single-digit minute gets 100 in front of it;
    // the kS2 rows go straight to the digit.
    QTest::newRow("S1 19:05") << kS1 << QTime(19, 5) << QList<int>{303, 191, 107, 100, 105, 194};
    QTest::newRow("S1 09:15") << kS1 << QTime(9, 15) << QList<int>{303, 191, 109, 115, 193};
    QTest::newRow("S1 22:45") << kS1 << QTime(22, 45) << QList<int>{303, 191, 110, 140, 105, 194};
    QTest::newRow("S1 11:30") << kS1 << QTime(11, 30) << QList<int>{303, 191, 111, 130, 193};
    QTest::newRow("S1 13:20") << kS1 << QTime(13, 20) << QList<int>{303, 191, 101, 120, 194};
    QTest::newRow("S4 07:00") << kS4 << QTime(7, 0) << QList<int>{107, 192};
    QTest::newRow("S4 07:10") << kS4 << QTime(7, 10) << QList<int>{107, 110};
    // Numbers above 20 are split into tens and units: 23 is 220 and 203, 45 is 240 and 205. Up to
    // 20 a single clip is enough.
    QTest::newRow("S2 23:45") << kS2 << QTime(23, 45) << QList<int>{220, 203, 240, 205};
    QTest::newRow("S2 20:10") << kS2 << QTime(20, 10) << QList<int>{220, 210};
    QTest::newRow("S2 14:00") << kS2 << QTime(14, 0) << QList<int>{214, 295};
    QTest::newRow("S2 09:05") << kS2 << QTime(9, 5) << QList<int>{209, 205};
    QTest::newRow("S2 00:00") << kS2 << QTime(0, 0) << QList<int>{297, 295};
    QTest::newRow("S2 00:07") << kS2 << QTime(0, 7) << QList<int>{297, 207};
    // With the last option on, 24-hour mode plays 295 between hour and minutes and ends with 296,
    // where 12-hour mode ends with 193 or 194. Zero minutes are then spoken as 297, the clip also
    // used for hour zero.
    QTest::newRow("S3 23:45") << kS3 << QTime(23, 45) << QList<int>{301, 291, 220, 203, 295, 240, 205, 296};
    QTest::newRow("S3 14:00") << kS3 << QTime(14, 0) << QList<int>{301, 291, 214, 295, 297, 296};
    QTest::newRow("S3 00:30") << kS3 << QTime(0, 30) << QList<int>{301, 291, 297, 295, 230, 296};

    // 12-hour mode never says zero or a twenty-plus hour.
    QTest::newRow("S4 00:30") << kS4 << QTime(0, 30) << QList<int>{112, 130};
    QTest::newRow("S4 23:59") << kS4 << QTime(23, 59) << QList<int>{111, 150, 109};
    QTest::newRow("S2 14:05 no oh") << kS2 << QTime(14, 5) << QList<int>{214, 205};
    QTest::newRow("S2 21:40 tens only") << kS2 << QTime(21, 40) << QList<int>{220, 201, 240};
    QTest::newRow("S4 07:19 teen") << kS4 << QTime(7, 19) << QList<int>{107, 119};
    QTest::newRow("chime type -1 silent") << settings(true, 12, true, -1, false, false) << QTime(7, 0)
                                          << QList<int>{107, 192};
    QTest::newRow("Tick-Tock") << settings(true, 12, true, 1, false, false) << QTime(7, 0)
                               << QList<int>{302, 107, 192};
    // 21 is 120 and 101 in this voice, but the closing 295 is the same clip the male voice uses.
    QTest::newRow("female 24h 21:00") << settings(true, 24, false, 0, false, false) << QTime(21, 0)
                                      << QList<int>{120, 101, 295};
    // Mode 13 leaves the hour at 15, as 24-hour mode does, and still plays 297 and 296, but not
    // the 295 heard in the kS3 row for 14:00.
    QTest::newRow("hour mode 13 as read") << settings(false, 13, false, 0, false, true) << QTime(15, 0)
                                          << QList<int>{215, 297, 296};
}

void TestComposer::announce()
{
    QFETCH(OptionState, options);
    QFETCH(QTime, time);
    QFETCH(QList<int>, clips);

    QTemporaryDir dir;
    // Nothing is written to this store, so no custom chime is set. dir is declared first and so is
    // destroyed after the store that uses its path.
    const SettingsStore store(dir.filePath(QStringLiteral("t.ini")));
    SteppedClock clock;
    clock.moment = QDateTime(QDate(2026, 3, 4), time);
    RecordingOutput output(clock);
    ClipPlayer player(output);
    Composer(options, store, clock, player).AnnounceTime();
    QCOMPARE(output.played, clips);
}

void TestComposer::customChime()
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("t.ini")));
    SteppedClock clock;
    clock.moment = QDateTime(QDate(2026, 3, 4), QTime(7, 0));
    RecordingOutput output(clock);
    ClipPlayer player(output);
    const OptionState custom = settings(true, 12, true, 3, false, false);

    // No file stored: no chime, the time is spoken as usual.
    Composer(custom, store, clock, player).AnnounceTime();
    // The extra parentheses keep the preprocessor from splitting the list at its comma into
    // further macro arguments.
    QCOMPARE(output.played, (QList<int>{107, 192}));

    // The file is read afresh at each announcement.
    store.WriteSetting(Setting::CustomChimeFile.key, QStringLiteral("/sounds/my bell.wav"));
    // Only played is cleared. files is kept, so the last comparison also proves that the first
    // announcement played no file.
    output.played.clear();
    Composer(custom, store, clock, player).AnnounceTime();
    QCOMPARE(output.played, (QList<int>{0, 107, 192}));
    QCOMPARE(output.files, QStringList{QStringLiteral("/sounds/my bell.wav")});
}

void TestComposer::clockIsReadAtEachStep()
{
    // Chime and "the time is" take 1.5 s: started at 11:59:58.5 the hour is read at 12:00:01,
    // and the AM/PM word after the minute words.
    QTemporaryDir dir;
    const SettingsStore store(dir.filePath(QStringLiteral("t.ini")));
    SteppedClock clock;
    clock.moment = QDateTime(QDate(2026, 3, 4), QTime(11, 59, 58, 500));
    RecordingOutput output(clock);
    // Two clips of 750 ms bring the clock from 11:59:58.5 to 12:00:00.0 when the hour is read,
    // giving 112. After 112 and 192 it stands at 12:00:01.5, giving 194. A single reading at the
    // start would have produced 111, 150, 109 and 193 instead.
    output.clipMs = 750;
    ClipPlayer player(output);
    Composer(kS1, store, clock, player).AnnounceTime();
    QCOMPARE(output.played, (QList<int>{303, 191, 112, 192, 194}));
}

QTEST_GUILESS_MAIN(TestComposer)
#include "TestComposer.moc"
