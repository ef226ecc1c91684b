// Listens to the spoken time by machine: every hour 0-23 and minute 0-59, both voices, 12 and
// 24 hours ("the time is ..." and the closing words on, no chime), each sentence built clip for
// clip by the composer itself and written as one wave file, then decoded by Debian's
// pocketsphinx (en-us model), once with a strict grammar of the clock's sentences and once with
// its full language model. Every file gets a fresh pocketsphinx process, because what it heard
// before changes what it hears next; each file is decoded whole, as one utterance. Prints word
// error and the share of sentences heard fully right for each voice. With --whisper the same
// files are also transcribed by Whisper (bench/voice/whisper-listen, openai/whisper-small on the
// CPU), a general listener with no grammar, on every sentence or every k-th one. Run it through
// bench/voice/run.
#include "platform/real/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The acoustic model, the dictionary and the language model are all found under this directory, in
// decode, in the check at the start of main and in the worker's -lm argument, so they move
// together when the path changes.
const QString kModel = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

// The clock's sentences, as the composer can build them with "the time is" and the closing
// words on: 12 hours with A M / P M, 24 hours with "hours" and "minutes".
const char* const kGrammar = R"(#JSGF V1.0;
grammar clock;
<unit> = one | two | three | four | five | six | seven | eight | nine;
<teen> = ten | eleven | twelve | thirteen | fourteen | fifteen | sixteen | seventeen | eighteen | nineteen;
<tens> = twenty | thirty | forty | fifty;
<hour12> = <unit> | ten | eleven | twelve;
<minute12> = o'clock | oh <unit> | <teen> | <tens> [<unit>];
<hour24> = zero | <unit> | <teen> | twenty [one | two | three];
<minute24> = zero | <unit> | <teen> | <tens> [<unit>];
public <sentence> = the time is (<hour12> <minute12> (a.m. | p.m.) | <hour24> hours <minute24> minutes);
)";

// Turns a clip number into the words it speaks. The reference is built this way from the clips the
// composer played, not from the hour and minute, so the listeners are scored against what the file
// says.
QString wordOf(int number)
{
    // The keys are the last two digits of a clip number. Zero maps to "oh" because it stands
    // before a single minute digit, as in "seven oh five"; the 24-hour "zero" is a clip of its
    // own, handled below.
    static const QHash<int, QString> words = {
        {0, "oh"},       {1, "one"},      {2, "two"},        {3, "three"},     {4, "four"},
        {5, "five"},     {6, "six"},      {7, "seven"},      {8, "eight"},     {9, "nine"},
        {10, "ten"},     {11, "eleven"},  {12, "twelve"},    {13, "thirteen"}, {14, "fourteen"},
        {15, "fifteen"}, {16, "sixteen"}, {17, "seventeen"}, {18, "eighteen"}, {19, "nineteen"},
        {20, "twenty"},  {30, "thirty"},  {40, "forty"},     {50, "fifty"},    {91, "the time is"},
        {92, "o'clock"}, {93, "a.m."},    {94, "p.m."},
    };
    // These three are matched by their full number before the lookup, because their last two
    // digits, 95 to 97, have no entry in the table.
    if (number == 295)
        return QStringLiteral("hours");
    if (number == 296)
        return QStringLiteral("minutes");
    if (number == 297)
        return QStringLiteral("zero");
    // Dropping the hundreds lets clips of different sets share one entry: 107 and 207 both give
    // "seven". A number with no entry gives an empty string.
    return words.value(number % 100);
}

// A clock standing still at one moment: each sentence is composed for one minute.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime moment) : m_moment(std::move(moment)) {}
    QDateTime now() const override { return m_moment; }

private:
    QDateTime m_moment;
};

// Hands every clip the composer plays to the sentence being built, by its number.
class SentenceOutput final : public SoundOutput
{
public:
    // The player hands over wave bytes without a number, so this builds the reverse index: the
    // whole content of each clip leads back to its number. Numbers in the range without a clip
    // come back empty and are left out.
    SentenceOutput()
    {
        for (int n = 100; n <= 303; ++n) {
            const QByteArray bytes = ClipPlayer::clipBytes(n);
            if (!bytes.isEmpty())
                m_numbers.insert(bytes, n);
        }
    }
    // Records the clip in playing order. Bytes that match no known clip are stored as -1, so the
    // sentence keeps its place for them.
    void play(const QByteArray& waveImage) override { played.push_back(m_numbers.value(waveImage, -1)); }
    // A file carries no clip number, so it is recorded as -1 too.
    void playFile(const QString&) override { played.push_back(-1); }
    std::vector<int> played;

private:
    QHash<QByteArray, int> m_numbers;
};

// One spoken time on its way through the bench. The main thread fills in the name, clips and
// reference, one worker then adds what pocketsphinx heard, and after the workers are joined the
// main thread adds Whisper's words and counts the errors.
struct Sentence
{
    QString name; // e.g. female-12-0705
    bool female = false;
    int hourMode = 12;
    std::vector<int> clips;
    QStringList reference; // the words the clips say
    QStringList grammarHeard;
    QStringList modelHeard;
    QStringList whisperHeard;
    // Tells a sentence Whisper was not given from one in which it heard nothing: both have an
    // empty whisperHeard, but only the second may count as errors.
    bool whisperDone = false;
};

// The samples of a clip: the built-in one, or the file of that number in clipDir when given.
bool clipSamples(int number, const QString& clipDir, std::vector<float>& out, int& rate)
{
    QByteArray bytes;
    if (clipDir.isEmpty()) {
        bytes = ClipPlayer::clipBytes(number);
    } else {
        QFile file(QDir(clipDir).filePath(QStringLiteral("%1.wav").arg(number)));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    SoundReader reader;
    // The samples are joined as one channel and writeWave writes a mono header, so a clip with
    // more channels is refused.
    if (!reader.openBytes(bytes) || reader.channels() != 1)
        return false;
    // The rate is both input and output: 0 means no clip has been read yet. The first clip sets it
    // and each later one must match, because the samples are joined without resampling and a clip
    // at another rate would play too fast or too slow.
    if (rate != 0 && rate != reader.sampleRate())
        return false;
    rate = reader.sampleRate();
    const std::vector<float> samples = reader.readAll();
    // Appends, so calling this once per clip with the same vector builds the whole sentence with
    // no gap added between clips.
    out.insert(out.end(), samples.begin(), samples.end());
    return true;
}

// Writes mono 16-bit PCM with the plain 44-byte header, all fields little-endian whatever the
// machine. A short write of either part returns false.
bool writeWave(const QString& path, const std::vector<float>& samples, int rate)
{
    // Two bytes per sample. The buffer can start uninitialised because the loop below fills all of
    // it.
    QByteArray data(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Full scale is 32768, but the largest 16-bit value is 32767, so the clamp must come
        // before the cast: 0.5 becomes 16384, -1.0 becomes -32768, and 1.0 is held at 32767
        // instead of wrapping round to a negative peak.
        const long v = std::lround(std::clamp(double(samples[i]) * 32768.0, -32768.0, 32767.0));
        qToLittleEndian<qint16>(qint16(v), data.data() + 2 * i);
    }
    QByteArray header(44, '\0');
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 1000 samples make 2000 data bytes,
    // so 2036 is written here and the file is 2044 bytes long.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    // Format 1 is plain PCM, followed by the channel count.
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    // Bytes per second, then below it bytes per frame: one channel of two bytes, so 22050 Hz gives
    // 44100 and 2. Both must change with the channel count or sample width.
    qToLittleEndian<quint32>(quint32(rate * 2), h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
           file.write(data) == data.size();
}

// One word of a hypothesis in the reference's spelling: the letters A M (or the word "am")
// count as a.m., as a listener would hear them.
QStringList normalised(const QString& heard)
{
    // Lower case and single spaces first, since wordErrors compares words exactly.
    QStringList words = heard.simplified().toLower().split(u' ', Qt::SkipEmptyParts);
    QStringList out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // A lone "a" or "p" is joined only when "m" follows: "five a m" becomes "five", "a.m.",
        // while an "a" before another word stays a word and counts as an error.
        if ((w == u"a" || w == u"p") && i + 1 < words.size() && words[i + 1] == u"m") {
            out << w + QStringLiteral(".m.");
            // Skips the "m" that was just taken into the joined word.
            ++i;
        } else if (w == u"am") {
            out << QStringLiteral("a.m.");
        } else if (w == u"pm") {
            out << QStringLiteral("p.m.");
        } else {
            // The strict grammar already spells "a.m." and "p.m." with dots, so its words pass
            // through here unchanged.
            out << w;
        }
    }
    return out;
}

// Substitutions, deletions and insertions that turn heard into reference.
int wordErrors(const QStringList& reference, const QStringList& heard)
{
    // Edit distance by words, kept in a single row: after i reference words, row[j] is the least
    // number of edits between them and the first j heard words. It starts as 0, 1, 2 and so on,
    // because with no reference words each heard word is an insertion.
    std::vector<int> row(std::size_t(heard.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        // Keeps the value from the row above and one column left, which the next line and the
        // inner loop overwrite.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int up = row[std::size_t(j)];
            // The three choices are a reference word missed, an extra word heard, and a match or
            // substitution. For "seven oh five" heard as "seven five" the row goes from 0 1 2 to 1
            // 0 1, then 2 1 1, then 3 2 1, so the result is 1.
            row[std::size_t(j)] = std::min(
                {up + 1, row[std::size_t(j - 1)] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    // When nothing was heard the row has one cell, which ends as the length of the reference: each
    // word counts as missed.
    return row.back();
}

// Decodes one file as one utterance in a fresh pocketsphinx_batch process: the whole sentence
// is heard at once, so a pause between words can never cut it into pieces the grammar refuses.
QStringList decode(const QString& wave, const QStringList& languageArgs)
{
    // Cuts off ".wav"; pocketsphinx gets the extension back through -cepext.
    const QString stem = wave.chopped(4);
    // The first language argument without its dash goes into the file name, such as
    // female-12-0705-16k.jsgf.ctl, so the grammar pass and the language model pass on the same
    // wave keep separate control and result files.
    QFile control(stem + QStringLiteral(".%1.ctl").arg(languageArgs.first().mid(1)));
    // The control file lists one utterance by its bare name, and -cepdir supplies the directory.
    // On failure the single word "<failed>" is returned. It matches no reference word, so a
    // seven-word sentence scores seven errors and the run goes on.
    if (!control.open(QIODevice::WriteOnly) || control.write(QFileInfo(stem).fileName().toUtf8() + '\n') < 0)
        return {QStringLiteral("<failed>")};
    // Closing writes the buffered name to disk before the other process reads it.
    control.close();
    const QString hypothesis = control.fileName().chopped(4) + QStringLiteral(".hyp");
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // The decoder is told to take raw audio and skip 44 header bytes, so the wave must have the
    // plain header with nothing between it and the samples.
    QStringList args = {QStringLiteral("-adcin"),  QStringLiteral("yes"),
                        QStringLiteral("-adchdr"), QStringLiteral("44"),
                        QStringLiteral("-cepdir"), QFileInfo(stem).path(),
                        QStringLiteral("-cepext"), QStringLiteral(".wav"),
                        QStringLiteral("-ctl"),    control.fileName(),
                        QStringLiteral("-hyp"),    hypothesis,
                        QStringLiteral("-hmm"),    kModel + QStringLiteral("/en-us"),
                        QStringLiteral("-dict"),   kModel + QStringLiteral("/cmudict-en-us.dict"),
                        QStringLiteral("-logfn"),  QStringLiteral("/dev/null")};
    args += languageArgs;
    process.start(QStringLiteral("pocketsphinx_batch"), args);
    // The limit is 300 seconds for one file. A program that fails to start also ends up here,
    // because waitForFinished then returns false.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("<failed>")};
    QFile heard(hypothesis);
    if (!heard.open(QIODevice::ReadOnly))
        return {QStringLiteral("<failed>")};
    // One line: the words, then the utterance's name and score in parentheses.
    QString line = QString::fromUtf8(heard.readAll());
    // Cuts at the last parenthesis, where the name and score begin. If there is none the index is
    // -1, truncate empties the line, and the sentence counts as heard silent.
    line.truncate(line.lastIndexOf(u'('));
    return normalised(line);
}

// Makes the 16 kHz, 16-bit copy that all the listeners hear, so their results differ by listener
// and not by audio. It returns false if sox is missing, takes over a minute, crashes or reports an
// error.
bool resample(const QString& from, const QString& to)
{
    QProcess sox;
    sox.setStandardErrorFile(QProcess::nullDevice());
    // -R: sox dithers as it requantises to 16 bits; its fixed seed makes every run hear the same.
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-R"), from, QStringLiteral("-r"), QStringLiteral("16000"),
               QStringLiteral("-b"), QStringLiteral("16"), to, QStringLiteral("rate"), QStringLiteral("-v")});
    return sox.waitForFinished(60000) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// Sums for one row of the table. The Errors fields count words and the Right fields count
// sentences, so they need different divisors. Whisper has its own sentence and word totals because
// it may hear only a sample.
struct Tally
{
    int sentences = 0;
    int words = 0;
    int grammarErrors = 0;
    int grammarRight = 0;
    int modelErrors = 0;
    int modelRight = 0;
    int whisperSentences = 0;
    int whisperWords = 0;
    int whisperErrors = 0;
    int whisperRight = 0;
};

double percent(int part, int whole)
{
    // A row with no sentences gives 0 instead of dividing by zero.
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // hardware_concurrency may return 0 when the count is unknown, so at least one worker is asked
    // for.
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    bool quick = false, withModel = true;
    QString clipDir, keep, summary, mistakes;
    bool whisper = false;
    int whisperEvery = 1, whisperProcesses = 3, whisperThreads = 2;
    QString python = qEnvironmentVariable("TELLORA_BENCH_PYTHON", QStringLiteral("python3"));
    QString whisperModel = QStringLiteral("openai/whisper-small"), whisperRevision;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        // An option that needs a value matches only if another argument follows; as the last
        // argument it falls through to the usage text. Text that is not a number becomes 0 and is
        // raised to 1, here and for the Whisper counts.
        if (args[i] == QLatin1String("--jobs") && i + 1 < args.size())
            jobs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--quick"))
            quick = true;
        else if (args[i] == QLatin1String("--grammar-only"))
            withModel = false;
        else if (args[i] == QLatin1String("--clips") && i + 1 < args.size())
            clipDir = args[++i];
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--summary") && i + 1 < args.size())
            summary = args[++i];
        else if (args[i] == QLatin1String("--mistakes") && i + 1 < args.size())
            mistakes = args[++i];
        else if (args[i] == QLatin1String("--whisper"))
            whisper = true;
        else if (args[i] == QLatin1String("--whisper-every") && i + 1 < args.size())
            whisperEvery = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--whisper-processes") && i + 1 < args.size())
            whisperProcesses = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--whisper-threads") && i + 1 < args.size())
            whisperThreads = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--whisper-model") && i + 1 < args.size())
            whisperModel = args[++i];
        else if (args[i] == QLatin1String("--whisper-revision") && i + 1 < args.size())
            whisperRevision = args[++i];
        else if (args[i] == QLatin1String("--python") && i + 1 < args.size())
            python = args[++i];
        else {
            std::fprintf(stderr, "usage: bench-voice [--jobs N] [--quick] [--grammar-only] [--clips DIR]"
                                 " [--keep DIR] [--summary FILE] [--mistakes FILE] [--whisper]"
                                 " [--whisper-every K] [--whisper-processes N] [--whisper-threads N]"
                                 " [--whisper-model NAME] [--whisper-revision REV] [--python PATH]\n");
            return 2;
        }
    }
    // The tools and the model are checked before any work, so a missing package ends the run at
    // once with code 2 instead of failing in each worker.
    for (const char* program : {"pocketsphinx_batch", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            std::fprintf(stderr, "bench-voice: %s is not installed (scripts/install-deps)\n", program);
            return 2;
        }
    }
    if (!QFile::exists(kModel + QStringLiteral("/en-us.lm.bin"))) {
        std::fprintf(stderr, "bench-voice: the en-us model is not installed (pocketsphinx-en-us)\n");
        return 2;
    }

    // Removed with its content when main returns. It is created even with --keep, because the
    // settings path below lies in it.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString dir = keep.isEmpty() ? scratch.path() : keep;
    QDir().mkpath(dir);
    const QString grammar = QDir(dir).filePath(QStringLiteral("clock.gram"));
    {
        // The inner block closes the file, so the grammar is fully on disk before the first
        // decoder reads it.
        QFile file(grammar);
        if (!file.open(QIODevice::WriteOnly) || file.write(kGrammar) < 0)
            return 1;
    }

    // The quick mode keeps every hour but only minutes that use each kind of minute word: the
    // full hour, oh-minutes, teens, round tens and tens with a unit.
    std::vector<int> minutes;
    // The full run has 2 voices x 2 hour modes x 24 hours x 60 minutes = 5760 sentences; the quick
    // one keeps 8 minutes and has 768.
    for (int m = 0; m < 60; ++m) {
        if (!quick || m == 0 || m == 5 || m == 9 || m == 13 || m == 20 || m == 34 || m == 47 || m == 58)
            minutes.push_back(m);
    }

    std::vector<Sentence> sentences;
    SettingsStore store(QDir(scratch.path()).filePath(QStringLiteral("unused.ini")));
    for (bool female : {true, false}) {
        for (int hourMode : {12, 24}) {
            // Fresh options for each voice and hour mode; whatever is not set here keeps its
            // default.
            OptionState options;
            options.FemaleVoice = female;
            options.HourMode = std::int16_t(hourMode);
            options.ChimeOn = false;
            options.TheTimeIsOn = true;
            options.AmPmHoursOn = true;
            for (int h = 0; h < 24; ++h) {
                for (int m : minutes) {
                    FixedClock clock(QDateTime(QDate(2024, 1, 1), QTime(h, m)));
                    // A new output for each sentence, so played holds the clips of this one
                    // announcement and nothing from the minute before.
                    SentenceOutput output;
                    ClipPlayer player(output);
                    Composer(options, store, clock, player).AnnounceTime();
                    Sentence s;
                    // Hour and minute are padded to two digits, so names are unique and 7:05
                    // becomes 0705. The name is also the stem of the sentence's files.
                    s.name = QStringLiteral("%1-%2-%3%4")
                                 .arg(female ? QStringLiteral("female") : QStringLiteral("male"))
                                 .arg(hourMode)
                                 .arg(h, 2, 10, QChar(u'0'))
                                 .arg(m, 2, 10, QChar(u'0'));
                    s.female = female;
                    s.hourMode = hourMode;
                    s.clips = output.played;
                    // A clip can hold several words: "the time is" is split into three, so errors
                    // are counted per word and not per clip.
                    for (int n : s.clips)
                        s.reference += wordOf(n).split(u' ');
                    sentences.push_back(s);
                }
            }
        }
    }

    // Build, resample and decode, jobs files at a time.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t i = next++; i < sentences.size(); i = next++) {
            Sentence& s = sentences[i];
            std::vector<float> samples;
            int rate = 0;
            for (int n : s.clips) {
                // A bad clip only sets the flag; the check after the loop stops this worker before
                // an incomplete sentence is written.
                if (!clipSamples(n, clipDir, samples, rate))
                    failed = true;
            }
            const QString built = QDir(dir).filePath(s.name + QStringLiteral(".wav"));
            const QString heard = QDir(dir).filePath(s.name + QStringLiteral("-16k.wav"));
            // The flag is shared, so one failure also makes the other workers stop at their next
            // check here. Results of a failed run are not used.
            if (failed || !writeWave(built, samples, rate) || !resample(built, heard)) {
                failed = true;
                return;
            }
            s.grammarHeard = decode(heard, {QStringLiteral("-jsgf"), grammar});
            if (withModel)
                s.modelHeard =
                    decode(heard, {QStringLiteral("-lm"), kModel + QStringLiteral("/en-us.lm.bin")});
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back(work);
    // All workers must be joined before the flag and the sentences are read below.
    for (std::thread& t : workers)
        t.join();
    if (failed) {
        std::fprintf(stderr, "bench-voice: a sentence could not be built or resampled\n");
        return 1;
    }

    // Whisper hears the same 16 kHz files, every whisperEvery-th sentence in the order built
    // (voice, hour mode, hour, minute): a step prime to 24 and 60 passes through every setting.
    int whisperCount = 0;
    if (whisper) {
        const QString list = QDir(dir).filePath(QStringLiteral("whisper.list"));
        const QString heardFile = QDir(dir).filePath(QStringLiteral("whisper.heard"));
        // Leads from a listed path back to its sentence. The listener's lines are matched by path,
        // so their order does not matter, but the path must come back exactly as it was written.
        QHash<QString, std::size_t> byPath;
        {
            QFile file(list);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            // A step of 7 takes sentences 0, 7, 14 and so on, 823 of the full 5760.
            for (std::size_t i = 0; i < sentences.size(); i += std::size_t(whisperEvery)) {
                const QString path = QDir(dir).filePath(sentences[i].name + QStringLiteral("-16k.wav"));
                byPath.insert(path, i);
                file.write(path.toUtf8() + '\n');
            }
        }
        QProcess listener;
        // Errors and progress on stderr reach the user. Standard output is dropped, because the
        // transcripts come back through heardFile.
        listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        listener.setStandardOutputFile(QProcess::nullDevice());
        QStringList listenArgs = {QStringLiteral(TELLORA_WHISPER_LISTEN), list, heardFile,
                                  QStringLiteral("--model"), whisperModel,
                                  QStringLiteral("--processes"), QString::number(whisperProcesses),
                                  QStringLiteral("--threads"), QString::number(whisperThreads)};
        if (!whisperRevision.isEmpty())
            listenArgs << QStringLiteral("--revision") << whisperRevision;
        listener.start(python, listenArgs);
        // No time limit: how long this takes depends on the model, the machine and the number of
        // sentences.
        if (!listener.waitForFinished(-1) || listener.exitStatus() != QProcess::NormalExit ||
            listener.exitCode() != 0) {
            std::fprintf(stderr, "bench-voice: whisper-listen failed (bench/voice/run sets up its venv)\n");
            return 1;
        }
        QFile heard(heardFile);
        if (!heard.open(QIODevice::ReadOnly))
            return 1;
        for (const QByteArray& line : heard.readAll().split('\n')) {
            // Each result is a path, a tab and the transcript. Lines without a tab are skipped,
            // including the empty piece after the final newline.
            const qsizetype tab = line.indexOf('\t');
            if (tab < 0)
                continue;
            const auto at = byPath.constFind(QString::fromUtf8(line.left(tab)));
            if (at == byPath.constEnd())
                continue;
            Sentence& s = sentences[*at];
            // An empty transcript still marks the sentence as done, so silence counts as all words
            // missed.
            s.whisperHeard = normalised(QString::fromUtf8(line.mid(tab + 1)));
            s.whisperDone = true;
            ++whisperCount;
        }
    }

    std::map<QString, Tally> tallies;
    std::map<QString, int> grammarMistakes;
    for (const Sentence& s : sentences) {
        const QString voice = s.female ? QStringLiteral("female") : QStringLiteral("male");
        // Each sentence is counted twice, once in its hour mode's row and once in its voice's
        // "all" row, so the "all" rows must not be added to the others.
        for (const QString& key :
             {voice + QStringLiteral(" %1 h").arg(s.hourMode), voice + QStringLiteral(" all")}) {
            Tally& t = tallies[key];
            t.sentences += 1;
            t.words += int(s.reference.size());
            const int g = wordErrors(s.reference, s.grammarHeard);
            t.grammarErrors += g;
            // The comparison adds 1 for a sentence heard fully right and 0 otherwise.
            t.grammarRight += g == 0 && s.grammarHeard == s.reference;
            if (withModel) {
                const int e = wordErrors(s.reference, s.modelHeard);
                t.modelErrors += e;
                t.modelRight += e == 0 && s.modelHeard == s.reference;
            }
            if (s.whisperDone) {
                const int e = wordErrors(s.reference, s.whisperHeard);
                t.whisperSentences += 1;
                t.whisperWords += int(s.reference.size());
                t.whisperErrors += e;
                t.whisperRight += e == 0 && s.whisperHeard == s.reference;
            }
        }
        // Outside the loop over the two rows, so a misheard sentence is noted once.
        if (s.grammarHeard != s.reference)
            grammarMistakes[voice + QStringLiteral(": \"") + s.reference.join(u' ') +
                            QStringLiteral("\" heard \"") + s.grammarHeard.join(u' ') + u'"'] += 1;
    }

    std::printf("Sentences: every hour 0-23 x %s, female and male voice, 12 and 24 h; "
                "\"the time is\" and the closing words on, no chime.\n",
                quick ? "minutes 0 5 9 13 20 34 47 58 (quick mode)" : "every minute 0-59");
    std::printf("Clips: %s; pocketsphinx en-us, a fresh process per file, %d at a time.\n\n",
                clipDir.isEmpty() ? "built into the program" : qPrintable(clipDir), jobs);
    if (whisper)
        std::printf("Whisper (%s): %d sentences, every %d%s.\n\n", qPrintable(whisperModel), whisperCount,
                    whisperEvery, whisperEvery == 1 ? "st (all)" : "th in the order built");
    std::printf("%-14s %9s %7s %13s %13s %13s %13s %13s %13s\n", "", "sentences", "words", "grammar WER",
                "grammar right", "full LM WER", "full LM right", "Whisper WER", "Whisper right");
    // These names must match the keys built while counting; operator[] would quietly create a row
    // of zeros for a misspelt one.
    for (const char* key :
         {"female 12 h", "female 24 h", "female all", "male 12 h", "male 24 h", "male all"}) {
        const Tally& t = tallies[QString::fromLatin1(key)];
        std::printf("%-14s %9d %7d %12.2f%% %12.1f%%", key, t.sentences, t.words,
                    percent(t.grammarErrors, t.words), percent(t.grammarRight, t.sentences));
        // The dashes keep the columns in line when a listener was not run. A number column is 12
        // characters plus the percent sign, to match the 13 of the headings.
        if (withModel)
            std::printf(" %12.2f%% %12.1f%%", percent(t.modelErrors, t.words), percent(t.modelRight, t.sentences));
        else
            std::printf(" %13s %13s", "-", "-");
        if (t.whisperSentences > 0)
            std::printf(" %12.2f%% %12.1f%%\n", percent(t.whisperErrors, t.whisperWords),
                        percent(t.whisperRight, t.whisperSentences));
        else
            std::printf(" %13s %13s\n", "-", "-");
    }
    std::printf("%-14s %9s %7s %13s %13s %13s %13s %13s %13s\n", "target", "", "", "<= 1%", ">= 97%", "<= 8%", "-",
                "<= 0.5%", ">= 99%");

    std::vector<std::pair<int, QString>> worst;
    for (const auto& [what, times] : grammarMistakes)
        worst.emplace_back(times, what);
    // The map is ordered by text, so its entries were copied to a vector to put the highest counts
    // first.
    std::sort(worst.begin(), worst.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("\nSentences misheard with the grammar: %zu", worst.size());
    for (std::size_t i = 0; i < worst.size() && i < 12; ++i)
        std::printf("%s  %s", i == 0 ? "; the first:\n" : "\n", qPrintable(worst[i].second));
    std::printf("\n");

    bool met = true;
    QString lines;
    for (const char* voice : {"female", "male"}) {
        const Tally& t = tallies[QString::fromLatin1(voice) + QStringLiteral(" all")];
        const double wer = percent(t.grammarErrors, t.words), right = percent(t.grammarRight, t.sentences);
        // Both voices must pass, and only the grammar figures decide. The comparison uses
        // unrounded values: a word error of 1.004 is printed as 1.00 but misses the target.
        met = met && wer <= 1.0 && right >= 97.0;
        // One key and value per line, for the summary file. The repeated %1 is filled in both
        // places by the single voice argument.
        lines += QStringLiteral("%1_grammar_wer %2\n%1_grammar_right %3\n")
                     .arg(QString::fromLatin1(voice))
                     .arg(wer, 0, 'f', 2)
                     .arg(right, 0, 'f', 1);
        if (withModel)
            lines += QStringLiteral("%1_model_wer %2\n%1_model_right %3\n")
                         .arg(QString::fromLatin1(voice))
                         .arg(percent(t.modelErrors, t.words), 0, 'f', 2)
                         .arg(percent(t.modelRight, t.sentences), 0, 'f', 1);
        if (t.whisperSentences > 0)
            lines += QStringLiteral("%1_whisper_wer %2\n%1_whisper_right %3\n%1_whisper_sentences %4\n")
                         .arg(QString::fromLatin1(voice))
                         .arg(percent(t.whisperErrors, t.whisperWords), 0, 'f', 2)
                         .arg(percent(t.whisperRight, t.whisperSentences), 0, 'f', 1)
                         .arg(t.whisperSentences);
    }
    lines += QStringLiteral("sentences %1\nmode %2\n").arg(sentences.size()).arg(quick ? "quick" : "full");
    if (!mistakes.isEmpty()) {
        // Every sentence not heard as said: name, decoder, what was said, what was heard.
        QFile file(mistakes);
        if (file.open(QIODevice::WriteOnly)) {
            for (const Sentence& s : sentences) {
                // Tab-separated, one line per listener that misheard, so a sentence can appear up
                // to three times. Passing the three strings in one arg call fills them in a single
                // pass, so a percent sign in the heard text is not taken for a placeholder.
                if (s.grammarHeard != s.reference)
                    file.write(QStringLiteral("%1\tgrammar\t%2\t%3\n")
                                   .arg(s.name, s.reference.join(u' '), s.grammarHeard.join(u' '))
                                   .toUtf8());
                if (withModel && s.modelHeard != s.reference)
                    file.write(QStringLiteral("%1\tmodel\t%2\t%3\n")
                                   .arg(s.name, s.reference.join(u' '), s.modelHeard.join(u' '))
                                   .toUtf8());
                if (s.whisperDone && s.whisperHeard != s.reference)
                    file.write(QStringLiteral("%1\twhisper\t%2\t%3\n")
                                   .arg(s.name, s.reference.join(u' '), s.whisperHeard.join(u' '))
                                   .toUtf8());
            }
        }
    }
    if (!summary.isEmpty()) {
        QFile file(summary);
        if (file.open(QIODevice::WriteOnly))
            file.write(lines.toUtf8());
    }
    std::printf("Targets (strict grammar, both voices): %s\n", met ? "met" : "NOT met");
    // Missed targets do not change the exit code: 0 means the bench ran to its end, 1 that a step
    // failed and 2 that the arguments or the installation were wrong.
    return 0;
}
