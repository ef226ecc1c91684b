// Plays sounds with the real output, one after another, and prints how long each call blocked.
// Items: file:PATH (ClipPlayer::PlaySoundFile), bytes:PATH (the file's bytes through play()),
// clip:N (ClipPlayer::PlayClip). Prints "elapsed_ms <n>" per item on stdout and nothing else.
#include "platform/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PulseSoundOutput output;
    ClipPlayer player(output);
    const QStringList items = app.arguments().mid(1);
    for (const QString& item : items) {
        const QString kind = item.section(QLatin1Char(':'), 0, 0);
        const QString value = item.section(QLatin1Char(':'), 1);
        QByteArray bytes;
        if (kind == QLatin1String("bytes")) {
            QFile file(value);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        QElapsedTimer timer;
        timer.start();
        if (kind == QLatin1String("file"))
            player.PlaySoundFile(value);
        else if (kind == QLatin1String("bytes"))
            output.play(bytes);
        else if (kind == QLatin1String("clip"))
            player.PlayClip(value.toInt());
        else
            return 2;
        std::printf("elapsed_ms %lld\n", static_cast<long long>(timer.elapsed()));
    }
    // Let the idle close run, as it does in the program once an announcement is over.
    QCoreApplication::processEvents();
    std::fflush(stdout);
    return 0;
}
