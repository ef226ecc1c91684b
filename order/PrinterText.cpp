/*
 * Splits a text at its CRs, keeping empty pieces as lines.
 */
#include "PrinterText.h"

QStringList PrinterText::linesOf(const QString& text)
{
    return text.split(QLatin1Char('\r'));
}
