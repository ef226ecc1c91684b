// TLUnstal for Linux: removes Tellora 2.0 from the Wine prefix, reports, and ends.
#include "uninstall/QtMessagePresenter.h"
#include "uninstall/UninstallSteps.h"
#include "uninstall/WinePrefixBackend.h"
#include "uninstall/WineServer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Without a display the message goes to standard error, where a script or a terminal sees it.
class StandardErrorPresenter final : public MessagePresenter
{
public:
    void showMessage(const std::string& text, const std::string&, MessageIcon) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
};

// TLUnstal removes as soon as it starts, so its command line is read first, before any display is
// opened or any file looked at: --help and --version answer and end, anything else is refused
// with status 2. Returns the exit status when the start is done with, nullopt when it is to run.
std::optional<int> answerCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TLUnstal"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Removes Tellora 2.0 from the Wine prefix in WINEPREFIX (by default ~/.wine) and "
                       "says what it removed."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and the licence."));
    parser.addOption(version);
    QString usage = parser.helpText();
    usage.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("TLUnstal"));

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
    if (!error.isEmpty()) {
        QTextStream(stderr) << "TLUnstal: " << error << '\n' << usage;
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "TLUnstal " TELLORA_VERSION "\n"
                               "Copyright (C) 2026 Tellora developers\n"
                               "License GPL-3.0-or-later: GNU GPL version 3 or later "
                               "<https://gnu.org/licenses/gpl.html>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n";
        return 0;
    }
    // Only "--" is left, which ends the options and names nothing: still no argument to run with.
    QTextStream(stderr) << "TLUnstal: unexpected argument '--'\n" << usage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    WinePrefixBackend backend(WinePrefixBackend::prefixFromEnvironment(), wineServerRoots());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // No display to show a box on (Qt would abort): the exit status says whether all went.
        QCoreApplication app(argc, argv);
        StandardErrorPresenter presenter;
        return runUninstall(backend, presenter).left.empty() ? 0 : 1;
    }
    QApplication app(argc, argv);
    QtMessagePresenter presenter;
    runUninstall(backend, presenter);
    return 0;
}
