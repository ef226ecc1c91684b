/*
 * Finds a decimal number at a given place in a text and turns it into a rounded value.
 * numberInText() skips blanks, lets decimalPrefixLength() measure the number, converts just that
 * piece and rounds it with roundHalfEven().
 */
#include "NumberText.h"

#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

qsizetype decimalPrefixLength(QStringView text, qsizetype from, bool exponent)
{
    const qsizetype n = text.size();
    qsizetype i = from;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && isDigit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point is not a number, while "5." and ".5" both pass.
    if (!digits)
        return 0;
    if (exponent && i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                ++j;
            // The exponent counts only once a digit is found, so "2e+" has length 1.
            i = j;
        }
    }
    return i - from;
}

double roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1.0;
    if (diff < 0.5)
        return floor;
    // Only exact halves get here: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd,
    // so it gives -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

double numberInText(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    // Exponents are off, so "1e3" reads as 1.
    const qsizetype length = decimalPrefixLength(text, i, false);
    if (length == 0)
        return 0.0;
    const QString number = text.mid(i, length);
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return number.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
    return roundHalfEven(value);
}
