/*
 * Holds the wording of the purchase wizard as shared constants, from page headers and button
 * captions to the messages for a failed print. The texts depend on each other: instructions quote
 * button captions, and the failure messages leave numbered places for details known only at run
 * time. The entry captions and payment choices are arrays whose order has to follow the entries
 * and the enum in PurchaseOrder.h. Since the variables are inline, the sources that include this
 * header share one object for each text.
 */
#pragma once

#include "PurchaseOrder.h"

#include <QString>

// The wizard's own texts. Paragraphs of the long texts are joined by two CRs, as the captions
// hold them; the window shows each CR as a line break.
namespace WizardText {
inline const QString Title = QStringLiteral("Tellora Purchase Wizard");

inline const QString WelcomeHeader = QStringLiteral("Welcome to the Tellora Purchase Wizard");
inline const QString UserHeader = QStringLiteral("User Information");
inline const QString AddressHeader = QStringLiteral("Address Information");
inline const QString PaymentHeader = QStringLiteral("Payment Information");
inline const QString ReadyHeader = QStringLiteral("You are now ready to purchase Tellora!");

// TELLORA_VERSION must expand to a string literal, because it is joined with the neighbouring
// pieces at compile time; a number or a variable would not build.
inline const QString Welcome = QStringLiteral(
    "This wizard makes it easy for you to purchase the Tellora, Vantory Edition, Version " TELLORA_VERSION "."
    "\r\r"
    "You are important to us.  When we receive your order, you'll receive this special verison of "
    "Tellora on disk.  Additionally, you will receive access to free, priority technical support."
    "\r\r"
    "Simply follow the on-screen instructions and fill in the required information.  "
    "Click 'Next' to begin.");
inline const QString UserInstructions = QStringLiteral("Please fill out the following user information.");
inline const QString AddressInstructions =
    QStringLiteral("Please fill out the following address information.");
inline const QString PaymentInstructions = QStringLiteral("Please complete the following question.");
inline const QString Ready = QStringLiteral(
    "In order to complete your purchase, you must send this information to Varnel Technologies by "
    "mail."
    "\r\r"
    "Please click 'Finish' to print-out a purchase form.  Pricing information will be printed on "
    "the form.  Then, simply mail it, along with your payment, to the address printed on the "
    "purchase form."
    "\r\r"
    "Your form will be processed immediately upon arrival."
    "\r\r"
    "Thank you for purchasing Tellora!");

// In a Qt button caption the & is not shown but marks the next letter as the shortcut, here Alt+B.
// A literal ampersand would have to be written as &&.
inline const QString Back = QStringLiteral("< &Back");
inline const QString Next = QStringLiteral("&Next >");
// Ready and several of the failure messages quote this caption as 'Finish', and Welcome quotes
// 'Next' without its ampersand. If a caption changes, those sentences have to change with it.
inline const QString Finish = QStringLiteral("Finish");
inline const QString Cancel = QStringLiteral("Cancel");

inline const QString CancelTitle = QStringLiteral("Cancel");
inline const QString CancelQuestion =
    QStringLiteral("You have not completed your purchase.  Are you sure you want to cancel?");

// Shown when the form could not be printed; the wizard stays on its last page with every entry.
inline const QString PrintFailedTitle = Title;
// From here on there is one message for each PrintFailure value other than None, under the same
// name. A new failure value needs a text here too.
inline const QString NoPrinter = QStringLiteral(
    "The purchase form could not be printed because no default printer is set up.  "
    "Please set up a printer, then click 'Finish' again.");
inline const QString NoPrintService = QStringLiteral(
    "The purchase form could not be printed because the printing service cannot be reached.  "
    "Please check that it is running, then click 'Finish' again.");
inline const QString CannotStart = QStringLiteral(
    "The purchase form could not be printed because the default printer could not start the "
    "document.  Please check the printer, then click 'Finish' again.");
inline const QString CannotBreakPage = QStringLiteral(
    "The purchase form could not be printed because the default printer could not start a new "
    "page.  Please check the printer, then click 'Finish' again.");
inline const QString CannotFinish = QStringLiteral(
    "The purchase form could not be printed because the document could not be sent to the "
    "default printer.  Please check the printer, then click 'Finish' again.");

// %1 takes the name of the queue, which CupsPrinterText::prepare() leaves as the failure detail
// when the queue refuses jobs.
inline const QString NotAccepting = QStringLiteral(
    "The purchase form could not be printed because the default printer \"%1\" is not accepting "
    "jobs.  Please check the printer, then click 'Finish' again.");
// %1 stands where a whole sentence is expected, with no full stop after it in this text.
// CupsPrinterText::deliver() adds one to the detail when it is missing, so a message such as
// "Queue busy" reads "Queue busy." before "Please check".
inline const QString Refused = QStringLiteral(
    "The purchase form could not be printed.  The printing system said: %1  Please check the "
    "printer, then click 'Finish' again.");
// %1 is the file and %2 the reason. Filling both with a single arg(file, reason) call keeps a "%2"
// inside a file name from being taken for the second place.
inline const QString CannotSave = QStringLiteral(
    "The purchase form could not be saved as \"%1\": %2");

// The way to keep the form when it cannot be printed.
inline const QString SaveAsPdf = QStringLiteral("&Save as PDF");
// Quotes the SaveAsPdf caption without its ampersand, so the two have to be changed together.
inline const QString SaveAsPdfHint =
    QStringLiteral("Click 'Save as PDF' to keep the form as a file and print it later.");
inline const QString SaveAsPdfTitle = QStringLiteral("Save the Purchase Form as PDF");
inline const QString SaveFileName = QStringLiteral("Tellora Purchase Form.pdf");
// Qt takes the pattern in the parentheses as the filter and shows the whole text to the user, so a
// translation must leave "(*.pdf)" intact.
inline const QString PdfFilter = QStringLiteral("PDF files (*.pdf)");

// The captions above the entries, in the order of the order's entries; the last one asks how the
// buyer will pay. The printed form shows the same captions.
inline const QString Labels[10] = {
    QStringLiteral("Name"),
    QStringLiteral("Company"),
    QStringLiteral("Mailing Address"),
    QStringLiteral("City"),
    QStringLiteral("State or Province"),
    QStringLiteral("Country"),
    QStringLiteral("ZIP or Postal Code"),
    QStringLiteral("Telephone Number"),
    QStringLiteral("E-Mail Address"),
    QStringLiteral("How will you be paying?"),
};
// Only another name for the tenth caption, not a copy. The index has to move if an entry is added
// before it.
inline const QString& PaymentQuestion = Labels[9];
// The payment choices, indexed by PaymentMethod.
inline const QString Options[3] = {
    QStringLiteral("Cheque (recommended)"),
    QStringLiteral("Money Order"),
    QStringLiteral("Cash (not recommended)"),
};

// Uses the enum's value as the index, so Cash, which is 2, gives "Cash (not recommended)". There
// is no range check: the order of Options must match PaymentMethod, and a new method needs its own
// text. The reference stays valid until the program's static objects are destroyed.
inline const QString& paymentCaption(PaymentMethod method)
{
    return Options[static_cast<int>(method)];
}
} // namespace WizardText
