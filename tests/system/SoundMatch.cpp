/*
 * Compares a recording with the clips it should contain by loudness over time instead of sample by
 * sample, so differing sample rates and small delays do not matter. Clips are read from wave files
 * into mono samples, laid end to end and reduced to one loudness value per window; the recorded
 * span is reduced the same way. The two curves are then correlated at several small shifts and the
 * best value is kept. The span and burst searches share one loudness threshold, so both agree on
 * what counts as silence.
 */
#include "SoundMatch.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSoundThreshold = 1e-4f; // about -80 dB: the null sink's silence is exact zeros
// Both envelopes must use this length, since they are compared window by window.
constexpr double kWindowSeconds = 0.01;

// Root-mean-square loudness per 10 ms window; samples are placed by time, so sounds of different
// rates line up. offsetSeconds places the first sample.
void addToEnvelope(QList<double>& sums, QList<int>& counts, const QList<float>& samples, qsizetype from,
                   qsizetype to, int rate, double offsetSeconds)
{
    // The upper bound is inclusive, so an empty clip, with from 0 and to -1, adds nothing.
    for (qsizetype i = from; i <= to; ++i) {
        // For example, sample 330 at 22050 Hz with an offset of 0.5 s lies at about 0.515 s, in
        // window 51.
        const auto window = qsizetype((offsetSeconds + double(i - from) / rate) / kWindowSeconds);
        if (window >= sums.size()) {
            sums.resize(window + 1, 0.0);
            counts.resize(window + 1, 0);
        }
        // Sums and counts are kept apart until the end because a clip's last samples and the next
        // clip's first may share a window.
        sums[window] += double(samples[i]) * double(samples[i]);
        counts[window] += 1;
    }
}

QList<double> rms(const QList<double>& sums, const QList<int>& counts)
{
    QList<double> result(sums.size());
    for (qsizetype i = 0; i < sums.size(); ++i)
        result[i] = counts[i] > 0 ? std::sqrt(sums[i] / counts[i]) : 0.0;
    return result;
}

// Pearson correlation of a and b with b shifted by lag windows; missing windows count as silence.
double correlationAt(const QList<double>& a, const QList<double>& b, qsizetype lag)
{
    // The range covers the longer curve: with 100 windows each, lag 5 gives 105. With a negative
    // lag, the first windows of b fall before index 0 and are left out.
    const qsizetype n = std::max(a.size(), b.size() + lag);
    auto at = [](const QList<double>& v, qsizetype i) { return i >= 0 && i < v.size() ? v[i] : 0.0; };
    double meanA = 0, meanB = 0;
    for (qsizetype i = 0; i < n; ++i) {
        meanA += at(a, i);
        meanB += at(b, i - lag);
    }
    meanA /= double(n);
    meanB /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = at(a, i) - meanA;
        const double y = at(b, i - lag) - meanB;
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    // A curve without variation has no correlation and would divide by zero, so it counts as 0.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

} // namespace

// Walks the RIFF chunks until the sample data and mixes it down to mono. The format chunk has to
// come before the data: until it is seen, format is 0 and the data is refused.
std::optional<MonoSound> readPcmWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    int channels = 0, bits = 0, format = 0;
    MonoSound sound;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char* body = bytes.constData() + at + 8;
        // A chunk that claims more bytes than the file holds ends the reading here, before its
        // body is touched.
        if (at + 8 + size > bytes.size())
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            format = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            sound.rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            if (format != 1 || channels < 1 || (bits != 8 && bits != 16))
                return std::nullopt;
            // 16-bit stereo takes 2 * 16 / 8 = 4 bytes a frame; 10 bytes of data give 2 frames and
            // the remainder is dropped.
            const int frameBytes = channels * bits / 8;
            const qsizetype frames = size / frameBytes;
            sound.samples.reserve(frames);
            for (qsizetype f = 0; f < frames; ++f) {
                double sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const char* sample = body + f * frameBytes + c * bits / 8;
                    // 16-bit samples are signed, 8-bit ones unsigned around 128, so byte 128
                    // becomes 0 and byte 0 becomes -1. The cast matters where char is signed.
                    sum += bits == 16 ? qFromLittleEndian<qint16>(sample) / 32768.0
                                      : (quint8(*sample) - 128) / 128.0;
                }
                sound.samples.append(float(sum / channels));
            }
            return sound;
        }
        // Chunks start at even offsets, so one of 5 bytes is followed by a padding byte: 8 + 5 + 1
        // = 14.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<MonoSound> committedClip(int number)
{
    return readPcmWave(QStringLiteral(TELLORA_SOURCE_DIR "/speech/clips/%1.wav").arg(number));
}

SoundSpan soundSpan(const QList<float>& samples, qsizetype from, qsizetype to)
{
    // A negative or too large end means the last sample. With no samples it becomes -1, the loop
    // is skipped and the span stays empty.
    if (to < 0 || to >= samples.size())
        to = samples.size() - 1;
    SoundSpan span;
    for (qsizetype i = std::max<qsizetype>(from, 0); i <= to; ++i) {
        if (std::fabs(samples[i]) > kSoundThreshold) {
            if (span.first < 0)
                span.first = i;
            span.last = i;
        }
    }
    return span;
}

QList<SoundSpan> soundBursts(const QList<float>& samples, int rate, double minSilenceSeconds)
{
    const auto minSilence = qsizetype(minSilenceSeconds * rate);
    QList<SoundSpan> bursts;
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) <= kSoundThreshold)
            continue;
        // A new burst starts only after a long enough gap. With 0.5 s at 44100 Hz, sound more than
        // 22050 samples after the last one opens a burst; anything nearer extends the current one.
        if (bursts.isEmpty() || i - bursts.last().last > minSilence)
            bursts.append({i, i});
        bursts.last().last = i;
    }
    return bursts;
}

QString SoundMatch::describe() const
{
    return QStringLiteral("recorded %1 s of sound, the clips last %2 s, envelope correlation %3")
        .arg(recordedSeconds, 0, 'f', 3)
        .arg(expectedSeconds, 0, 'f', 3)
        .arg(correlation, 0, 'f', 3);
}

SoundMatch matchClips(const QList<float>& recording, int rate, const SoundSpan& span,
                      const QList<MonoSound>& clips)
{
    SoundMatch match;
    match.recordedSeconds = span.seconds(rate);
    QList<double> sums;
    QList<int> counts;
    // The clips' sound runs from the first sound of the first clip to the last sound of the last:
    // silence a clip carries at its ends is not heard in a recording's span either.
    double offset = 0;
    for (qsizetype c = 0; c < clips.size(); ++c) {
        const MonoSound& clip = clips[c];
        // A clip that is silent throughout keeps its full length, even in first or last place.
        qsizetype from = 0, to = clip.samples.size() - 1;
        const SoundSpan sounding = soundSpan(clip.samples);
        if (c == 0 && !sounding.isEmpty())
            from = sounding.first;
        if (c == clips.size() - 1 && !sounding.isEmpty())
            to = sounding.last;
        // Silence at the ends of inner clips stays in, since it is heard as a pause between words.
        addToEnvelope(sums, counts, clip.samples, from, to, clip.rate, offset);
        // Lengths add up in seconds, so clips of different rates can follow one another: 11025
        // samples at 22050 Hz add 0.5.
        offset += double(to - from + 1) / clip.rate;
    }
    match.expectedSeconds = offset;
    const QList<double> expected = rms(sums, counts);
    // With nothing recorded, the result still carries the expected length for the failure message.
    if (span.isEmpty())
        return match;
    // The recording's envelope starts at its first sound, as the expected one starts at the clips'.
    sums.clear();
    counts.clear();
    addToEnvelope(sums, counts, recording, span.first, span.last, rate, 0);
    const QList<double> recorded = rms(sums, counts);
    // Five windows either way allow the curves to be up to 50 ms apart.
    for (qsizetype lag = -5; lag <= 5; ++lag)
        match.correlation = std::max(match.correlation, correlationAt(recorded, expected, lag));
    return match;
}
