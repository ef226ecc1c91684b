#include "PulseSoundOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <sndfile.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace {

constexpr int kChunkFrames = 4096;
// About 50 ms of sound is queued, but the sink itself renders only ~2 ms ahead: the gap between
// clips stays below what the sink holds, while the deep queue behind it absorbs scheduling delays
// of this process. On PipeWire this latency also asks for its smallest cycle.
constexpr pa_usec_t kTargetBufferUsec = 50'000;
constexpr pa_usec_t kSinkLatencyUsec = 2'000;

// How long a connection made ahead of a sound waits for it before it is closed.
constexpr int kUnusedConnectionMs = 1000;

// Limits that only matter when a server stops answering: a live one responds in milliseconds.
constexpr std::uint64_t kConnectLimitUsec = 3'000'000;
constexpr std::uint64_t kStallLimitUsec = 3'000'000;
// A sound is written right behind the one before only while that one's end is at least this far
// off: a server reads ahead by its cycle (PipeWire's is 5.3 ms with this latency) and the sink's.
constexpr std::uint64_t kBehindMarginUsec = 15'000;
// The longest single wait while a sound plays, and how long before its end the server is asked
// for a fresh timing report.
constexpr pa_usec_t kTimingStepUsec = 20'000;
constexpr pa_usec_t kRefreshBeforeEndUsec = 12'000;
constexpr pa_usec_t kRefreshIntervalUsec = 300;
constexpr pa_usec_t kFrequentRefreshUsec = 100'000;
constexpr pa_usec_t kRefreshLateUsec = 5'000;

std::uint64_t nowUsec()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

sf_count_t memoryLength(void* user)
{
    return static_cast<SoundReader::Memory*>(user)->bytes.size();
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* memory = static_cast<SoundReader::Memory*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = memory->position;
    else if (whence == SEEK_END)
        base = memory->bytes.size();
    const sf_count_t target = base + offset;
    // Past the end is allowed, as in a file: a chunk that claims more bytes than there are makes
    // libsndfile seek there, and reads from there simply find nothing.
    if (target < 0)
        return -1;
    memory->position = target;
    return target;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user)
{
    auto* memory = static_cast<SoundReader::Memory*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(memory->bytes.size() - memory->position, 0, count);
    if (n == 0)
        return 0;
    std::memcpy(out, memory->bytes.constData() + memory->position, std::size_t(n));
    memory->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<SoundReader::Memory*>(user)->position;
}

} // namespace

SoundReader::~SoundReader()
{
    close();
}

void SoundReader::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_memory.reset();
    m_channels = 0;
    m_rate = 0;
}

bool SoundReader::takeHandle(SNDFILE* handle, int channels, int rate)
{
    if (!handle)
        return false;
    if (channels <= 0 || rate <= 0) {
        sf_close(handle);
        return false;
    }
    m_file = handle;
    m_channels = channels;
    m_rate = rate;
    return true;
}

bool SoundReader::openBytes(const QByteArray& image)
{
    close();
    if (image.isEmpty())
        return false;
    m_memory = std::make_unique<Memory>(Memory{image, 0});
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, m_memory.get());
    if (!takeHandle(handle, info.channels, info.samplerate)) {
        m_memory.reset();
        return false;
    }
    return true;
}

bool SoundReader::openFile(const QString& path)
{
    close();
    // Only regular files: a FIFO or a device could block the thread forever.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    SF_INFO info{};
    SNDFILE* handle = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    return takeHandle(handle, info.channels, info.samplerate);
}

std::int64_t SoundReader::read(float* out, std::int64_t frames)
{
    if (!m_file || frames <= 0)
        return 0;
    return sf_readf_float(m_file, out, frames);
}

std::vector<float> SoundReader::readAll()
{
    std::vector<float> all;
    if (!m_file)
        return all;
    std::vector<float> chunk(std::size_t(kChunkFrames) * std::size_t(m_channels));
    while (const std::int64_t n = read(chunk.data(), kChunkFrames))
        all.insert(all.end(), chunk.begin(), chunk.begin() + n * m_channels);
    return all;
}

PulseSoundOutput::PulseSoundOutput(QObject* parent) : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Never in the middle of a sentence: its end still has to be heard.
        if (m_sentenceDepth == 0)
            close();
    });
}

PulseSoundOutput::~PulseSoundOutput()
{
    close();
}

void PulseSoundOutput::play(const QByteArray& waveImage)
{
    SoundReader reader;
    if (reader.openBytes(waveImage))
        playFrom(reader);
}

void PulseSoundOutput::playFile(const QString& path)
{
    SoundReader reader;
    if (reader.openFile(path))
        playFrom(reader);
}

void PulseSoundOutput::playFrom(SoundReader& reader)
{
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, std::uint32_t(reader.sampleRate()),
                                    std::uint8_t(std::min(reader.channels(), 255))};
    if (reader.channels() > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&sampleSpec))
        return;
    if (endRequested())
        return;

    // Decode the first piece before touching the server: an empty sound never opens a stream.
    std::vector<float> chunk(std::size_t(kChunkFrames) * std::size_t(reader.channels()));
    const std::int64_t firstFrames = reader.read(chunk.data(), kChunkFrames);
    if (firstFrames <= 0)
        return;

    if (!ensureStream(StreamShape{reader.channels(), reader.sampleRate()})) {
        close();
        return;
    }
    // A server that went away or stalled, or an end requested: drop the stream at once (what it
    // still holds is not played) and let the next sound start afresh.
    if (!writeAll(reader, chunk, firstFrames))
        close();
    else if (m_sentenceDepth == 0)
        finishPlaying();
    scheduleClose(0);
}

bool PulseSoundOutput::finishPlaying()
{
    if (!m_unheard)
        return true;
    const bool heard = waitUntilHeard();
    m_unheard = false;
    if (!heard)
        close();
    return heard;
}

void PulseSoundOutput::beginSentence()
{
    ++m_sentenceDepth;
}

void PulseSoundOutput::endSentence()
{
    if (m_sentenceDepth == 0 || --m_sentenceDepth > 0)
        return;
    finishPlaying();
}

bool PulseSoundOutput::reachServer()
{
    const bool reached = connectContext();
    // A sound is about to come; if none does, the connection is not kept for long.
    if (reached)
        scheduleClose(kUnusedConnectionMs);
    // Ending breaks the wait; that says nothing of whether a server is there.
    return reached || m_endRequested;
}

void PulseSoundOutput::scheduleClose(int delayMs)
{
    // The timer fires when the event loop regains control, i.e. after the last clip.
    if (QCoreApplication::instance() && QThread::currentThread() == thread())
        m_closeTimer.start(delayMs);
}

template<typename Done>
bool PulseSoundOutput::iterateUntil(Done done, std::uint64_t deadlineUsec)
{
    for (;;) {
        if (done())
            return true;
        if (!healthy() || m_endRequested)
            return false;
        const std::uint64_t now = nowUsec();
        if (now >= deadlineUsec)
            return false;
        const int timeout = int(std::min<std::uint64_t>(deadlineUsec - now, INT_MAX));
        if (pa_mainloop_prepare(m_mainloop, timeout) < 0 || pa_mainloop_poll(m_mainloop) < 0
            || pa_mainloop_dispatch(m_mainloop) < 0)
            return false;
    }
}

bool PulseSoundOutput::healthy() const
{
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return false;
    return !m_stream || PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

bool PulseSoundOutput::connectContext()
{
    // A connection kept from before: what the server said meanwhile (that it went away) is read
    // first, without waiting.
    if (m_context && pa_mainloop_iterate(m_mainloop, 0, nullptr) >= 0 &&
        pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    const bool connected = connectAnew();
    // Ending breaks the wait for the server; that says nothing of whether one is there.
    m_serverMissing = !connected && !m_endRequested;
    return connected;
}

bool PulseSoundOutput::connectAnew()
{
    close();
    m_mainloop = pa_mainloop_new();
    if (!m_mainloop)
        return false;
    pa_mainloop_api* api = pa_mainloop_get_api(m_mainloop);
    // The end fd is watched beside the server's socket, so an end request wakes any wait at once.
    if (m_endFd >= 0)
        api->io_new(api, m_endFd, PA_IO_EVENT_INPUT, onEndFdReadable, this);
    m_context = pa_context_new(api, "Tellora");
    if (!m_context)
        return false;
    // NOAUTOSPAWN: with no server running we stay silent rather than start one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return iterateUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
                        nowUsec() + kConnectLimitUsec);
}

bool PulseSoundOutput::ensureStream(const StreamShape& shape)
{
    if (m_stream && m_shape == shape && pa_stream_get_state(m_stream) == PA_STREAM_READY
        && healthy())
        return true;
    // A sound of another shape in a sentence: the one before is heard to its end first.
    if (!finishPlaying() && m_endRequested)
        return false;
    closeStream();
    if (!connectContext())
        return false;

    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, std::uint32_t(shape.rate),
                                    std::uint8_t(shape.channels)};
    pa_channel_map map;
    if (!pa_channel_map_init_extend(&map, unsigned(shape.channels), PA_CHANNEL_MAP_DEFAULT))
        return false;
    m_stream = pa_stream_new(m_context, "Tellora", &sampleSpec, &map);
    if (!m_stream)
        return false;

    // With ADJUST_LATENCY the server gives the sink (tlength - 2 * minreq) / 2 of the target.
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(pa_usec_to_bytes(kTargetBufferUsec, &sampleSpec));
    // No prebuffering: a server that reads whole cycles plays a short last piece at once
    // instead of holding it back until more data comes.
    attr.prebuf = 0;
    attr.minreq = std::uint32_t(
        pa_usec_to_bytes((kTargetBufferUsec - 2 * kSinkLatencyUsec) / 2, &sampleSpec));
    attr.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    pa_stream_set_latency_update_callback(m_stream, onTimingUpdate, this);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    if (!iterateUntil([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                      nowUsec() + kConnectLimitUsec))
        return false;
    m_shape = shape;
    m_streamUsed = false;
    m_writtenEndUsec = 0;
    return true;
}

bool PulseSoundOutput::writeAll(SoundReader& reader, std::vector<float>& chunk,
                                std::int64_t frames)
{
    const std::size_t frameBytes = sizeof(float) * std::size_t(reader.channels());
    const pa_sample_spec* format = pa_stream_get_sample_spec(m_stream);
    bool first = true;
    while (frames > 0) {
        const auto* data = reinterpret_cast<const char*>(chunk.data());
        const std::size_t bytes = std::size_t(frames) * frameBytes;
        std::size_t offset = 0;
        while (offset < bytes) {
            // A sound of a sentence goes right behind the one before while the server has not
            // read all of that (by the lengths written, with a margin for what the server reads
            // ahead); its first piece is then written at once, whatever the server has asked
            // for, so the queue stays well ahead of the server. Once the stream has run on past
            // the end (it never waits to prebuffer, so a short last piece is played out), a sound
            // starts where the server now reads. Near the end it is not known which holds, so
            // the sound before is heard out first.
            if (first && m_unheard && nowUsec() + kBehindMarginUsec >= m_writtenEndUsec && !finishPlaying())
                return false;
            std::size_t n = bytes - offset;
            if (!first || !m_unheard) {
                std::size_t writable = 0;
                const bool ready = iterateUntil(
                    [&] {
                        writable = pa_stream_writable_size(m_stream);
                        return writable != std::size_t(-1) && writable >= frameBytes;
                    },
                    nowUsec() + kStallLimitUsec);
                if (!ready)
                    return false;
                n = std::min(n, writable / frameBytes * frameBytes);
            }
            const pa_seek_mode_t seek =
                first && !m_unheard && m_streamUsed ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE;
            if (pa_stream_write(m_stream, data + offset, n, nullptr, 0, seek) < 0)
                return false;
            first = false;
            m_unheard = true;
            m_streamUsed = true;
            m_writtenEndUsec = std::max(m_writtenEndUsec, nowUsec()) + pa_bytes_to_usec(n, format);
            offset += n;
        }
        frames = reader.read(chunk.data(), kChunkFrames);
    }
    return true;
}

void PulseSoundOutput::onTimingUpdate(pa_stream* stream, void* user)
{
    static_cast<PulseSoundOutput*>(user)->noteTiming(stream);
}

void PulseSoundOutput::noteTiming(pa_stream* stream)
{
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (!m_waiting || m_heardAtUsec != 0 || !info || info->read_index_corrupt
        || info->write_index_corrupt || info->read_index < info->write_index)
        return;
    // The server has taken the last sample. The sink still holds its latency's worth, less the
    // silence it has already read past the end. PipeWire reads a whole cycle (256 frames at
    // 48 kHz, 5.3 ms, with this stream's latency) at its start and reports no more than its
    // graph's delay, so there the moment found is up to the rest of that cycle early; a sound
    // played after it then starts with the following cycle.
    const pa_usec_t past = pa_bytes_to_usec(std::uint64_t(info->read_index - info->write_index),
                                            pa_stream_get_sample_spec(stream));
    m_heardAtUsec = nowUsec() + (info->sink_usec > past ? info->sink_usec - past : 0);
}

bool PulseSoundOutput::waitUntilHeard()
{
    // The stream stays open and running between sounds (draining it would end on a server
    // cycle). The sound has been heard once the server reports it has read all of it and the
    // sink's latency has passed. Its reports of the read position can lag while much is queued,
    // so they are asked for often only around the moment the sound should end by its length.
    m_waiting = true;
    m_heardAtUsec = 0;
    noteTiming(m_stream);
    const std::uint64_t expectedEnd = m_writtenEndUsec;
    const std::uint64_t stallDeadline = std::max(nowUsec(), expectedEnd) + kStallLimitUsec;
    pa_operation* update = nullptr;
    std::uint64_t lastRequest = 0;
    bool heard = false;
    for (;;) {
        if (update && pa_operation_get_state(update) != PA_OPERATION_RUNNING) {
            pa_operation_unref(update);
            update = nullptr;
        }
        const std::uint64_t now = nowUsec();
        if (m_heardAtUsec != 0 && now >= m_heardAtUsec) {
            heard = true;
            break;
        }
        if (now >= stallDeadline || !healthy() || m_endRequested)
            break;
        std::uint64_t wait = 0;
        if (m_heardAtUsec != 0) {
            wait = m_heardAtUsec - now;
        } else if (now + kRefreshBeforeEndUsec < expectedEnd) {
            wait = std::min<std::uint64_t>(expectedEnd - kRefreshBeforeEndUsec - now, kTimingStepUsec);
        } else {
            const std::uint64_t interval =
                now < expectedEnd + kFrequentRefreshUsec ? kRefreshIntervalUsec : kRefreshLateUsec;
            if (!update && now >= lastRequest + interval) {
                update = pa_stream_update_timing_info(m_stream, nullptr, nullptr);
                lastRequest = now;
            }
            // A reply wakes the loop; otherwise the next request is due.
            wait = update ? kTimingStepUsec : lastRequest + interval - now;
        }
        if (pa_mainloop_prepare(m_mainloop, int(std::clamp<std::uint64_t>(wait, 1, kTimingStepUsec))) < 0
            || pa_mainloop_poll(m_mainloop) < 0 || pa_mainloop_dispatch(m_mainloop) < 0)
            break;
    }
    m_waiting = false;
    if (update) {
        pa_operation_cancel(update);
        pa_operation_unref(update);
    }
    return heard;
}

bool PulseSoundOutput::endRequested()
{
    if (!m_endRequested && m_endFd >= 0) {
        pollfd watch{m_endFd, POLLIN, 0};
        m_endRequested = ::poll(&watch, 1, 0) > 0;
    }
    return m_endRequested;
}

void PulseSoundOutput::giveUpWhenReadable(int fd)
{
    // The fd is watched by the main loop of the next connection.
    close();
    m_endFd = fd;
    m_endRequested = false;
}

void PulseSoundOutput::onEndFdReadable(pa_mainloop_api* api, pa_io_event* event, int,
                                       pa_io_event_flags_t, void* user)
{
    static_cast<PulseSoundOutput*>(user)->m_endRequested = true;
    api->io_enable(event, PA_IO_EVENT_NULL);
}

void PulseSoundOutput::closeStream()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_stream = nullptr;
    m_shape = {};
}

void PulseSoundOutput::close()
{
    m_closeTimer.stop();
    m_unheard = false;
    closeStream();
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    m_context = nullptr;
    if (m_mainloop)
        pa_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
}
