#pragma once

#include "platform/SoundOutput.h"

#include <QString>

// Plays the built-in clips by number and wave files by path, synchronously.
class ClipPlayer
{
public:
    explicit ClipPlayer(SoundOutput& output) : m_output(output) {}

    // Plays built-in clip number (":/clips/<number>.wav"), loaded afresh on every call; returns
    // when it has been heard. A number with no clip plays nothing.
    void PlayClip(int number);
    // Plays the wave file at path and returns when it has ended. An empty path plays nothing.
    void PlaySoundFile(const QString& path);

    // The bytes of built-in clip number, or empty when there is none.
    static QByteArray clipBytes(int number);

    // While it lives, what the player plays is one sentence: the clips follow one another
    // without a gap, and its end returns once the last has been heard.
    class Sentence
    {
    public:
        explicit Sentence(ClipPlayer& player) : m_output(player.m_output) { m_output.beginSentence(); }
        ~Sentence() { m_output.endSentence(); }
        Sentence(const Sentence&) = delete;
        Sentence& operator=(const Sentence&) = delete;

    private:
        SoundOutput& m_output;
    };

private:
    SoundOutput& m_output;
};
