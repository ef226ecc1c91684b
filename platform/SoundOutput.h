#pragma once

#include <QByteArray>
#include <QString>

// Synchronous sound output. Both calls return only once the sound has been heard to its end,
// except within a sentence (beginSentence), where they return once it has been handed over.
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

    // The sounds played from beginSentence() to the matching endSentence() are one sentence: each
    // follows the one before without a gap, so a call returns while its sound's end still plays
    // (a fraction of a second at most), and endSentence() returns once the last has been heard.
    // Sentences may nest; the outermost one counts.
    virtual void beginSentence() {}
    virtual void endSentence() {}
};
