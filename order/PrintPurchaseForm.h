#pragma once

#include "PrinterText.h"
#include "PurchaseOrder.h"

// Prints the purchase form for the buyer's order: 52 lines in one document, the captions the
// wizard shows above each entry. Stops at the first print that fails and returns its failure;
// the document is then not ended.
PrintFailure PrintPurchaseForm(const PurchaseOrder& order, PrinterText& printer);

// The vendor's postal address between "Varnel Technologies" and "Canada".
namespace VendorAddress {
inline const QString Street = QStringLiteral("2740 Chemin des Érables, Bureau 310");
inline const QString City = QStringLiteral("Sherbrooke, Québec  J1K 3V8");
} // namespace VendorAddress
