#pragma once

#include <QString>

#include <array>

// How the buyer will pay, in the order the wizard offers the choices.
enum class PaymentMethod {
    Cheque,
    MoneyOrder,
    Cash,
};

// What the buyer entered in the wizard, all the purchase form needs from it. The offer, the
// prices and the vendor's address are the form's own and are not part of an order.
struct PurchaseOrder
{
    QString name;
    QString company;
    QString mailingAddress;
    QString city;
    QString stateOrProvince;
    QString country;
    QString postalCode;
    QString telephone;
    QString email;
    PaymentMethod payment = PaymentMethod::Cheque;

    bool operator==(const PurchaseOrder&) const = default;
};

// The entries in the order the wizard's text boxes hold them and the form prints them, each
// under the caption of the same index.
inline constexpr std::array<QString PurchaseOrder::*, 9> kPurchaseOrderEntries = {
    &PurchaseOrder::name,       &PurchaseOrder::company,         &PurchaseOrder::mailingAddress,
    &PurchaseOrder::city,       &PurchaseOrder::stateOrProvince, &PurchaseOrder::country,
    &PurchaseOrder::postalCode, &PurchaseOrder::telephone,       &PurchaseOrder::email,
};
