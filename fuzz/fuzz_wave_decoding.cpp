// The decoding path of PlaySoundFile and PlayClip: any bytes handed to SoundReader, from memory and
// from a file, are either refused or decoded to whole frames, and a sound read both ways is the same.
#include "platform/real/PulseSoundOutput.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "FuzzSupport.h"

namespace {

// Enough for any sound of a few seconds; a longer one is read this far only.
constexpr std::int64_t kFrameLimit = 2'000'000;

struct Decoded
{
    bool opened = false;
    int channels = 0;
    int rate = 0;
    std::int64_t frames = 0;
    double sum = 0;
};

Decoded decode(SoundReader& reader, bool opened)
{
    Decoded d;
    d.opened = opened;
    if (!opened)
        return d;
    d.channels = reader.channels();
    d.rate = reader.sampleRate();
    require(d.channels > 0 && d.rate > 0, "an opened sound has channels and a rate");
    std::vector<float> chunk(std::size_t(4096) * std::size_t(d.channels));
    while (d.frames < kFrameLimit) {
        const std::int64_t n = reader.read(chunk.data(), 4096);
        require(n >= 0 && n <= 4096, "read returns at most the frames asked for");
        if (n == 0)
            break;
        for (std::int64_t i = 0; i < n * d.channels; ++i)
            d.sum += double(chunk[std::size_t(i)]);
        d.frames += n;
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratchFile("wave.wav");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));

    SoundReader fromMemory;
    const Decoded memory = decode(fromMemory, fromMemory.openBytes(image));

    QFile file(scratchFile("wave.wav"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(image);
    file.close();
    SoundReader fromFile;
    const Decoded disk = decode(fromFile, fromFile.openFile(scratchFile("wave.wav")));

    require(memory.opened == disk.opened, "a sound opens from memory exactly when it opens from a file");
    if (!memory.opened)
        return 0;
    require(memory.channels == disk.channels && memory.rate == disk.rate, "memory and file agree on the format");
    require(memory.frames == disk.frames, "memory and file give the same number of frames");
    require(memory.sum == disk.sum || (memory.sum != memory.sum && disk.sum != disk.sum),
            "memory and file give the same samples");
    return 0;
}
