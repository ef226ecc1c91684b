#pragma once

#include "platform/SoundOutput.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <pulse/mainloop-api.h>

#include <cstdint>
#include <memory>
#include <vector>

struct sf_private_tag;
struct pa_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_io_event;

// Reads a sound file or an in-memory image with libsndfile (every WAV variant: 8/16/24/32-bit,
// float, IMA/MS ADPCM, any channel count and rate), handing out interleaved float samples.
class SoundReader
{
public:
    SoundReader() = default;
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // Both return false, quietly, for anything that is not a readable sound.
    bool openBytes(const QByteArray& image);
    bool openFile(const QString& path);

    int channels() const { return m_channels; }
    int sampleRate() const { return m_rate; }
    // Reads up to frames frames into out (frames × channels floats); returns the frames read.
    std::int64_t read(float* out, std::int64_t frames);
    // Reads everything that is left.
    std::vector<float> readAll();

    struct Memory
    {
        QByteArray bytes;
        std::int64_t position = 0;
    };

private:
    bool takeHandle(sf_private_tag* handle, int channels, int rate);
    void close();

    sf_private_tag* m_file = nullptr;
    std::unique_ptr<Memory> m_memory;
    int m_channels = 0;
    int m_rate = 0;
};

// The real sound output: decodes with libsndfile and plays through the PulseAudio server (or
// PipeWire's pipewire-pulse), blocking until the sound has been heard. One stream stays open and
// running across the clips of an announcement, never drained: a sound has been heard once the
// server's timing reports show it has read all of it and the sink's latency has passed. Within a
// sentence each sound is written right behind the one before, while that one still plays, so
// the clips follow one another sample for sample. The stream is closed once the event loop runs
// again, so the device is free between announcements.
//
// It uses libpulse's asynchronous API on a private pa_mainloop driven from the calling thread,
// which is what the simple API does inside, because only pa_context_connect() takes
// PA_CONTEXT_NOAUTOSPAWN: the program never spawns a sound server of its own.
class PulseSoundOutput : public QObject, public SoundOutput
{
public:
    explicit PulseSoundOutput(QObject* parent = nullptr);
    ~PulseSoundOutput() override;

    void play(const QByteArray& waveImage) override;
    void playFile(const QString& path) override;

    bool serverMissing() const override { return m_serverMissing; }

    void beginSentence() override;
    void endSentence() override;

    // Connects to the server ahead of a sound about to be played, so that sound starts without
    // the connection's round trips; false when no server answers. A connection no sound uses is
    // closed after a second.
    bool reachServer();

    // Ends the connection to the server; the next play connects again. What is still queued is
    // not played.
    void close();

    // Once fd is readable the program is ending: a sound that plays stops at once and every
    // later call returns without a sound. The fd is only polled, never read.
    void giveUpWhenReadable(int fd);

private:
    struct StreamShape
    {
        int channels = 0;
        int rate = 0;
        bool operator==(const StreamShape&) const = default;
    };

    void playFrom(SoundReader& reader);
    bool ensureStream(const StreamShape& shape);
    bool connectContext();
    bool connectAnew();
    void closeStream();
    bool writeAll(SoundReader& reader, std::vector<float>& first, std::int64_t firstFrames);
    // Waits until all that was written has been heard; false (and the stream closed) when the
    // server failed or an end was requested meanwhile.
    bool finishPlaying();
    bool waitUntilHeard();
    static void onTimingUpdate(pa_stream* stream, void* user);
    void noteTiming(pa_stream* stream);
    bool endRequested();
    static void onEndFdReadable(pa_mainloop_api* api, pa_io_event* event, int fd,
                                pa_io_event_flags_t flags, void* user);
    // Runs the main loop until done() or until the deadline (monotonic µs); false on timeout or
    // when the context or stream fails.
    template<typename Done>
    bool iterateUntil(Done done, std::uint64_t deadlineUsec);
    bool healthy() const;
    void scheduleClose(int delayMs);

    pa_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    StreamShape m_shape;
    int m_sentenceDepth = 0;
    bool m_unheard = false;    // sound has been written that may not have been heard yet
    bool m_streamUsed = false; // the stream has played a sound before
    bool m_waiting = false;
    // When the server will have read the last sample written, by the lengths written (monotonic µs).
    std::uint64_t m_writtenEndUsec = 0;
    // When the last sample written reaches the listener (monotonic µs; 0: not known yet).
    std::uint64_t m_heardAtUsec = 0;
    int m_endFd = -1;
    bool m_endRequested = false;
    bool m_serverMissing = false;
    QTimer m_closeTimer;
};
