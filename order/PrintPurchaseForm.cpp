/*
 * Lays out the purchase form as a fixed run of font changes and printed texts, from the title and
 * prices through the buyer's entries to the mailing address. The calls go through a FormSteps
 * object, which keeps the first failure and skips whatever follows it, so the layout reads
 * straight down without checks. Font settings stay in force until changed, which is why each
 * italic stretch is switched off again.
 */
#include "PrintPurchaseForm.h"

#include "WizardTexts.h"

namespace {

const QString kCr = QStringLiteral("\r");

// Runs the printout's steps in order; after the first failed print nothing more is done.
class FormSteps
{
public:
    explicit FormSteps(PrinterText& printer)
        : m_printer(printer)
    {
    }

    void fontName(const QString& name)
    {
        if (ok())
            m_printer.setFontName(name);
    }
    void fontSize(double points)
    {
        if (ok())
            m_printer.setFontSize(points);
    }
    void bold(bool on)
    {
        if (ok())
            m_printer.setBold(on);
    }
    void italic(bool on)
    {
        if (ok())
            m_printer.setItalic(on);
    }
    void print(const QString& text)
    {
        // Only print() and end() can record a failure, since the font calls return nothing.
        if (ok())
            m_failure = m_printer.printText(text);
    }
    void end()
    {
        if (ok())
            m_failure = m_printer.endDocument();
    }
    PrintFailure failure() const { return m_failure; }

private:
    bool ok() const { return m_failure == PrintFailure::None; }

    // Held by reference, so the printer must outlive the steps.
    PrinterText& m_printer;
    PrintFailure m_failure = PrintFailure::None;
};

} // namespace

PrintFailure PrintPurchaseForm(const PurchaseOrder& order, PrinterText& printer)
{
    FormSteps step(printer);

    step.fontName(QStringLiteral("Arial"));
    step.fontSize(14);
    step.print(QStringLiteral("Tellora Purchase Form") + kCr);

    step.fontSize(10);
    step.bold(true);
    step.print(QStringLiteral("Yes! I'd like to order Tellora 3.0 Vantory Edition!") + kCr
               + QStringLiteral("Please send me my copy in the mail for only:"));

    // Fixed pitch: each region is padded to 25 characters so the "--" marks line up.
    step.fontName(QStringLiteral("Courier"));
    step.print(kCr);
    // The totals are typed in, not computed: a new price or shipping charge means editing the sum
    // and its parts, as in 10.00 + 3.85 = 13.85. The longest region, "Outside U.S. and Canada",
    // has 23 characters and two blanks, which sets the width of 25.
    step.print(QStringLiteral("In the U.S.              --  $13.85 USD ($10.00 + 3.85 S/H)"));
    step.print(QStringLiteral("In Canada                --  $18.80 CDN ($14.95 + 3.85 S/H)"));
    step.print(QStringLiteral("Outside U.S. and Canada  --  $15.95 USD ($10.00 + 5.95 S/H)"));
    step.italic(true);
    step.print(QStringLiteral("(please pay in the currency indicated)"));
    step.italic(false);
    step.print(kCr);

    step.fontName(QStringLiteral("Arial"));
    // One index picks both caption and entry, so Labels and kPurchaseOrderEntries must keep the
    // same order. The loop covers indexes 0 to 8; Labels[9] is the payment question printed after
    // it.
    for (std::size_t i = 0; i < kPurchaseOrderEntries.size(); ++i) {
        step.print(WizardText::Labels[i] + QLatin1Char(':'));
        step.italic(true);
        step.bold(false);
        // An empty entry still takes two lines, one of blanks and one empty, so the lines below do
        // not move up.
        step.print(QStringLiteral("     ") + order.*kPurchaseOrderEntries[i] + kCr);
        // Back to bold upright, so the next caption, or the payment question after the last entry,
        // looks like the first caption.
        step.italic(false);
        step.bold(true);
    }

    step.print(WizardText::PaymentQuestion);
    step.italic(true);
    step.bold(false);
    step.print(QStringLiteral("  ") + WizardText::paymentCaption(order.payment));
    step.italic(false);

    step.bold(true);
    step.print(kCr);

    step.fontName(QStringLiteral("Arial"));
    step.bold(false);
    step.print(QStringLiteral("Please send this form along with payment to:") + kCr);
    step.italic(true);
    step.print(QStringLiteral("Varnel Technologies") + kCr + VendorAddress::Street + kCr + VendorAddress::City
               + kCr + QStringLiteral("Canada"));
    step.print(kCr);
    step.italic(false);
    step.print(QStringLiteral("Please make all funds payable to Varnel Technologies."));

    // A failure to end the document counts like a failed print and becomes the result.
    step.end();
    return step.failure();
}
