/*
 * Builds the tooltip text in a single switch, from only the arguments passed in.
 */
#include "ToolTip.h"

#include "platform/NamedFormats.h"

QString toolTipText(ToolTipMode mode, int format, const QDateTime& now, const QString& nextAlarmDescription)
{
    switch (mode) {
    case ToolTipMode::Time:
        return formatNamed(now, format == 1 ? NamedFormat::ShortTime : NamedFormat::MediumTime);
    case ToolTipMode::Date:
        // Only 1 and 2 are tested, so 0 and a stray 7 both give LongDate.
        return formatNamed(now, format == 1   ? NamedFormat::MediumDate
                                : format == 2 ? NamedFormat::ShortDate
                                              : NamedFormat::LongDate);
    case ToolTipMode::Alarm:
        return QStringLiteral("Next Alarm: ") + nextAlarmDescription;
    case ToolTipMode::None:
        break;
    }
    // None, or a number outside the enum, yields an empty string.
    return {};
}
