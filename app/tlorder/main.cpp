#include "order/FrmMain.h"
#include "order/OrderMessageBoxes.h"
#include "order/PdfFormPrinterText.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tlorder"));

    QtOrderMessageBoxes messages;
    frmMain wizard([] { return std::make_unique<CupsPrinterText>(); }, messages);
    // Finish or a confirmed Cancel closes the wizard, and with it the program.
    QObject::connect(&wizard, &QDialog::finished, &app, &QCoreApplication::quit);
    wizard.show();
    return app.exec();
}
