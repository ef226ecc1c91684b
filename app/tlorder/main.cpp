/*
 * Runs the purchase form wizard as a program of its own, with command-line options answered before
 * any window exists.
 */
#include "app/CompanionOptions.h"
#include "order/FrmMain.h"
#include "order/OrderMessageBoxes.h"
#include "order/PdfFormPrinterText.h"

#include <QApplication>
#include <QCoreApplication>

#include <optional>

int main(int argc, char* argv[])
{
    // The test is whether a status is present, so 0 also ends the program here, before
    // QApplication needs a display.
    if (const std::optional<int> status = answerCompanionOptions(
            argc, argv, QStringLiteral("tlorder"),
            QStringLiteral(
                "Tellora Purchase Wizard: fills in and prints a mail-in purchase form for Tellora."),
            false))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tlorder"));
    QApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));

    // Declared before the wizard, so it is destroyed after it.
    QtOrderMessageBoxes messages;
    frmMain wizard([] { return std::make_unique<CupsPrinterText>(); }, messages);
    // Finish or a confirmed Cancel closes the wizard, and with it the program.
    QObject::connect(&wizard, &QDialog::finished, &app, &QCoreApplication::quit);
    wizard.show();
    return app.exec();
}
