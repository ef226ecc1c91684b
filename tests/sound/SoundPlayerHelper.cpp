// Plays sounds with the real output, one after another, and prints how long each call blocked.
// Items: file:PATH (ClipPlayer::PlaySoundFile), bytes:PATH (the file's bytes through play()),
// clip:N (ClipPlayer::PlayClip), wait:MS (sleeps, the output kept), begin and end (the items
// between them are one sentence, ClipPlayer::Sentence). Prints "elapsed_ms <n>" per item on
// stdout, then "no_server" after an item that found no sound server, and nothing else. SIGTERM
// asks the output to give up, as the program's does.
#include "platform/real/PulseSoundOutput.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_end[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_end[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PulseSoundOutput output;
    ClipPlayer player(output);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_end) == 0) {
        output.giveUpWhenReadable(g_end[0]);
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    const QStringList items = app.arguments().mid(1);
    std::optional<ClipPlayer::Sentence> sentence;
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
        else if (kind == QLatin1String("wait"))
            QThread::msleep(value.toULong());
        else if (kind == QLatin1String("begin"))
            sentence.emplace(player);
        else if (kind == QLatin1String("end"))
            sentence.reset();
        else
            return 2;
        std::printf("elapsed_ms %lld\n", static_cast<long long>(timer.elapsed()));
        if (output.serverMissing())
            std::printf("no_server\n");
        std::fflush(stdout);
    }
    // Let the idle close run, as it does in the program once an announcement is over.
    QCoreApplication::processEvents();
    std::fflush(stdout);
    return 0;
}
