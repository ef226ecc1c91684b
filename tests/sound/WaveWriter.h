#pragma once

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

// Writes test sounds with libsndfile, so every format a user may pick is made here, not stored.
namespace WaveWriter {

// Channel c carries a sine of frequencies[c] at amplitude 0.5 / (c + 1).
inline std::vector<float> tone(int channels, int rate, double seconds,
                               const std::vector<double>& frequencies)
{
    const auto frames = std::size_t(std::lround(seconds * rate));
    std::vector<float> samples(frames * std::size_t(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[i * std::size_t(channels) + std::size_t(c)] = float(
                0.5 / (c + 1) * std::sin(2 * std::numbers::pi * frequencies[std::size_t(c)] * double(i) / rate));
    return samples;
}

// format is a full libsndfile format, e.g. SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM.
inline bool write(const QString& path, int format, int channels, int rate,
                  const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

inline bool writeTone(const QString& path, int format, int channels, int rate, double seconds,
                      const std::vector<double>& frequencies = {440, 660})
{
    return write(path, format, channels, rate, tone(channels, rate, seconds, frequencies));
}

} // namespace WaveWriter
