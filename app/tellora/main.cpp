// tellora: the talking clock in the notification area.
#include "CommandLine.h"
#include "RemoteControl.h"
#include "SingleInstance.h"

#include "alarms/AlarmDatabase.h"
#include "art/Art.h"
#include "platform/Clock.h"
#include "platform/DesktopShell.h"
#include "platform/PulseSoundOutput.h"
#include "platform/QtDialogs.h"
#include "platform/QtTrayService.h"
#include "settings/SettingsStore.h"
#include "tray/Program.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    // Commands and --help never start the tray program; a plain start has no arguments.
    if (argc > 1)
        if (const std::optional<int> status = runCommandLine(argc, argv))
            return *status;

    // A second start leaves before it connects to the display, so nothing of it is ever shown; it
    // brings the running program's Properties dialog to the front instead.
    SingleInstance instance;
    if (!instance.acquire())
        return showRunningProgram();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellora"));
    QApplication::setOrganizationName(QStringLiteral("Tellora"));
    QApplication::setApplicationVersion(QStringLiteral("3.0"));
    QApplication::setDesktopFileName(QStringLiteral("tellora"));
    // Closing the last dialog must not end a program that lives in the notification area.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Art::programIcon());

    SystemClock clock;
    QtTrayService tray;
    PulseSoundOutput sound;
    DesktopShell shell;
    QtMessageBoxes messages;
    QtFileDialogs files;

    Program program(Seams{clock, tray, sound, shell, messages, files},
                    Paths{SettingsStore().filePath(), AlarmDatabase::defaultPath(),
                          QCoreApplication::applicationDirPath()});
    QObject::connect(&program, &Program::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // SIGTERM and SIGINT end the program as Exit does, so the icon never stays behind.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &program, [&program, notifier] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[0], &byte, 1);
            notifier->setEnabled(false);
            program.EndProgram();
        });
        struct sigaction action = {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    QString error;
    if (!program.StartProgram(&error)) {
        QTextStream(stderr) << "tellora: " << error << '\n';
        messages.inform(QStringLiteral("Tellora"), error, MessageBoxes::Icon::Critical);
        return 1;
    }
    RemoteControl remote(program);
    remote.start(SingleInstance::socketPath());
    return QApplication::exec();
}
