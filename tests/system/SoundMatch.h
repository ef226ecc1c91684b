#pragma once

#include <QList>
#include <QString>

#include <optional>

// A sound as plain mono samples at its own rate.
struct MonoSound
{
    QList<float> samples;
    int rate = 0;
    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
};

// Reads an uncompressed PCM wave file (8 or 16 bits, any channel count, mixed to mono).
std::optional<MonoSound> readPcmWave(const QString& path);
// One of the committed clips of speech/clips/, as the program carries it.
std::optional<MonoSound> committedClip(int number);

// First and last sample louder than about -80 dB; first is -1 when there is no sound at all.
struct SoundSpan
{
    qsizetype first = -1;
    qsizetype last = -1;
    bool isEmpty() const { return first < 0; }
    double seconds(int rate) const { return isEmpty() ? 0.0 : double(last - first + 1) / rate; }
};
SoundSpan soundSpan(const QList<float>& samples, qsizetype from = 0, qsizetype to = -1);

// Stretches of sound separated by at least minSilenceSeconds of silence: each announcement of a
// recording is one such stretch, since clips follow each other within milliseconds.
QList<SoundSpan> soundBursts(const QList<float>& samples, int rate, double minSilenceSeconds = 1.0);

// How a recorded stretch compares with a sequence of clips played back to back.
struct SoundMatch
{
    double recordedSeconds = 0;  // span of sound in the recording
    double expectedSeconds = 0;  // the clips back to back, from their first sound to their last
    double correlation = 0;      // of the 10 ms loudness envelopes, best over small shifts
    QString describe() const;
};
// Compares the sound of recording (44.1 kHz mono) within span with the clips, in order.
SoundMatch matchClips(const QList<float>& recording, int rate, const SoundSpan& span,
                      const QList<MonoSound>& clips);
