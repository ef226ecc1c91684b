/*
 * Plays a sound, from memory or from a file, on a PulseAudio server and blocks the caller until it
 * should have been heard. SoundReader decodes through libsndfile into interleaved floats;
 * playFrom() then gets a stream of the same shape, writes the sound piece by piece and waits for
 * it to drain. Waits for the server run its main loop on the calling thread, in iterateUntil(), up
 * to a deadline. Clips played back to back share the connection, and the stream too if their shape
 * is equal, until a timer closes them. A sound that cannot be played is skipped without a report
 * to the caller.
 */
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

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace {

constexpr int kChunkFrames = 4096;
// About 50 ms of sound is queued, but the sink itself renders only ~2 ms ahead. The gap between
// clips is roughly twice what the sink holds (waited out after one clip, rendered ahead of the
// next), while the deep queue behind it absorbs scheduling delays of this process.
constexpr pa_usec_t kTargetBufferUsec = 50'000;
constexpr pa_usec_t kSinkLatencyUsec = 2'000;
// Limits that only matter when a server stops answering: a live one responds in milliseconds.
constexpr std::uint64_t kConnectLimitUsec = 3'000'000;
constexpr std::uint64_t kStallLimitUsec = 3'000'000;
constexpr pa_usec_t kMaxLatencyWaitUsec = 1'000'000;

// A steady clock, so that setting the system time can neither cut a deadline short nor stretch it.
std::uint64_t nowUsec()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

sf_count_t memoryLength(void* user)
{
    return static_cast<SoundReader::Memory*>(user)->bytes.size();
}

// One of the callbacks that let libsndfile treat a byte array as a file. SEEK_SET keeps the base
// of zero; with 100 bytes, SEEK_END and an offset of -4 lead to position 96.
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
    // The position may lie past the end after a seek. With 100 bytes and position 120 the
    // difference of -20 is clamped to 0, and at position 90 a request for 64 bytes gets 10.
    const sf_count_t n = std::clamp<sf_count_t>(memory->bytes.size() - memory->position, 0, count);
    if (n == 0)
        return 0;
    std::memcpy(out, memory->bytes.constData() + memory->position, std::size_t(n));
    memory->position += n;
    return n;
}

// Fills the write slot of the callback table. The sound is opened with SFM_READ, so there is
// nothing to store.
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
    // The handle goes first, because libsndfile reads through a pointer to m_memory for as long as
    // the handle is open.
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_memory.reset();
    m_channels = 0;
    m_rate = 0;
}

// Takes ownership of the handle in every case: it is kept on success and closed here when the
// channel count or rate is unusable. The members change only on success, so after a failure the
// reader stays as close() left it.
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
    // libsndfile keeps the address of this object for later reads, so it has to live as long as
    // the handle; close() and the failure path below release it.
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
    // libsndfile expects the format field to be zero when it opens a file for reading, hence the
    // cleared structure.
    SF_INFO info{};
    SNDFILE* handle = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    return takeHandle(handle, info.channels, info.samplerate);
}

// Counts in frames, not samples, so out needs room for frames times channels floats: 4096 stereo
// frames take 8192. Returns 0 at the end of the sound or when nothing is open.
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

// With an interval of zero the single-shot timer fires as soon as the event loop runs again, and
// not while play() is blocking.
PulseSoundOutput::PulseSoundOutput(QObject* parent) : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(0);
    connect(&m_closeTimer, &QTimer::timeout, this, &PulseSoundOutput::close);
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
    // The channel field is eight bits wide. Without the limit of 255 a count of 258 would wrap to
    // 2 and pass as valid stereo; the test below therefore looks at the reader's real count as
    // well.
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, std::uint32_t(reader.sampleRate()),
                                    std::uint8_t(std::min(reader.channels(), 255))};
    if (reader.channels() > int(PA_CHANNELS_MAX) || !pa_sample_spec_valid(&sampleSpec))
        return;

    // Decode the first piece before touching the server: an empty sound never opens a stream.
    std::vector<float> chunk(std::size_t(kChunkFrames) * std::size_t(reader.channels()));
    const std::int64_t firstFrames = reader.read(chunk.data(), kChunkFrames);
    if (firstFrames <= 0)
        return;

    if (!ensureStream(StreamShape{reader.channels(), reader.sampleRate()})) {
        // ensureStream() can fail with a context or stream half set up, and leaves the cleaning up
        // to this call.
        close();
        return;
    }
    // A server that went away or stalled: drop the connection so the next sound starts afresh.
    if (!writeAll(reader, chunk, firstFrames) || !drainAndWait())
        close();
    scheduleClose();
}

// A QTimer may only be started on its own thread and needs an event loop to fire. When either is
// lacking, the connection stays open until a later close(), at the latest the one in the
// destructor.
void PulseSoundOutput::scheduleClose()
{
    // The timer fires when the event loop regains control, i.e. after the last clip.
    if (QCoreApplication::instance() && QThread::currentThread() == thread())
        m_closeTimer.start();
}

// Runs the main loop until done() holds, and returns false when the connection breaks or the
// deadline passes. done() is tested first, so a condition already met succeeds without polling,
// even after the deadline.
template<typename Done>
bool PulseSoundOutput::iterateUntil(Done done, std::uint64_t deadlineUsec)
{
    for (;;) {
        if (done())
            return true;
        if (!healthy())
            return false;
        const std::uint64_t now = nowUsec();
        if (now >= deadlineUsec)
            return false;
        // The timeout is an int in microseconds, so a longer wait is cut to INT_MAX; the loop then
        // simply goes round again.
        const int timeout = int(std::min<std::uint64_t>(deadlineUsec - now, INT_MAX));
        if (pa_mainloop_prepare(m_mainloop, timeout) < 0 || pa_mainloop_poll(m_mainloop) < 0
            || pa_mainloop_dispatch(m_mainloop) < 0)
            return false;
    }
}

// The states of a connection still being set up count as good, and so does having no stream yet.
// connectContext() relies on both while it waits for the server.
bool PulseSoundOutput::healthy() const
{
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        return false;
    return !m_stream || PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

bool PulseSoundOutput::connectContext()
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    // Clears the remains of a dead connection before the pointers are overwritten. The failure
    // returns below leave their objects in place for playFrom() to close.
    close();
    m_mainloop = pa_mainloop_new();
    if (!m_mainloop)
        return false;
    m_context = pa_context_new(pa_mainloop_get_api(m_mainloop), "Tellora");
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
    // Only the stream is replaced here. A working context is kept, so a clip of another rate or
    // channel count needs no new connection.
    closeStream();
    if (!connectContext())
        return false;

    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, std::uint32_t(shape.rate),
                                    std::uint8_t(shape.channels)};
    // The extending variant also covers channel counts without a standard layout, by giving the
    // remaining channels auxiliary positions.
    pa_channel_map map;
    if (!pa_channel_map_init_extend(&map, unsigned(shape.channels), PA_CHANNEL_MAP_DEFAULT))
        return false;
    m_stream = pa_stream_new(m_context, "Tellora", &sampleSpec, &map);
    if (!m_stream)
        return false;

    // With ADJUST_LATENCY the server gives the sink (tlength - 2 * minreq) / 2 of the target.
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    // At 48000 Hz in stereo a frame is 8 bytes, so 50 ms are 2400 frames or 19200 bytes.
    attr.tlength = std::uint32_t(pa_usec_to_bytes(kTargetBufferUsec, &sampleSpec));
    attr.prebuf = std::uint32_t(-1);
    // Solves the formula above for minreq: (50000 - 2 * 2000) / 2 = 23000 µs, which leaves the
    // sink (50000 - 46000) / 2 = 2000 µs.
    attr.minreq = std::uint32_t(
        pa_usec_to_bytes((kTargetBufferUsec - 2 * kSinkLatencyUsec) / 2, &sampleSpec));
    attr.fragsize = std::uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return false;
    if (!iterateUntil([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                      nowUsec() + kConnectLimitUsec))
        return false;
    // Recorded only once the stream is ready, so a failed attempt is never mistaken for a stream
    // that can be reused.
    m_shape = shape;
    return true;
}

// Expects the first piece already decoded in chunk, with frames as its length, and refills the
// same buffer until the reader returns 0. That is possible because pa_stream_write() copies the
// data when it is given no free callback.
bool PulseSoundOutput::writeAll(SoundReader& reader, std::vector<float>& chunk,
                                std::int64_t frames)
{
    const std::size_t frameBytes = sizeof(float) * std::size_t(reader.channels());
    while (frames > 0) {
        const auto* data = reinterpret_cast<const char*>(chunk.data());
        const std::size_t bytes = std::size_t(frames) * frameBytes;
        std::size_t offset = 0;
        while (offset < bytes) {
            std::size_t writable = 0;
            // Each wait gets a new deadline, so the limit applies to a stall and not to the length
            // of the sound.
            const bool ready = iterateUntil(
                [&] {
                    writable = pa_stream_writable_size(m_stream);
                    // The value -1 reports an error, but as a size_t it is the largest number and
                    // would pass for plenty of room.
                    return writable != std::size_t(-1) && writable >= frameBytes;
                },
                nowUsec() + kStallLimitUsec);
            if (!ready)
                return false;
            // Rounded down to whole frames, as the server accepts nothing else: with 20 bytes
            // writable and 8-byte frames, 16 are sent.
            const std::size_t n = std::min(bytes - offset, writable / frameBytes * frameBytes);
            if (pa_stream_write(m_stream, data + offset, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return false;
            offset += n;
        }
        frames = reader.read(chunk.data(), kChunkFrames);
    }
    return true;
}

bool PulseSoundOutput::drainAndWait()
{
    // Waits for one server operation and gives up its reference even after a timeout. A null
    // operation means the request could not be made, and counts as a failure.
    const auto waitFor = [this](pa_operation* operation) {
        if (!operation)
            return false;
        const bool finished = iterateUntil(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
            nowUsec() + kStallLimitUsec);
        pa_operation_unref(operation);
        return finished;
    };
    if (!waitFor(pa_stream_drain(m_stream, nullptr, nullptr)))
        return false;
    // The drain completes once the server has taken the last sample; what the sink still holds
    // is the reported latency, so wait that out too before saying the sound has been heard.
    if (!waitFor(pa_stream_update_timing_info(m_stream, nullptr, nullptr)))
        return false;
    // An unknown, negative or zero latency only skips the extra wait; the sound still counts as
    // played. The sleep is capped at one second in case the reported value is far too large.
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) == 0 && !negative && latency > 0)
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::min(latency, kMaxLatencyWaitUsec)));
    return true;
}

void PulseSoundOutput::closeStream()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_stream = nullptr;
    // An empty shape goes with the missing stream, so ensureStream() does not compare against the
    // previous clip's.
    m_shape = {};
}

// Takes things down in reverse order of creation, since stream and context both work through the
// main loop that is freed last. Null pointers are skipped, so it can be called repeatedly and on a
// connection that was only partly set up.
void PulseSoundOutput::close()
{
    // Cancels a close still pending from an earlier clip, which has nothing left to do.
    m_closeTimer.stop();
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
