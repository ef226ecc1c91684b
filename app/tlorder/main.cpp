#include "order/FrmMain.h"
#include "order/OrderMessageBoxes.h"
#include "order/PdfFormPrinterText.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <optional>

namespace {

// The wizard takes no arguments. --help and --version are answered before any display is
// opened, so they work in a terminal without one; anything else is refused with status 2.
// Returns the exit status when the start is done with, nullopt when the wizard is to open.
std::optional<int> answerCommandLine(int argc, char* argv[])
{
    if (argc <= 1)
        return std::nullopt;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tlorder"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tellora Purchase Wizard: fills in and prints a mail-in purchase form for Tellora."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and the licence."));
    parser.addOption(version);
    QString usage = parser.helpText();
    usage.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("tlorder"));

    QString error;
    if (!parser.parse(QCoreApplication::arguments()))
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
    if (!error.isEmpty()) {
        QTextStream(stderr) << "tlorder: " << error << '\n' << usage;
        return 2;
    }
    if (parser.isSet(help)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "tlorder " TELLORA_VERSION "\n"
                               "Copyright (C) 2026 Tellora developers\n"
                               "License GPL-3.0-or-later: GNU GPL version 3 or later "
                               "<https://gnu.org/licenses/gpl.html>.\n"
                               "This is free software: you are free to change and redistribute it.\n"
                               "There is NO WARRANTY, to the extent permitted by law.\n";
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tlorder"));
    QApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));

    QtOrderMessageBoxes messages;
    frmMain wizard([] { return std::make_unique<CupsPrinterText>(); }, messages);
    // Finish or a confirmed Cancel closes the wizard, and with it the program.
    QObject::connect(&wizard, &QDialog::finished, &app, &QCoreApplication::quit);
    wizard.show();
    return app.exec();
}
