#pragma once

#include <QString>
#include <QStringView>

// Reading numbers out of text, shared by the settings and the alarm file so that both read a
// number the same way.

// The length of the decimal number that text begins with at from: an optional sign, digits with an
// optional fraction (at least one digit in all) and, when exponent is set, an exponent (e or E, an
// optional sign, digits) if one follows. 0 when no number begins there. Only ASCII digits count.
qsizetype decimalPrefixLength(QStringView text, qsizetype from, bool exponent);

// Rounds a finite value to the nearest whole number, halves to even ("banker's rounding").
double roundHalfEven(double value);

// The number at the start of text (blanks skipped, optional sign, digits, optional fraction),
// rounded to a whole number with halves to even; 0 when the text does not begin with a number.
// Not finite (inf) when the digits are too many for a double.
double numberInText(const QString& text);
