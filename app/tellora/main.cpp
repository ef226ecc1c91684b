// tellora: the talking clock in the notification area.
#include "CommandLine.h"
#include "RemoteControl.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include "alarms/AlarmDatabase.h"
#include "art/Art.h"
#include "platform/Clock.h"
#include "platform/DesktopShell.h"
#include "platform/Logging.h"
#include "platform/PulseSoundOutput.h"
#include "platform/QtDialogs.h"
#include "platform/QtTrayService.h"
#include "settings/SettingsStore.h"
#include "tray/Program.h"
#include "ui/ListAccessibility.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    printProgramMessagesPlainly();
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
    installListAccessibility();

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
    RemoteControl remote(program);
    remote.start(SingleInstance::socketPath());
    return QApplication::exec();
}
