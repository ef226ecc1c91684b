/*
 * Reads setting texts as numbers, flags and times of day, returning an empty optional when a text
 * does not fit. The numeric readers share decimal(), which accepts or rejects the whole text
 * before they round or compare. Times go through a pattern of their own and are checked by QTime
 * at the end.
 */
#include "Conversions.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

std::optional<double> decimal(const QString& text)
{
    // Plain decimal notation only: no hex, no "inf"/"nan", blanks at the ends allowed.
    if (text.size() > 64)
        return std::nullopt;
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    const qsizetype length = decimalPrefixLength(text, start, true);
    qsizetype end = start + length;
    while (end < text.size() && text[end].isSpace())
        ++end;
    // The number and its surrounding blanks must cover the whole text: with a prefix of 2 in "12
    // ", end reaches 3, the size, and passes; in "12x" it stops at 2 and fails.
    if (length == 0 || end != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinity must not get through, since settingBoolean would take it for true.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int16_t> settingNumber(const QString& text)
{
    const std::optional<double> value = decimal(text);
    if (!value)
        return std::nullopt;
    // Rounding comes before the range check: 32767.4 becomes 32767 and fits, while 32767.5 goes to
    // the even 32768 and is refused. The cast below relies on this check.
    const double rounded = roundHalfEven(*value);
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

std::optional<bool> settingBoolean(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    const std::optional<double> value = decimal(text);
    if (!value)
        return std::nullopt;
    return *value != 0.0;
}

std::optional<bool> settingEqualsOne(const QString& text)
{
    const std::optional<double> value = decimal(text);
    if (!value)
        return std::nullopt;
    // Compared without rounding, so "1.0" is on and "1.2" is off.
    return *value == 1.0;
}

std::optional<QTime> settingTimeOfDay(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})(?:[:.](\d{1,2})(?:[:.](\d{1,2}))?)?\s*(?:([ap])\.?\s*m\.?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(4).isEmpty()))
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const QString marker = m.captured(4).toLower();
    if (!marker.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 first, so 12 AM is hour 0, 12 PM is 12 and 10 PM is 10 +
        // 12 = 22.
        hour = hour % 12 + (marker == QLatin1String("p") ? 12 : 0);
    }
    // Groups that did not match convert to 0, so "10 PM" becomes 22:00:00. Out-of-range parts such
    // as "24:00" or "10:75" make the QTime invalid.
    const QTime time(hour, m.captured(2).toInt(), m.captured(3).toInt());
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}
