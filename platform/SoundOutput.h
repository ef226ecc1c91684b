#pragma once

#include <QByteArray>
#include <QString>

// Synchronous sound output. Both calls return only once the sound has been heard to its end.
// A sound that cannot be played (no server, no device, a missing, empty or undecodable file, an
// empty path) gives silence: nothing is printed and the call returns at once. There is never a
// fall-back "default" sound. While the program is ending, a sound that plays stops and the calls
// return at once.
class SoundOutput
{
public:
    virtual ~SoundOutput() = default;
    // Plays a complete in-memory wave image (RIFF WAVE bytes).
    virtual void play(const QByteArray& waveImage) = 0;
    // Plays the sound file at path.
    virtual void playFile(const QString& path) = 0;
    // Whether the last sound that needed the sound server found none running (it was silent for
    // that reason, not for a bad file).
    virtual bool serverMissing() const { return false; }
};
