#include "ClipPlayer.h"

#include <QFile>

// The clips live in a static library; registering them by hand keeps the linker from dropping them.
static void registerClips()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(clips);
        return true;
    }();
    Q_UNUSED(registered);
}

QByteArray ClipPlayer::clipBytes(int number)
{
    registerClips();
    QFile file(QStringLiteral(":/clips/%1.wav").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void ClipPlayer::PlayClip(int number)
{
    const QByteArray bytes = clipBytes(number);
    if (!bytes.isEmpty())
        m_output.play(bytes);
}

void ClipPlayer::PlaySoundFile(const QString& path)
{
    if (!path.isEmpty())
        m_output.playFile(path);
}
