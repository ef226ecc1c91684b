// tellora: the talking clock in the notification area.
#include "SingleInstance.h"
#include "TerminationSignals.h"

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
#include <QTextStream>

int main(int argc, char* argv[])
{
    // A second start leaves before it connects to the display, so nothing of it is ever shown.
    SingleInstance instance;
    if (!instance.acquire())
        return 0;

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

    TerminationSignals endSignals(program, sound);

    QString error;
    if (!program.StartProgram(&error)) {
        QTextStream(stderr) << "tellora: " << error << '\n';
        QMessageBox::critical(nullptr, QStringLiteral("Tellora"), error);
        return endSignals.requested() ? 0 : 1;
    }
    return QApplication::exec();
}
