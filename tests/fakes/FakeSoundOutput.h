#pragma once

#include "EventLog.h"
#include "platform/SoundOutput.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Records every sound. Each call is synchronous like the real output: onPlay runs "while the
// sound plays" (a test can advance a FakeClock there to give the sound a length).
class FakeSoundOutput final : public SoundOutput
{
public:
    explicit FakeSoundOutput(EventLog* log = nullptr) : m_log(log) {}

    void play(const QByteArray& waveImage) override
    {
        m_images.append(waveImage);
        if (m_log)
            m_log->add(QStringLiteral("sound: %1 bytes").arg(waveImage.size()));
        if (onPlay)
            onPlay();
        if (m_log)
            m_log->add(QStringLiteral("sound ended"));
    }

    void playFile(const QString& path) override
    {
        m_files.append(path);
        if (m_log)
            m_log->add(QStringLiteral("sound: %1").arg(path));
        if (onPlay)
            onPlay();
        if (m_log)
            m_log->add(QStringLiteral("sound ended"));
    }

    bool serverMissing() const override { return noServer; }

    const QList<QByteArray>& images() const { return m_images; }
    const QStringList& files() const { return m_files; }
    void clear()
    {
        m_images.clear();
        m_files.clear();
    }

    std::function<void()> onPlay;
    // As the real output reports after a sound when no sound server was running.
    bool noServer = false;

private:
    EventLog* m_log;
    QList<QByteArray> m_images;
    QStringList m_files;
};
