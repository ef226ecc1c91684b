#pragma once

#include "PrinterText.h"

class frmMain;

// Prints the purchase form for the wizard's entries: 52 lines in one document. Stops at the first
// step that fails and returns its failure; the document is then not ended.
PrintFailure PrintPurchaseForm(const frmMain& form, PrinterText& printer);

// The vendor's postal address between "Varnel Technologies" and "Canada".
namespace VendorAddress {
inline const QString Street = QStringLiteral("2740 Chemin des Érables, Bureau 310");
inline const QString City = QStringLiteral("Sherbrooke, Québec  J1K 3V8");
} // namespace VendorAddress
