#pragma once

#include "OrderMessageBoxes.h"
#include "PrinterText.h"
#include "PurchaseOrder.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The five-page purchase wizard. Its controls carry their names as objectName ("Text1(0)",
// "ContinuationButtons(1)", ...). Closing it, by Finish or by a confirmed Cancel, ends tlorder.
class frmMain final : public QDialog
{
    Q_OBJECT

public:
    // Makes the printer for one attempt at printing the form; called at each Finish.
    using PrinterFactory = std::function<std::unique_ptr<PrinterText>()>;
    // Makes the printer that writes the form into the PDF file at a path, for "Save as PDF".
    using PdfFileFactory = std::function<std::unique_ptr<PrinterText>(const QString& path)>;

    frmMain(PrinterFactory printers, PdfFileFactory files, OrderMessageBoxes& messages, QWidget* parent = nullptr);
    // Saves PDF files with PdfFilePrinterText.
    frmMain(PrinterFactory printers, OrderMessageBoxes& messages, QWidget* parent = nullptr);
    ~frmMain() override;

    std::int16_t currentPage() const { return m_currentPage; }
    // Captions as the window holds them: paragraphs joined by CR CR.
    QString headerCaption() const;
    QString instructionsCaption() const { return m_instructionsCaption; }

    // The buyer's entries and payment choice as the controls hold them now; Finish prints this.
    PurchaseOrder purchaseOrder() const;

    // Index 0 is Back, 1 is Next, or Finish while its caption reads "Finish".
    void continuationClicked(std::int16_t index);
    // Cancel closes the wizard only once the buyer confirms.
    void cancelClicked();

    // Esc and closing the window go through the Cancel confirmation.
    void reject() override;

    static QString failureMessage(PrintFailure failure, const QString& detail = QString());

private:
    void createControls();
    void placeAndShowWelcome();
    void setHeader(const QString& caption);
    void setInstructions(const QString& caption);
    void showPicture(int page);
    // Gives the page's heading to what a screen reader presents when the page has changed.
    void announcePage();
    void finish();
    bool saveAsPdf(const PurchaseOrder& order, QString* message);

    PrinterFactory m_printers;
    PdfFileFactory m_files;
    OrderMessageBoxes& m_messages;
    std::int16_t m_currentPage = 0;
    QString m_instructionsCaption;

    QLabel* m_image = nullptr;
    QLabel* m_header = nullptr;
    QLabel* m_instructions = nullptr;
    std::array<QWidget*, 3> m_panels{};
    std::array<QLabel*, 10> m_labels{};
    std::array<QLineEdit*, 9> m_texts{};
    std::array<QRadioButton*, 3> m_options{};
    std::array<QPushButton*, 2> m_continuation{};
    QPushButton* m_cancel = nullptr;
    std::array<QLabel*, 5> m_wizardPics{};
};
