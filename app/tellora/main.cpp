// tellora: the talking clock in the notification area.
#include "CommandLine.h"
#include "RemoteControl.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include "alarms/core/AlarmDatabase.h"
#include "art/Art.h"
#include "platform/Clock.h"
#include "platform/real/DesktopShell.h"
#include "platform/Logging.h"
#include "platform/real/PulseSoundOutput.h"
#include "platform/real/QtDialogs.h"
#include "platform/real/QtTrayService.h"
#include "platform/Waiting.h"
#include "settings/Autostart.h"
#include "settings/SettingsStore.h"
#include "program/Program.h"
#include "ui/ListAccessibility.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    printProgramMessagesPlainly();
    // Commands and --help never start the tray program; a plain start has no arguments.
    bool startedAtLogin = false;
    if (argc > 1)
        if (const std::optional<int> status = runCommandLine(argc, argv, &startedAtLogin))
            return *status;

    // A second start leaves before it connects to the display, so nothing of it is ever shown; it
    // brings the running program's Properties dialog to the front instead.
    SingleInstance instance;
    const SingleInstance::Outcome lock = instance.acquire();
    // At login a clock that already runs was started by the user: it is left as it is.
    if (lock == SingleInstance::Outcome::HeldByOther)
        return startedAtLogin ? 0 : showRunningProgram();
    // The launcher's activation token was for a window this start would bring to the front; the
    // clock shows none of its own accord, and the programs it starts must not inherit the token.
    qunsetenv("XDG_ACTIVATION_TOKEN");

    QApplication app(argc, argv);
    if (lock == SingleInstance::Outcome::Unavailable) {
        // Running without the lock could fire every alarm twice: say why, and leave.
        qCCritical(lcProgram, "%s", qUtf8Printable(instance.problem()));
        QtMessageBoxes().inform(QStringLiteral("Tellora"), instance.problem(), MessageBoxes::Icon::Critical);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Tellora"));
    QApplication::setOrganizationName(QStringLiteral("Tellora"));
    QApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tellora"));
    // Closing the last dialog must not end a program that lives in the notification area.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Art::programIcon());
    installListAccessibility();

    SystemClock clock;
    SystemWaiting waiting;
    QtTrayService tray;
    PulseSoundOutput sound;
    DesktopShell shell;
    QtMessageBoxes messages;
    QtFileDialogs files;

    Program program(Seams{clock, tray, sound, shell, messages, files, waiting},
                    Paths{SettingsStore().filePath(), AlarmDatabase::defaultPath(),
                          QCoreApplication::applicationDirPath()});
    program.setStartedAtLogin(startedAtLogin);
    // The login entry of an earlier version gets the option that makes the start at login wait.
    updateAutostartEntry();
    QObject::connect(&program, &Program::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    TerminationSignals endSignals(program, sound);
    tray.giveUpWhenReadable(TerminationSignals::fd());

    QString error;
    if (!program.StartProgram(&error)) {
        // Ended while start-up waited (for a notification area): leave as Exit would, no box.
        if (TerminationSignals::pending())
            return 0;
        qCCritical(lcProgram, "%s", qUtf8Printable(error));
        messages.inform(QStringLiteral("Tellora"), error, MessageBoxes::Icon::Critical);
        return endSignals.requested() ? 0 : 1;
    }
    // The connection that finds the sound server for a request to speak carries the speech.
    RemoteControl remote(program, [&sound] { return sound.reachServer(); });
    remote.start(SingleInstance::socketPath());
    return QApplication::exec();
}
