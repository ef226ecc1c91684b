#include "Conversions.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

double roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5)
        return floor + 1.0;
    if (diff < 0.5)
        return floor;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {

std::optional<double> decimal(const QString& text)
{
    // Plain decimal notation only: no hex, no "inf"/"nan", blanks at the ends allowed.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (text.size() > 64 || !re.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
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
    return *value == 1.0;
}
