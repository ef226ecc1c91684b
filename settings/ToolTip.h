#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>

// What the tray icon's tooltip shows; the numbers are those the program has always used for them.
enum class ToolTipMode : std::int16_t {
    Time = 1,
    Date = 2,
    Alarm = 3,
    None = 4,
};

// The one place that turns a tooltip mode and its format index into text. Time: 0 medium, 1 short;
// Date: 0 long, 1 medium, 2 short (any other index counts as the first). nextAlarmDescription is
// shown after "Next Alarm: " in Alarm mode; None shows nothing.
QString toolTipText(ToolTipMode mode, int format, const QDateTime& now, const QString& nextAlarmDescription);
