/*
 * Builds the list of lines a printed purchase form must consist of, each with its text, font,
 * size, bold and italic. Most of the wording is spelled out here, so a change to the program's
 * text shows up as a difference; only the street and city come from VendorAddress. The list has 52
 * lines, whatever the entries hold.
 */
#pragma once

#include "RecordingPrinter.h"

#include "order/PrintPurchaseForm.h"

#include <QStringList>

// The printed page line by line, written out as the form is laid out on paper.
inline QList<PrintedLine> expectedForm(const QStringList& entries, const QString& payment)
{
    const QString arial = QStringLiteral("Arial");
    const QString courier = QStringLiteral("Courier");
    // The two flags at the end are bold, then italic; swapped, they would still compile.
    auto line = [](const QString& text, const QString& font, double size, bool bold, bool italic) {
        return PrintedLine{text, font, size, bold, italic};
    };
    // The order must match that of entries, which has to hold at least nine strings, one for each
    // label.
    const QStringList labels = {"Name", "Company", "Mailing Address", "City", "State or Province", "Country",
                                "ZIP or Postal Code", "Telephone Number", "E-Mail Address"};

    QList<PrintedLine> form;
    form << line("Tellora Purchase Form", arial, 14, false, false)      // 1
         << line("", arial, 14, false, false)                           // 2
         << line("Yes! I'd like to order Tellora 3.0 Vantory Edition!", arial, 10, true, false)
         << line("Please send me my copy in the mail for only:", arial, 10, true, false)
         << line("", courier, 10, true, false)                          // 5
         << line("", courier, 10, true, false)                          // 6
         << line("In the U.S.              --  $13.85 USD ($10.00 + 3.85 S/H)", courier, 10, true, false)
         << line("In Canada                --  $18.80 CDN ($14.95 + 3.85 S/H)", courier, 10, true, false)
         << line("Outside U.S. and Canada  --  $15.95 USD ($10.00 + 5.95 S/H)", courier, 10, true, false)
         << line("(please pay in the currency indicated)", courier, 10, true, true)  // 10
         << line("", courier, 10, true, false)                          // 11
         << line("", courier, 10, true, false);                         // 12
    for (int i = 0; i < 9; ++i) {                                       // 13 to 39
        form << line(labels[i] + ":", arial, 10, true, false)
             << line("     " + entries[i], arial, 10, false, true)
             << line("", arial, 10, false, true);
    }
    // Payment is indented by two blanks, the entries above by five. differenceFromForm evens out
    // blanks, so the indents count only where the exact text is compared.
    form << line("How will you be paying?", arial, 10, true, false)     // 40
         << line("  " + payment, arial, 10, false, true)                // 41
         << line("", arial, 10, true, false)                            // 42
         << line("", arial, 10, true, false)                            // 43
         << line("Please send this form along with payment to:", arial, 10, false, false)
         << line("", arial, 10, false, false)                           // 45
         << line("Varnel Technologies", arial, 10, false, true)         // 46
         << line(VendorAddress::Street, arial, 10, false, true)         // 47
         << line(VendorAddress::City, arial, 10, false, true)           // 48
         << line("Canada", arial, 10, false, true)                      // 49
         << line("", arial, 10, false, true)                            // 50
         << line("", arial, 10, false, true)                            // 51
         << line("Please make all funds payable to Varnel Technologies.", arial, 10, false, false);
    return form;
}
